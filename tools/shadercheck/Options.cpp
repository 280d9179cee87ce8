/*
 * Turns the command line into an Options value, then sorts its files into the groups that are
 * checked and linked together. parseOptions() walks the arguments once from left to right, looks
 * each option up in optionTable() and lets the matching row change the Options or the current file
 * kind; errors travel back as text, with an empty string for success. Files are kept in one list
 * in command-line order, and a program is a list of indices into it, so entries must not be
 * removed or reordered between parsing and grouping. programGroups() runs on the finished Options,
 * because --link and --link-by-name also affect files named before them. kindOf() decides late
 * what a file holds, so that an explicit --stage wins over its name.
 */
#include "Options.h"

#include <algorithm>
#include <functional>
#include <map>

using namespace verglas;

namespace shadercheck {

const char* const usage = "Usage: shadercheck [OPTION]... FILE...\n"
                          "       shadercheck --lsp [OPTION]...\n";

// Plain text that nothing here derives from optionTable(): an option added, renamed or given a
// value there has to be changed here by hand, or the two disagree.
const char* const help = "Usage: shadercheck [OPTION]... FILE...\n"
                         "       shadercheck --lsp [OPTION]...\n"
                         "\n"
                         "Builds each shader FILE on the machine's OpenGL driver, through a headless\n"
                         "context (EGL surfaceless, or GLX on $DISPLAY; no window), and prints every\n"
                         "message on the file's own lines. FILE \"-\" is standard input.\n"
                         "\n"
                         "Files, by their name (any case of the extension):\n"
                         "  *.vert *.vs *.vsh   a vertex stage, the whole file\n"
                         "  *.frag *.fs *.fsh   a fragment stage\n"
                         "  *.geom *.gs         a geometry stage\n"
                         "  *.tesc *.tese       a tessellation control, evaluation stage\n"
                         "  *.comp              a compute stage (where the context has them)\n"
                         "  *.glsl              a composite file: sections opened by the header lines\n"
                         "                      --vertex, --fragment, --geometry, --tesscontrol,\n"
                         "                      --tesseval; but lit.frag.glsl is a fragment stage\n"
                         "  any other name      an error, unless --stage says what it holds\n"
                         "Every stage of a file is compiled, also after one failed, so one run shows\n"
                         "every error; the stages are linked when all compiled. A single-stage file\n"
                         "on its own is linked as a separable program. All files are checked in one\n"
                         "context.\n"
                         "\n"
                         "Linking single-stage files together (the link checks the interfaces\n"
                         "between the stages, a vec3 written where a vec4 is read):\n"
                         "  --program A,B[,...]  the files A, B, ... are one program (they are\n"
                         "                       checked, whether or not they are named again)\n"
                         "  --link               every single-stage file not in a --program is part\n"
                         "                       of one program\n"
                         "  --link-by-name       single-stage files with the same name but for the\n"
                         "                       stage extension are one program: shaders/lit.vert\n"
                         "                       with shaders/lit.frag\n"
                         "\n"
                         "Besides the driver's messages, composite files get warnings for what the\n"
                         "format silently ignores: a header line with blanks before its \"--\", a\n"
                         "byte-order mark before a header, a section name close to a stage name\n"
                         "(--fragmnet), a section that is no stage but holds code (--notes with code,\n"
                         "--fragment shader, --compute), code before the first header, and a section\n"
                         "of a stage that a later one replaces. A composite file without a stage, an\n"
                         "empty single-stage file and a file of unknown kind are errors.\n"
                         "\n"
                         "Output (standard output), each file's messages in line order:\n"
                         "  FILE:LINE:COLUMN: SEVERITY: TEXT   one line per message, SEVERITY being\n"
                         "                                     error, warning or note; \":COLUMN\" is\n"
                         "                                     left out where the driver gives none,\n"
                         "                                     \":LINE\" too for a message about the\n"
                         "                                     whole file (a link error); control\n"
                         "                                     bytes in names and texts are written\n"
                         "                                     as \\n, \\t, \\xHH\n"
                         "  In file included from FILE:LINE:   before a message in an included file,\n"
                         "                                     one line per include on the way\n"
                         "  shadercheck: N files checked, ...  the summary, last\n"
                         "\n"
                         "Options:\n"
                         "  --stage NAME     the files after it hold the stage NAME (vertex,\n"
                         "                   fragment, geometry, tesscontrol, tesseval, compute, or an\n"
                         "                   extension: frag, .vs, ...), or are composite files\n"
                         "                   (composite); --stage auto goes back to the names\n"
                         "  -D NAME[=VALUE]  a define for every stage (also -DNAME)\n"
                         "  -I DIR           a folder to look for included files in, after the\n"
                         "                   including file's own (also -IDIR); in the order given\n"
                         "  --depfile FILE   write the files the check read (the inputs and all they\n"
                         "                   include) to FILE as a Make rule, for Make and Ninja\n"
                         "  --depfile-target NAME\n"
                         "                   the rule's target: the output the build rule declares\n"
                         "                   (default: FILE without its .d)\n"
                         "  --json           one JSON object per message instead, one a line:\n"
                         "                   {\"file\", \"line\", \"column\" (null where none),\n"
                         "                   \"severity\", \"stage\" (null for the file as a whole),\n"
                         "                   \"continuation\" (a note that belongs to the message\n"
                         "                   before it), \"text\", \"includedFrom\" (a list of\n"
                         "                   {\"file\", \"line\"}: the includer first, out to the\n"
                         "                   checked file)}; a file that\n"
                         "                   cannot be read is an error object with \"unreadable\":\n"
                         "                   true; the summary goes to standard error\n"
                         "  --werror         report warnings as errors (their text ends in\n"
                         "                   \"[-Werror]\"), so they fail the check\n"
                         "  --all-candidates show every candidate of a call that matches no overload\n"
                         "                   (by default the four closest and a count of the others)\n"
                         "  --layout         after a program's messages, each of its uniform and\n"
                         "                   storage blocks as the driver lays it out: one member a\n"
                         "                   line by its full GL name (lights[2].position), with its\n"
                         "                   offset in bytes, array size and stride, matrix stride\n"
                         "                   and order; the block's binding and data size. Arrays of\n"
                         "                   scalars, vec2 or vec3 whose elements lie 16 bytes apart\n"
                         "                   get a warning (FILE: warning: ...)\n"
                         "  --emit-header HEADER\n"
                         "                   write HEADER: a C++ struct for each block of the\n"
                         "                   programs that built, laid out by the driver's offsets,\n"
                         "                   with padding members and static_asserts on every offset\n"
                         "                   and size (and the same warnings)\n"
                         "  --lsp            be a language server on standard input and output\n"
                         "                   (README: editors)\n"
                         "  --help           this text\n"
                         "  --               the arguments after it are files, also when they start\n"
                         "                   with -\n"
                         "\n"
                         "Exit status:\n"
                         "  0  every file built (warnings allowed, unless --werror)\n"
                         "  1  some file has an error (or, with --werror, a warning)\n"
                         "  2  a usage error, a file that cannot be read (a missing file, a FIFO, a\n"
                         "     device, a file over 64 MiB), no OpenGL context, or output that cannot\n"
                         "     be written; the reason is on standard error\n"
                         "\n"
                         "The driver's on-disk shader cache is turned off for this process\n"
                         "(MESA_SHADER_CACHE_DISABLE=true, whatever it was set to): a compile that\n"
                         "the cache serves comes back without its info log, so warnings would be\n"
                         "shown on the first run and be gone on the next.\n";

namespace {

// One option and what it does. parseOptions() settles whether there is a value and where it comes
// from before it calls apply, so a row only has to judge the value itself.
struct OptionRow {
    const char* name;
    // With true, the value may follow as the next argument or be attached; with false, an attached
    // one such as "--json=1" is refused before apply runs, and apply gets an empty string.
    bool takesValue;
    // Applies the option; an error text, or empty.
    std::function<std::string(Options&, ShaderFileKind&, const std::string& value)> apply;
};

// Sets the bool that the member pointer selects and returns the empty text that means success, so
// that a switch's row fits on one line. Giving a switch twice changes nothing.
std::string flag(bool Options::*field, Options& o)
{
    o.*field = true;
    return {};
}

// Changes the kind that parseOptions() hands to the files that come after; files already in the
// list keep the copy they were given. Returns an error text for a name that is neither auto,
// composite nor a stage, and leaves the kind as it was then.
std::string stageValue(const std::string& value, ShaderFileKind& kind)
{
    // The same default value parseOptions() starts with, so after "--stage frag a.txt --stage auto
    // b.vert" the second file is treated as if --stage had never been given.
    if (value == "auto") {
        kind = ShaderFileKind{};
        return {};
    }
    if (value == "composite" || value == "glsl" || value == ".glsl") {
        kind.kind = ShaderFileKind::Kind::composite;
        return {};
    }
    const std::optional<ShaderStage> stage = stageForName(value);
    if (!stage)
        return "unknown stage '" + value + "' for --stage";
    // Set only after the lookup succeeded, since reading the stage out of an empty optional is
    // undefined.
    kind.kind = ShaderFileKind::Kind::stage;
    kind.stage = *stage;
    return {};
}

// The rows are built on the first call and live until the program ends, so parseOptions() may keep
// a pointer to one after its search loop. A new option needs a row here and no change to the
// parser, as long as its name has two characters for the glued form or is longer for the "=" form.
const std::vector<OptionRow>& optionTable()
{
    static const std::vector<OptionRow> rows = {
        {"--help", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::help, o); }},
        {"--lsp", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::lsp, o); }},
        {"--json", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::json, o); }},
        {"--werror", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::werror, o); }},
        {"--all-candidates", false,
         [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::allCandidates, o); }},
        {"--layout", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::layout, o); }},
        {"--emit-header", true,
         [](Options& o, ShaderFileKind&, const std::string& v) {
             // The value is stored before it is tested, which is harmless to the result because
             // the error text stops the parse. An empty value can arrive as "--emit-header=" or as
             // an empty argument. A repeated option replaces the earlier value.
             o.emitHeader = v;
             return v.empty() ? std::string("--emit-header needs the header's file name") : std::string();
         }},
        {"--link", false, [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::linkAll, o); }},
        {"--link-by-name", false,
         [](Options& o, ShaderFileKind&, const std::string&) { return flag(&Options::linkByName, o); }},
        {"--stage", true, [](Options&, ShaderFileKind& kind, const std::string& v) { return stageValue(v, kind); }},
        {"-D", true,
         [](Options& o, ShaderFileKind&, const std::string& v) {
             // Catches "-D=2", where the glued form cuts off two characters and leaves "=2": a
             // value without a name in front of it.
             if (v.empty() || v.front() == '=')
                 return std::string("-D needs a name");
             std::string why;
             if (!validDefine(v, &why))
                 return "-D " + v + ": " + why;
             // Added only once validDefine() has accepted it; the list keeps command-line order,
             // and a name defined twice is in it twice.
             o.defines.push_back(v);
             return std::string();
         }},
        {"-I", true,
         [](Options& o, ShaderFileKind&, const std::string& v) {
             if (v.empty())
                 return std::string("-I needs a folder");
             // Order matters here: the list keeps the folders as they were given, which is the
             // order the help text promises for the search.
             o.includePaths.push_back(v);
             return std::string();
         }},
        {"--depfile", true,
         [](Options& o, ShaderFileKind&, const std::string& v) {
             o.depfile = v;
             return v.empty() ? std::string("--depfile needs a file name") : std::string();
         }},
        {"--depfile-target", true,
         [](Options& o, ShaderFileKind&, const std::string& v) {
             o.depfileTarget = v;
             return v.empty() ? std::string("--depfile-target needs a name") : std::string();
         }},
        {"--program", true,
         [](Options& o, ShaderFileKind& kind, const std::string& v) {
             // Collects indices into o.files, not names, so the same file may stand in two
             // programs, with an entry of its own in each.
             std::vector<std::size_t> group;
             std::size_t start = 0;
             for (;;) {
                 const std::size_t comma = v.find(',', start);
                 // Takes the text up to the next comma, or the rest. "a.vert,a.frag" gives start 0
                 // and comma 6, so "a.vert"; then start 7 and no comma, so "a.frag", and the loop
                 // ends.
                 const std::string name =
                     v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                 // Refuses an empty value, a doubled comma and a comma at either end: for
                 // "a.vert," the second round starts at the end of the string, where substr()
                 // gives an empty name. It also means that a group is never empty, which the sort
                 // in programGroups() relies on. Names before the empty one are already in o.files
                 // by then, so the Options are not to be used after an error.
                 if (name.empty())
                     return std::string("--program needs file names separated by commas");
                 // The index has to be taken before the push: the size of the list is then the
                 // position the new entry will get.
                 group.push_back(o.files.size());
                 // The file takes the kind in force at this point, like a file named on its own,
                 // so one --stage before --program applies to each name in it.
                 o.files.push_back({name, kind});
                 if (comma == std::string::npos)
                     break;
                 start = comma + 1;
             }
             o.programs.push_back(std::move(group));
             return std::string();
         }},
    };
    return rows;
}

// The part of a name that pairs stages: the name without its stage
// extension (and the .glsl after one).
std::string pairingName(const std::string& name)
{
    // Works on the last dot or slash, so a dot in a folder name is not taken for an extension:
    // "v1.2/lit" ends its search at the slash and stays whole. The folder remains part of the
    // result, so files of the same name in different folders do not pair.
    std::string base = name;
    const std::size_t dot = base.find_last_of("./");
    if (dot != std::string::npos && base[dot] == '.') {
        std::string extension = base.substr(dot);
        // Lowers ASCII letters only, and only in the copy used for the comparison below; the case
        // of the remaining name still counts when files are paired.
        for (char& c : extension)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        base.erase(dot);
        // With .glsl last, the stage extension is the one before it, and both go:
        // "shaders/lit.frag.glsl" becomes "shaders/lit.frag" and then "shaders/lit", the same as
        // for "shaders/lit.vert". For other extensions one is enough, so "lit.v2.vert" keeps its
        // "lit.v2".
        if (extension == ".glsl") {
            const std::size_t inner = base.find_last_of("./");
            if (inner != std::string::npos && base[inner] == '.')
                base.erase(inner);
        }
    }
    return base;
}

} // namespace

// Decides what a file holds in three steps: the kind --stage gave it, then composite for standard
// input, which has no extension to go by, then the name. The first test comes before the one for
// "-", so "--stage frag -" reads a fragment stage from standard input.
ShaderFileKind kindOf(const CommandFile& file)
{
    if (file.kind.kind != ShaderFileKind::Kind::unknown)
        return file.kind;
    if (file.name == "-") {
        ShaderFileKind composite;
        composite.kind = ShaderFileKind::Kind::composite;
        return composite;
    }
    return shaderFileKind(file.name);
}

// Fills options from the arguments and returns an error text, or an empty string when they were
// all accepted. It stops at the first error, with what came before it already applied, so the
// caller must not go on with the Options then. --help is a switch like the others and does not end
// the parse: a bad argument after it is still reported.
std::string parseOptions(const std::vector<std::string>& args, Options& options)
{
    // The state that --stage changes and that is copied into each file as it is listed; this is
    // why the option acts only on the files after it.
    ShaderFileKind kind;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is standard input, not an option, and an empty argument is passed on as a
        // file name. After "--" this test catches everything, so a second "--" is a file of that
        // name.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            options.files.push_back({arg, kind});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionRow* row = nullptr;
        std::string value;
        bool hasValue = false;
        for (const OptionRow& r : optionTable()) {
            const std::string name = r.name;
            if (arg == name) {
                row = &r;
                break;
            }
            // "--name=VALUE", and the short forms glued: "-DNAME", "-Idir".
            if (r.takesValue && name.size() == 2 && arg.compare(0, 2, name) == 0) {
                // Reached only when the argument is longer than the name, because the exact match
                // was tried first: "-I" alone leaves hasValue false and takes the next argument,
                // while "-Iinc" gives "inc". Names that begin with two dashes cannot match here,
                // as the second character differs.
                row = &r;
                value = arg.substr(2);
                hasValue = true;
                break;
            }
            // The "=" is part of the comparison so that one name being the start of another does
            // no harm: for "--depfile-target=x" the row "--depfile" compares "--depfile-" with
            // "--depfile=" and fails. This keeps the order of the rows free. The value begins
            // after the "=", so "--stage=frag" gives "frag", and "--stage=" gives an empty value
            // that still counts as given.
            if (name.size() > 2 && arg.compare(0, name.size() + 1, name + "=") == 0) {
                row = &r;
                value = arg.substr(name.size() + 1);
                hasValue = true;
                break;
            }
        }
        if (row == nullptr)
            return "unknown option '" + arg + "'";
        if (row->takesValue && !hasValue) {
            if (i + 1 >= args.size())
                return "option '" + arg + "' needs a value";
            // Steps over the value so that the loop does not see it again as a file or an option.
            // It is taken whatever it looks like, also when it starts with a dash; the row decides
            // whether it makes sense.
            value = args[++i];
        } else if (!row->takesValue && hasValue) {
            return "option '" + std::string(row->name) + "' takes no value";
        }
        const std::string why = row->apply(options, kind, value);
        if (!why.empty())
            return why;
    }
    return {};
}

std::vector<std::vector<std::size_t>> programGroups(const Options& options)
{
    const std::size_t n = options.files.size();
    // Holds the group number for a member of a --program, -1 for a file not yet placed, and -2 for
    // a repeat that is left out. The number is not filled in for the groups made further down.
    std::vector<int> groupOf(n, -1);
    std::vector<std::vector<std::size_t>> groups;
    for (const std::vector<std::size_t>& program : options.programs) {
        for (std::size_t f : program)
            groupOf[f] = static_cast<int>(groups.size());
        groups.push_back(program);
    }
    // A file named again outside its --program is the same file: checked
    // once, in its program.
    for (std::size_t f = 0; f < n; ++f) {
        // Members of a --program are skipped, so a file that stands in two programs stays in both;
        // only entries outside them can be dropped as repeats.
        if (groupOf[f] >= 0)
            continue;
        // Names are compared as they were written, so "lit.frag" and "./lit.frag" count as two
        // files. A dropped entry takes its own --stage with it: the kind given at the --program is
        // the one that holds.
        for (std::size_t g = 0; g < options.programs.size() && groupOf[f] < 0; ++g)
            for (std::size_t member : options.programs[g])
                if (options.files[member].name == options.files[f].name)
                    groupOf[f] = -2;
    }
    // Maps a pairing key to a position in groups. The positions hold only while groups grows at
    // its end, which is why the sort has to wait until after the loop.
    std::map<std::string, int> byName;
    for (std::size_t f = 0; f < n; ++f) {
        if (groupOf[f] != -1)
            continue;
        // Only single-stage files are joined. A composite file, or one of unknown kind, goes to
        // the last branch and stands alone even with --link.
        const bool stage = kindOf(options.files[f]).kind == ShaderFileKind::Kind::stage;
        if (stage && options.linkAll) {
            // One fixed key stands for the single program of --link, made when the first such file
            // turns up, so that no empty group arises without one. This branch comes first, so
            // --link decides when --link-by-name is given as well.
            auto it = byName.find("");
            if (it == byName.end())
                it = byName.emplace("", static_cast<int>(groups.size())).first, groups.emplace_back();
            groups[static_cast<std::size_t>(it->second)].push_back(f);
        } else if (stage && options.linkByName) {
            // For "a.vert b.frag a.frag" the keys are "/a", "/b" and "/a": the first two files
            // open groups 0 and 1, and the third joins group 0, which gives {0, 2} and {1}.
            const std::string key = "/" + pairingName(options.files[f].name);
            // On a miss, the size of groups is stored before the empty group is appended, so it is
            // the position of that new group; swapping the two steps would point one past it.
            auto it = byName.find(key);
            if (it == byName.end())
                it = byName.emplace(key, static_cast<int>(groups.size())).first, groups.emplace_back();
            groups[static_cast<std::size_t>(it->second)].push_back(f);
        } else {
            // The braces make a list with the one element f, not a list of f zeros.
            groups.push_back({f});
        }
    }
    // Puts the groups in the order of their first file on the command line, since the programs
    // were entered before the other files. With "x.glsl --program a.vert,a.frag" the groups are
    // built as {1, 2} and {0} and come out as {0} and {1, 2}. Order inside a group is not touched.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const std::vector<std::size_t>& a, const std::vector<std::size_t>& b) {
                         // Dereferencing the result needs a group that is not empty. --program
                         // refuses empty names, and the groups made above receive a file as soon
                         // as they are added.
                         return *std::min_element(a.begin(), a.end()) < *std::min_element(b.begin(), b.end());
                     });
    return groups;
}

} // namespace shadercheck
