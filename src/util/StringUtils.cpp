/*
 * Works on text lines and file names as plain bytes, returning new strings and leaving the
 * arguments as they were, except that splitKeyword writes to its two output parameters. The path
 * functions share one search for the last separator, so they agree on where a folder ends and a
 * file name begins. Only fileExists touches the file system; the others judge a path by its
 * characters alone.
 */
#include <verglas/util/StringUtils.h>

#include <utility>

#include <sys/stat.h>

namespace verglas {

namespace {

// The "C" locale's classes, spelt out so that neither the current locale nor
// the signedness of char can change them.
bool isWhiteSpace(unsigned char c)
{
    // The range from tab to carriage return also covers newline, vertical tab and form feed.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isPathSeparator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// Index of the last separator, or npos.
std::string::size_type findLastPathSeparator(const std::string& path)
{
    // The index runs one ahead because the type is unsigned; an empty path skips the loop.
    for (std::string::size_type i = path.size(); i > 0; --i) {
        if (isPathSeparator(path[i - 1]))
            return i - 1;
    }
    return std::string::npos;
}

} // namespace

std::string trim(const std::string& s)
{
    std::string::size_type first = 0;
    std::string::size_type end = s.size();
    while (first < end && isWhiteSpace(static_cast<unsigned char>(s[first])))
        ++first;
    // Stopping at first makes an all-blank string come out empty.
    while (end > first && isWhiteSpace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(first, end - first);
}

std::string tabsToSpaces(const std::string& s)
{
    std::string out(s);
    for (char& c : out) {
        if (c == '\t')
            c = ' ';
    }
    return out;
}

std::string toLower(const std::string& s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string toUpper(const std::string& s)
{
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string dequote(const std::string& s)
{
    if (s.empty() || (s[0] != '"' && s[0] != '\''))
        return s;
    if (s.size() < 2)
        return std::string();
    return s.substr(1, s.size() - 2);
}

void splitKeyword(const std::string& line, std::string& word, std::string& rest)
{
    const std::string::size_type split = line.find_first_of(" \t");
    const std::string::size_type wordEnd = split == std::string::npos ? line.size() : split;
    // Built before either output is written, so a caller may pass the line
    // itself as one of the outputs.
    std::string newWord = line.substr(0, wordEnd);
    // For "size  4\t5 " the word is "size" and the rest "4 5"; a line starting with a blank gives
    // an empty word.
    std::string newRest = tabsToSpaces(trim(line.substr(wordEnd)));
    word = std::move(newWord);
    rest = std::move(newRest);
}

bool fileExists(const std::string& fileName)
{
    struct stat st {};
    // True for folders too; stat follows links, so a dangling one counts as absent.
    return ::stat(fileName.c_str(), &st) == 0;
}

std::string buildFileName(const std::string& dir, const std::string& name)
{
    // Adding a slash to an empty folder would turn a relative name into one at the root.
    if (dir.empty())
        return name;
    std::string out(dir);
    if (!isPathSeparator(out.back()))
        out += '/';
    out += name;
    return out;
}

std::string getPath(const std::string& path)
{
    const std::string::size_type sep = findLastPathSeparator(path);
    // The separator stays on the folder, so getPath plus getFileName gives back the whole path.
    return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string getFileName(const std::string& path)
{
    const std::string::size_type sep = findLastPathSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string getBaseName(const std::string& path)
{
    const std::string name = getFileName(path);
    // Cuts at the first dot, as getExtension does: "a/b.tar.gz" gives "b" and "tar.gz".
    return name.substr(0, name.find('.'));
}

std::string getExtension(const std::string& path)
{
    const std::string name = getFileName(path);
    const std::string::size_type dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

} // namespace verglas
