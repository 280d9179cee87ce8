#pragma once

#include <string>

#pragma GCC visibility push(default)
namespace verglas {

// Free functions on byte strings: trimming, tab replacement, case
// conversion, quote stripping, splitting off a first word, and path
// functions. No encoding is assumed; a character is one byte. Inputs are
// never modified; every result is a new string.
//
// The character classes are those of the "C" locale, fixed here rather than
// taken from the current locale, so no byte above 127 ever changes class:
//  - white space: blank, tab, line feed, vertical tab, form feed and
//    carriage return (32, 9, 10, 11, 12, 13);
//  - case conversion maps only the ASCII letters 'A'-'Z' and 'a'-'z';
//  - path separators: backslash, forward slash and colon (the colon ends a
//    drive prefix such as "C:"), all three accepted whatever the platform.

// The input without its leading and trailing white space; empty when it
// holds nothing else.
std::string trim(const std::string& s);

// The input with every tab replaced by one blank (no column alignment).
std::string tabsToSpaces(const std::string& s);

std::string toLower(const std::string& s);
std::string toUpper(const std::string& s);

// When the first byte is a double or single quote, the bytes between the
// first and the last byte (the last is dropped whatever it is); otherwise
// the input unchanged.
std::string dequote(const std::string& s);

// Splits `line` at its first blank or tab (only these two separate): `word`
// gets the bytes before it, `rest` the bytes from it to the end, trimmed and
// with tabs turned into blanks. Without a blank or tab the whole line is the
// word and the rest is empty.
void splitKeyword(const std::string& line, std::string& word, std::string& rest);

// True when the file system gives the status of the entry, file or directory.
bool fileExists(const std::string& fileName);

// `dir` and `name` joined with a forward slash, the native separator here;
// no slash is added when `dir` already ends in a separator, and an empty
// `dir` gives `name` unchanged. Nothing in either part is converted.
std::string buildFileName(const std::string& dir, const std::string& name);

// The directory part up to and including the last separator; empty when
// there is none.
std::string getPath(const std::string& path);

// The part after the last separator; the whole input when there is none.
std::string getFileName(const std::string& path);

// The file-name part up to its first dot; all of it when it has none.
std::string getBaseName(const std::string& path);

// The file-name part after its first dot; empty when it has none. Dots in
// the directory part do not count.
std::string getExtension(const std::string& path);

} // namespace verglas
#pragma GCC visibility pop
