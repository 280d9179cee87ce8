// Placeholder: replaced by the real implementation.
namespace { [[maybe_unused]] int placeholderDataBuffer = 0; }
