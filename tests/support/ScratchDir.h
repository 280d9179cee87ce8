#pragma once
// Files for tests: a folder of a test's own, and reading a file back whole.
// Every test that writes files uses these, so no test leaves files behind
// or depends on the working directory.

#include <filesystem>
#include <string>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes. When it cannot be made, ok() is
// false and path() is empty.
class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "verglas-test-");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !dir.empty(); }
    const std::filesystem::path& path() const { return dir; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (dir / name).string(); }
    // Writes `bytes` exactly (binary, replacing what was there) to `name`
    // inside the folder (making the folders `name` names) and returns its
    // path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path dir;
};

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
