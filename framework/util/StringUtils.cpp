// Placeholder: replaced by the real implementation.
namespace { [[maybe_unused]] int placeholderStringUtils = 0; }
