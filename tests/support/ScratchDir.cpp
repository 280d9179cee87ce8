/*
 * Creates a uniquely named temporary folder, writes files into it and deletes the whole tree on
 * destruction; readFile() loads any file as raw bytes.
 */
#include "ScratchDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

ScratchDir::ScratchDir(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the X's in pattern with the name it created; on failure dir stays empty,
    // which ok() reports.
    if (mkdtemp(pattern.data()) != nullptr)
        dir = pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error_code, remove_all reports a failed removal there instead of throwing from the
    // destructor.
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

std::string ScratchDir::write(const std::string& name, const std::string& bytes) const
{
    const std::string path = file(name);
    // A name with folders in it gets them.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
