/*
 * Compares a rendered picture with a stored reference and, when the reference cannot be read or
 * differs too much, either rewrites it or saves the picture for inspection. An environment
 * variable chooses between the two, and it is looked at only after reading or comparing has
 * failed, so a reference that already passes is left untouched. A failure to save the picture
 * becomes part of the message instead of hiding the mismatch that led to it.
 */
#include <verglas/testing/GoldenImage.h>

#include <verglas/image/ImageFile.h>

#include <cstdlib>
#include <cstring>

namespace verglas {

namespace {

// Unset, empty and exactly "0" mean no. Other text means yes, so "false" or "00" also asks for an
// update.
bool updateRequested()
{
    const char* value = std::getenv(updateGoldenVariable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Drops the directory and the last extension: "img/a.b.png" gives "a.b". A dot in first place is
// part of the name, so ".png" stays whole.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "<Suite>.<Test>.<golden>" with the separators of parameterised names
// ("Cases/Suite.Test/3") made safe for a file name.
std::string failureStem(const std::string& goldenFile, const std::string& testName)
{
    std::string stem = testName.empty() ? std::string() : testName + ".";
    stem += baseName(goldenFile);
    // This runs before the directory goes in front, so the directory keeps its slashes while the
    // test name cannot add a level: "Cases/Suite.Test/3" with "img/ball.png" gives
    // "Cases_Suite.Test_3.ball".
    for (char& c : stem) {
        if (c == '/' || c == ' ')
            c = '_';
    }
    const char* dir = std::getenv(testOutputDirVariable);
    return (dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : std::string()) + stem;
}

std::string writeOrSay(const Image& image, const std::string& file)
{
    std::string error;
    if (image.component() == ImageComponent::Float)
        return "(a float picture: not written)";
    if (!writePng(image, file.c_str(), &error))
        return "(not written: " + error + ")";
    return file;
}

// A successful write counts as a pass even though the comparison failed, so a run that updates
// references ends green.
GoldenImageCheck updateGolden(const Image& actual, const std::string& goldenFile, const std::string& why)
{
    std::string error;
    if (!writePng(actual, goldenFile.c_str(), &error))
        return {false,
                "cannot (re)write the golden image as " + std::string(updateGoldenVariable) + " asks: " + error};
    std::printf("note: %s: golden image written (%s), as %s asks\n", goldenFile.c_str(), why.c_str(),
                updateGoldenVariable);
    return {true, goldenFile + ": golden image written, as " + updateGoldenVariable + " asks"};
}

} // namespace

GoldenImageCheck checkGoldenImage(const Image& actual, const std::string& goldenFile, const std::string& testName,
                                  const ImageTolerance& tolerance)
{
    Image golden;
    std::string error;
    if (!readImage(goldenFile.c_str(), golden, &error)) {
        if (updateRequested())
            return updateGolden(actual, goldenFile, "there was none that could be read");
        const std::string actualFile = writeOrSay(actual, failureStem(goldenFile, testName) + ".actual.png");
        return {false, "no golden image to compare with: " + error + "\n  actual: " + actualFile + "\n  set " +
                           updateGoldenVariable + "=1 to write the golden image from the picture"};
    }
    ImageComparison comparison = compareImages(actual, golden, tolerance);
    if (comparison.passed)
        return {true, comparison.summary};
    if (updateRequested())
        return updateGolden(actual, goldenFile, comparison.summary);

    const std::string stem = failureStem(goldenFile, testName);
    std::string message =
        goldenFile + ": " + comparison.summary + "\n  actual: " + writeOrSay(actual, stem + ".actual.png");
    if (!comparison.difference.empty())
        message += "\n  difference: " + writeOrSay(comparison.difference, stem + ".difference.png");
    message += "\n  set " + std::string(updateGoldenVariable) + "=1 to rewrite the golden image from the picture";
    return {false, message};
}

} // namespace verglas
