#pragma once
// The shadercheck command line: one table of options (Options.cpp), so that
// a new option is one row and one field. Options and files may come in any
// order; "--stage NAME" applies to the files after it, as GCC's -x does.

#include <verglas/shaders/ShaderCheck.h>

#include <string>
#include <vector>

namespace shadercheck {

struct CommandFile {
    std::string name;             // "-" for standard input
    verglas::ShaderFileKind kind; // from --stage; unknown: by the name
};

struct Options {
    bool help = false;
    bool lsp = false;
    bool json = false;
    bool werror = false;
    bool allCandidates = false;
    // --layout: print each built program's blocks; --emit-header FILE: write
    // them as C++ structs.
    bool layout = false;
    std::string emitHeader;
    std::vector<std::string> defines;
    std::vector<std::string> includePaths;
    std::string depfile;
    std::string depfileTarget;
    // --link: every single-stage file one program; --link-by-name: those of
    // one base name.
    bool linkAll = false;
    bool linkByName = false;
    // --program A,B: the indices in `files` of each group.
    std::vector<std::vector<std::size_t>> programs;
    std::vector<CommandFile> files;
};

// Fills `options` from the arguments (argv[0] excluded); the empty string,
// or what is wrong with them.
std::string parseOptions(const std::vector<std::string>& args, Options& options);

// The programs to check, each a list of indices into options.files, in the
// order of their first file: the --program groups, then --link or
// --link-by-name over the single-stage files not in one, then every other
// file alone.
std::vector<std::vector<std::size_t>> programGroups(const Options& options);

// The kind a command file is checked as: its --stage, else by its name
// (standard input: composite).
verglas::ShaderFileKind kindOf(const CommandFile& file);

extern const char* const usage;
extern const char* const help;

} // namespace shadercheck
