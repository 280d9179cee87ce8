// Feeds arbitrary bytes to the string and path functions and checks each
// against the properties that define it, using the "C" locale's classes
// spelt out here: trimmed ends, byte-for-byte case and tab mapping, the
// first-word split, and paths that come apart and rejoin exactly.
//
// The whole input is one string; its two halves are also joined as a
// directory and a file name.
#include <verglas/util/StringUtils.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace verglas;

namespace {

// Aborts instead of returning a failure, so the fuzzer records the current input as a crash;
// unlike assert, the check also stays active when NDEBUG is defined.
void require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "string function property broken: %s\n", what);
        std::abort();
    }
}

bool white(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The colon counts as well as both slashes, so "C:name" comes apart after the colon.
bool separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// True for an empty string, which checkTrim relies on when nothing was cut from one end.
bool allWhite(const std::string& s)
{
    for (char c : s) {
        if (!white(c))
            return false;
    }
    return true;
}

void checkTrim(const std::string& s)
{
    const std::string t = trim(s);
    // The empty test must come first: front() and back() are undefined on an empty string.
    require(t.empty() || (!white(t.front()) && !white(t.back())), "trim leaves no white space at the ends");
    if (t.empty()) {
        require(allWhite(s), "trim is empty only for white space");
        return;
    }
    // For " a b\n" the result "a b" is found at 1, leaving " " before it and, from 1 + 3 = 4, "\n"
    // after it.
    const size_t at = s.find(t);
    require(at != std::string::npos, "trim gives a piece of the input");
    // The first non-white byte starts the result, so it is found at once.
    require(allWhite(s.substr(0, at)) && allWhite(s.substr(at + t.size())), "trim removes only white space");
}

void checkMaps(const std::string& s)
{
    const std::string lower = toLower(s);
    const std::string upper = toUpper(s);
    const std::string spaced = tabsToSpaces(s);
    // Must precede the loop, which indexes all three results by positions of the input.
    require(lower.size() == s.size() && upper.size() == s.size() && spaced.size() == s.size(),
            "mapping keeps the length");
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Upper and lower case lie 32 apart in ASCII ('A' is 65, 'a' is 97); bytes from 128 up
        // must come back unchanged.
        const char wantLower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : s[i];
        const char wantUpper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : s[i];
        require(lower[i] == wantLower, "toLower maps only A to Z");
        require(upper[i] == wantUpper, "toUpper maps only a to z");
        require(spaced[i] == (s[i] == '\t' ? ' ' : s[i]), "tabsToSpaces replaces only tabs");
    }
}

void checkDequote(const std::string& s)
{
    const std::string d = dequote(s);
    // Only the first byte decides; the last one goes whatever it is, so "abc with a leading quote
    // but no closing one gives "ab", and a lone quote gives an empty string.
    if (!s.empty() && (s[0] == '"' || s[0] == '\''))
        require(d == (s.size() < 2 ? std::string() : s.substr(1, s.size() - 2)),
                "dequote drops the first and the last byte");
    else
        require(d == s, "dequote leaves an unquoted string alone");
}

void checkSplit(const std::string& s)
{
    // Both start non-empty so that an output left unwritten shows up on empty input, where both
    // must come back empty.
    std::string word = "w";
    std::string rest = "r";
    splitKeyword(s, word, rest);
    // This and the next two checks together allow one answer only, the longest start of the line
    // without a blank or tab. A line starting with a blank therefore has an empty word, and a line
    // feed does not end a word.
    require(word.find_first_of(" \t") == std::string::npos, "the word holds no blank or tab");
    require(s.compare(0, word.size(), word) == 0, "the word starts the line");
    require(word.size() == s.size() || s[word.size()] == ' ' || s[word.size()] == '\t',
            "the word ends at a blank, a tab or the end");
    // Built on trim and tabsToSpaces, which checkTrim and checkMaps have already tested on the
    // same input.
    require(rest == tabsToSpaces(trim(s.substr(word.size()))), "the rest is trimmed, tabs as blanks");
}

void checkPath(const std::string& s)
{
    const std::string dir = getPath(s);
    const std::string file = getFileName(s);
    // With the two checks below, this fixes the cut just after the last separator: "a/b:c" gives
    // "a/b:" and "c".
    require(dir + file == s, "directory and file name rejoin to the path");
    require(dir.empty() || separator(dir.back()), "the directory part ends in a separator");
    for (char c : file)
        require(!separator(c), "the file name holds no separator");

    // The cut is at the first dot of the file name, not the last: "x.tar.gz" gives "x" and
    // "tar.gz". Dots in the directory part do not count.
    const std::string base = getBaseName(s);
    const std::string ext = getExtension(s);
    require(base.find('.') == std::string::npos, "the base name holds no dot");
    if (file.find('.') == std::string::npos)
        require(base == file && ext.empty(), "without a dot: all base, no extension");
    else
        require(base + "." + ext == file, "base, dot and extension rejoin to the file name");
}

void checkJoin(const std::string& dir, const std::string& name)
{
    const std::string joined = buildFileName(dir, name);
    if (dir.empty()) {
        require(joined == name, "an empty directory gives the name");
        return;
    }
    // Only the end of the directory matters: "a:" and "b" give "a:b", while "a" and "/b" give
    // "a//b".
    const std::string glue = separator(dir.back()) ? "" : "/";
    require(joined == dir + glue + name, "directory, one slash if needed, then the name");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The explicit length keeps zero bytes inside the string, and the input needs no terminator.
    const std::string s(reinterpret_cast<const char*>(data), size);
    checkTrim(s);
    checkMaps(s);
    checkDequote(s);
    checkSplit(s);
    checkPath(s);
    // An odd size gives the name the extra byte; a size of 0 or 1 leaves the directory empty and
    // so reaches that branch of checkJoin.
    checkJoin(s.substr(0, size / 2), s.substr(size / 2));
    return 0;
}
