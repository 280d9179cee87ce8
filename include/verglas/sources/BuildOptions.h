#pragma once
// What a build adds to its shader sources besides their text: defines,
// folders to search for included files, and named sources held in memory
// (for shaders embedded in a program). ShaderProgram, ShaderReloader and
// shadercheck take them; SourceExpansion.h applies them.
//
// A define is "NAME", written "#define NAME 1" as a compiler's -D does (so
// both "#ifdef NAME" and "#if NAME" hold), or "NAME=VALUE", written
// "#define NAME VALUE" (an empty VALUE defines it empty). NAME is a GLSL identifier (a letter
// or underscore, then letters, digits and underscores) that the GLSL keeps
// for itself neither by its prefix "GL_" nor by a "__" anywhere in it; VALUE
// is any text on one line. Later defines of one name win, as they would in
// the text (the driver warns of no redefinition: only the last is written).
//
// Include paths are folders, searched in their order after the folder of the
// including file; a relative one is taken from the working directory, as a
// compiler's -I is. Named sources are searched last, by the name exactly as
// written in the directive (after "./" steps are dropped).
//
// Overrides are texts read in place of files (an editor's unsaved buffers):
// an override's name is a path (relative ones from the working directory),
// and an #include that finds that file, by any path, gets the override's
// text instead of the bytes on disk. Which file a path leads to is decided
// as the expansion tells files apart: where the file exists, by its device
// and inode (so a link, "..", or another spelling finds the override too);
// where it does not exist (a buffer not saved yet), by its canonical path,
// the folder's resolved and the name as written. Such a file is then found
// as if it existed: an #include searches its paths in their order, and the
// first that exists or has an override wins. An overridden file is still a
// file of the closure by its path (IncludedFile::overridden says its text
// came from here), and its own relative includes start in its folder. Of
// two overrides of one file the last wins.

#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(default)
namespace verglas {

// A source held in memory under a name an #include may use.
struct NamedSource {
    std::string name;
    std::string text;
};

struct BuildOptions {
    // "NAME" or "NAME=VALUE", in order.
    std::vector<std::string> defines;
    std::vector<std::string> includePaths;
    std::vector<NamedSource> sources;
    // Texts in place of files on disk, by path (see the rules at the top).
    std::vector<NamedSource> overrides;

    BuildOptions& define(std::string nameOrPair)
    {
        defines.push_back(std::move(nameOrPair));
        return *this;
    }
    BuildOptions& includePath(std::string folder)
    {
        includePaths.push_back(std::move(folder));
        return *this;
    }
    BuildOptions& source(std::string name, std::string text)
    {
        sources.push_back({std::move(name), std::move(text)});
        return *this;
    }
    BuildOptions& overrideFile(std::string path, std::string text)
    {
        overrides.push_back({std::move(path), std::move(text)});
        return *this;
    }

    bool empty() const { return defines.empty() && includePaths.empty() && sources.empty() && overrides.empty(); }
};

// Whether `define` is well formed (see the rules at the top); when not, and
// `why` is not null, why not ("the name ... is reserved", ...).
bool validDefine(std::string_view define, std::string* why = nullptr);

} // namespace verglas
#pragma GCC visibility pop
