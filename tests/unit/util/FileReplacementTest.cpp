// What a failed write leaves behind, for both writers of the library
// (DataBuffer::saveToFile and TgaWriter): the file it was to replace exactly
// as it was, and no temporary file. A file system that fills partway is a
// small tmpfs mounted for the test (root only); /dev/full fails every write.
#include <verglas/util/DataBuffer.h>
#include <verglas/util/TgaWriter.h>

#include "CaseName.h"
#include "CiMode.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace verglas;

namespace {

// The old file: 40,000 bytes, a pattern whose loss or truncation shows.
std::string oldContent()
{
    std::string bytes(40000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

struct WriterCase {
    const char* name;
    // Writes about `bytes` bytes to `file`; the writer's answer.
    bool (*write)(const char* file, std::size_t bytes);
};

const WriterCase kWriters[] = {
    {"SaveToFile",
     [](const char* file, std::size_t bytes) {
         const std::vector<uint8_t> block(bytes, 'n');
         return DataBuffer(block.data(), static_cast<int32_t>(block.size())).saveToFile(file);
     }},
    {"TgaWriter",
     [](const char* file, std::size_t bytes) {
         const int width = 100;
         const int height = static_cast<int>(bytes / (3 * width)) + 1;
         const std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 3, 'n');
         return TgaWriter().write(pixels.data(), width, height, 3, file);
     }},
};

std::vector<std::string> namesIn(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A 64 KiB tmpfs in a scratch folder, unmounted at the end.
class SmallFileSystem : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        mountPoint = scratch.file("small");
        std::filesystem::create_directory(mountPoint);
        if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
            const std::string why = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
            if (inCi()) {
                FAIL() << why;
            } else {
                GTEST_SKIP() << why;
            }
        }
        mounted = true;
    }

    void TearDown() override
    {
        if (mounted)
            ::umount2(mountPoint.c_str(), MNT_DETACH);
    }

    ScratchDir scratch{"small-fs-"};
    std::string mountPoint;
    bool mounted = false;
};

TEST_P(SmallFileSystem, AWriteThatFillsItLeavesTheOldFileAndNoTemporary)
{
    const std::string file = mountPoint + "/picture";
    const std::string old = oldContent();
    {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), out), old.size());
        ASSERT_EQ(std::fclose(out), 0);
    }
    // Room for the old file and a new one of 40,000 bytes is not there: the
    // new bytes fill the rest of the 64 KiB and the write fails partway.
    EXPECT_FALSE(GetParam().write(file.c_str(), 40000));
    EXPECT_EQ(readFile(file), old) << "the old file is untouched";
    EXPECT_EQ(namesIn(mountPoint), std::vector<std::string>{"picture"}) << "no temporary file is left";

    // A file with a second name is rewritten in place, but its new bytes are
    // written whole first: a write that fills the disk leaves it as it was.
    const std::string second = mountPoint + "/second name";
    ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
    EXPECT_FALSE(GetParam().write(second.c_str(), 40000));
    EXPECT_EQ(readFile(file), old) << "the old file is untouched";
    ASSERT_EQ(::unlink(second.c_str()), 0);
    EXPECT_EQ(namesIn(mountPoint), std::vector<std::string>{"picture"}) << "no temporary file is left";

    // What fits replaces it, keeping the old file's permissions.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(GetParam().write(file.c_str(), 10000));
    EXPECT_NE(readFile(file), old);
    EXPECT_EQ(namesIn(mountPoint), std::vector<std::string>{"picture"});
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Writers, SmallFileSystem, ::testing::ValuesIn(kWriters), caseName<WriterCase>);

class Replacement : public ::testing::TestWithParam<WriterCase> {
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }
    ScratchDir scratch{"replacement-"};
};

// A device cannot be replaced by a file: it is written in place, and stays
// the device it was.
TEST_P(Replacement, ADeviceIsWrittenInPlaceAndStaysADevice)
{
    if (::access("/dev/full", W_OK) != 0 || ::access("/dev/null", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full or /dev/null on this machine";
    const std::vector<std::string> before = namesIn("/dev");
    EXPECT_FALSE(GetParam().write("/dev/full", 70000)) << "every write fails there";
    EXPECT_TRUE(GetParam().write("/dev/null", 70000));
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(namesIn("/dev").size(), before.size()) << "no temporary file beside the device";
}

// A link is followed: the file it names changes, the link stays a link.
TEST_P(Replacement, ASymbolicLinkIsFollowed)
{
    const std::string target = scratch.write("target", "old");
    const std::string link = scratch.file("link");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(GetParam().write(link.c_str(), 100));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(readFile(target), "old");
    EXPECT_EQ(readFile(target), readFile(link));
    EXPECT_EQ(namesIn(scratch.path()).size(), 2u);
}

// A link that names no file yet stays a link: the file it names is made,
// wherever the link points (relative to its folder, or an absolute path).
TEST_P(Replacement, ADanglingLinkStaysALinkAndItsFileIsMade)
{
    std::filesystem::create_directory(scratch.file("sub"));
    const std::string relative = scratch.file("relative");
    ASSERT_EQ(::symlink("sub/made-relative", relative.c_str()), 0);
    const std::string absolute = scratch.file("absolute");
    ASSERT_EQ(::symlink(scratch.file("made-absolute").c_str(), absolute.c_str()), 0);
    // A link to a link that dangles.
    const std::string chained = scratch.file("chained");
    ASSERT_EQ(::symlink("absolute", chained.c_str()), 0);

    ASSERT_TRUE(GetParam().write(relative.c_str(), 100));
    EXPECT_TRUE(std::filesystem::is_symlink(relative));
    ASSERT_TRUE(std::filesystem::is_regular_file(scratch.file("sub/made-relative")));
    EXPECT_EQ(readFile(relative), readFile(scratch.file("sub/made-relative")));
    EXPECT_EQ(namesIn(scratch.file("sub")), std::vector<std::string>{"made-relative"});

    ASSERT_TRUE(GetParam().write(chained.c_str(), 100));
    EXPECT_TRUE(std::filesystem::is_symlink(chained));
    EXPECT_TRUE(std::filesystem::is_symlink(absolute));
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.file("made-absolute")));
    EXPECT_EQ(namesIn(scratch.path()).size(), 5u) << "no temporary file is left";

    // A loop of links names no file: refused, and nothing is made.
    const std::string loop = scratch.file("loop");
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    EXPECT_FALSE(GetParam().write(loop.c_str(), 100));
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
}

// Every name of a file with hard links sees what was saved through one.
TEST_P(Replacement, AHardLinkedFileKeepsItsNames)
{
    const std::string first = scratch.write("first", "old");
    const std::string second = scratch.file("second");
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    ASSERT_TRUE(GetParam().write(second.c_str(), 100));
    EXPECT_NE(readFile(first), "old");
    EXPECT_EQ(readFile(first), readFile(second));
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(::stat(first.c_str(), &a), 0);
    ASSERT_EQ(::stat(second.c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
    EXPECT_EQ(namesIn(scratch.path()).size(), 2u) << "no temporary file is left";
}

// The temporary name must fit the file system's limit for a name of any
// valid length.
TEST_P(Replacement, ANameOfTheLongestValidLengthIsWritten)
{
    for (std::size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        const std::string file = scratch.file(std::string(length, 'n'));
        ASSERT_TRUE(GetParam().write(file.c_str(), 100));
        // And replaced, which goes through the temporary too.
        ASSERT_TRUE(GetParam().write(file.c_str(), 200));
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_GE(std::filesystem::file_size(file), 200u);
        std::filesystem::remove(file);
        EXPECT_TRUE(namesIn(scratch.path()).empty()) << "no temporary file is left";
    }
}

TEST_P(Replacement, ANewFileIsWritableByItsOwnerAndANullNameIsRefused)
{
    const std::string file = scratch.file("new");
    ASSERT_TRUE(GetParam().write(file.c_str(), 100));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(namesIn(scratch.path()), std::vector<std::string>{"new"});

    EXPECT_FALSE(GetParam().write(nullptr, 100));
}

INSTANTIATE_TEST_SUITE_P(Writers, Replacement, ::testing::ValuesIn(kWriters), caseName<WriterCase>);

} // namespace
