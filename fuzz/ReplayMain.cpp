// Replays fuzz inputs through LLVMFuzzerTestOneInput without libFuzzer, so
// the corpus of every fuzz target is a regression test in the normal build.
// Arguments are files or directories (whose regular files are all run).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so reads past the end are caught
    // by AddressSanitizer in the sanitized build.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    if (!runFile(entry.path()))
                        return 1;
                    ++count;
                }
            }
        } else {
            if (!runFile(arg))
                return 1;
            ++count;
        }
    }
    std::printf("%zu inputs replayed\n", count);
    // A replay that ran nothing tested nothing: fail instead of passing.
    return count > 0 ? 0 : 1;
}
