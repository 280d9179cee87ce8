#pragma once
// Golden images for GoogleTest programs: a picture the test made, compared
// with the one kept in the repository. One function:
//
//   EXPECT_TRUE(verglas::matchesGoldenImage(picture, "tests/fixtures/golden/cube.png"));
//
// The rules:
//  - The golden file is read with readImage (ImageFile.h), normally a PNG,
//    and compared with compareImages (ImageCompare.h) under the tolerance
//    given, by default ImageTolerance's: one 8-bit step between drivers is
//    no difference, a wrong shade is.
//  - On a mismatch (or a golden file that is missing or cannot be read) the
//    assertion fails with the comparison's figures and writes two PNG files
//    for a person to look at, beside the test's output:
//        <Suite>.<Test>.<golden name>.actual.png       what the test made
//        <Suite>.<Test>.<golden name>.difference.png   where it differs (red)
//    in the folder named by VERGLAS_TEST_OUTPUT_DIR, or the working folder
//    when that is not set (for CTest, the test's build folder). The message
//    gives their paths. A float picture's actual file is not written (PNG
//    has no float components); its difference file is.
//  - VERGLAS_UPDATE_GOLDEN=1 in the environment (any value but empty or 0)
//    makes a missing or mismatching golden file be written from the picture
//    (8 or 16 bits, as the picture is), and the assertion then succeeds with
//    a note of what was written. A golden file that matches is left alone,
//    so rerunning the suite with the variable set changes only the files
//    that need it, not every file by a driver's rounding.

#include <verglas/image/Image.h>
#include <verglas/image/ImageCompare.h>

#include <gtest/gtest.h>

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

// The environment variable that asks for golden files to be (re)written.
constexpr const char* updateGoldenVariable = "VERGLAS_UPDATE_GOLDEN";
// The environment variable naming the folder for the files of a failure.
constexpr const char* testOutputDirVariable = "VERGLAS_TEST_OUTPUT_DIR";

// What matchesGoldenImage does, without GoogleTest: `testName` ("Suite.Test",
// or empty) opens the names of the failure's files; `message` is the
// failure's text, or on success the comparison's summary or what was
// written. The assertion below is inline, so that GoogleTest's own state
// (the running test) is the test program's, also with a shared library.
struct GoldenImageCheck {
    bool passed = false;
    std::string message;
};
GoldenImageCheck checkGoldenImage(const Image& actual, const std::string& goldenFile, const std::string& testName,
                                  const ImageTolerance& tolerance = ImageTolerance());

inline ::testing::AssertionResult matchesGoldenImage(const Image& actual, const std::string& goldenFile,
                                                     const ImageTolerance& tolerance = ImageTolerance())
{
    std::string testName;
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
        testName = std::string(test->test_suite_name()) + "." + test->name();
    const GoldenImageCheck check = checkGoldenImage(actual, goldenFile, testName, tolerance);
    return (check.passed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << check.message;
}

} // namespace verglas
#pragma GCC visibility pop
