// The include expansion: a first pass reads the files as the preprocessor
// would (conditions, guards, #pragma once) and records what the output is
// made of, a list of pieces of file text and of "#line" directives still to
// be numbered; once every file is known, the numbers are chosen so that no
// two pieces share a line, and the second pass writes the text and its line
// table.
#include <verglas/sources/SourceExpansion.h>

#include "ConditionEval.h"
#include "Directives.h"
#include "SourceLinesParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace verglas {

namespace {

using detail::DirectiveWords;
using detail::LogicalLine;

constexpr const char* memoryPrefix = "<memory>/";
constexpr const char* commandLineName = "<command line>";

// "a/./b" and "./a" without their "./" steps; nothing else is changed (a
// ".." step may cross a symbolic link, so it stays).
std::string withoutDotSteps(std::string path)
{
    // Most paths have no such step: a "." step before a slash starts the
    // path or follows a slash. Dots are few (a file's suffix), slashes many.
    bool dotStep = false;
    for (std::size_t dot = path.find('.'); dot != std::string::npos && !dotStep; dot = path.find('.', dot + 1))
        dotStep = (dot == 0 || path[dot - 1] == '/') && dot + 1 < path.size() && path[dot + 1] == '/';
    if (!dotStep)
        return path;
    std::string out;
    std::size_t pos = 0;
    while (pos < path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string_view step(path.data() + pos, slash - pos);
        if (step == "." && slash < path.size()) {
            pos = slash + 1;
            continue;
        }
        out.append(path, pos, slash - pos);
        if (slash < path.size())
            out += '/';
        pos = slash + 1;
    }
    return out.empty() ? path : out;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string joined(const std::string& folder, const std::string& name)
{
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return withoutDotSteps(name);
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (folder.back() != '/')
        path += '/';
    path += name;
    return withoutDotSteps(std::move(path));
}

// Which file a path leads to, cheaper than its canonical path (one stat
// where realpath walks every step): the device and inode.
std::string fileKey(const struct stat& status)
{
    // Written in place: most keys are short enough to need no allocation.
    constexpr std::size_t digits = std::numeric_limits<uint64_t>::digits10 + 1;
    char key[2 * digits + 1];
    char* end = std::to_chars(key, key + digits, static_cast<uint64_t>(status.st_dev)).ptr;
    *end = ':';
    end = std::to_chars(end + 1, key + sizeof key, static_cast<uint64_t>(status.st_ino)).ptr;
    return std::string(key, static_cast<std::size_t>(end - key));
}

std::string canonical(const std::string& path)
{
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The canonical paths of folders seen, for the process: realpath() reads
// every step of a path (a dozen system calls for a deep one), a stat of the
// folder tells whether it is still the folder it was.
std::string canonicalFolder(const std::string& folder)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return canonical(folder);
    const std::string key = fileKey(status);
    static std::mutex guard;
    static std::unordered_map<std::string, std::pair<std::string, std::string>> known;
    {
        const std::lock_guard<std::mutex> lock(guard);
        const auto found = known.find(folder);
        if (found != known.end() && found->second.first == key)
            return found->second.second;
    }
    std::string resolved = canonical(folder);
    const std::lock_guard<std::mutex> lock(guard);
    // Bounded: a process that walks many folders does not keep them all.
    if (known.size() > 1024)
        known.clear();
    known[folder] = {key, resolved};
    return resolved;
}

// The canonical path of a file: its folder's, and its own name when it is
// no link (`link` tells, when the caller has looked already).
std::string canonicalFile(const std::string& path, std::optional<bool> link = std::nullopt,
                          std::unordered_map<std::string, std::string>* folders = nullptr)
{
    if (!link) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            return canonical(path);
        link = S_ISLNK(status.st_mode);
    }
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (*link || name.empty() || name == "." || name == "..")
        return canonical(path);
    const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string folder;
    if (folders != nullptr) {
        // One build looks at a folder once.
        const auto known = folders->find(folderPath);
        folder = known != folders->end() ? known->second
                                         : folders->emplace(folderPath, canonicalFolder(folderPath)).first->second;
    } else {
        folder = canonicalFolder(folderPath);
    }
    if (folder.empty() || folder.front() != '/')
        return canonical(path);
    return (folder.back() == '/' ? folder : folder + "/") + name;
}

// The whole of a regular file, `size` bytes by its stat: read until a read
// comes back short, which for a regular file is its end (a file that grew
// meanwhile is read to its new end).
bool readRegularFile(const std::string& path, std::size_t size, std::string& out)
{
    // Without blocking: should the path have become a FIFO since it was
    // looked at, a read finds nothing instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    out.clear();
    std::size_t want = size;
    while (ok) {
        const std::size_t at = out.size();
        out.resize(at + want + 1);
        const ssize_t got = ::read(fd, &out[at], want + 1);
        if (got < 0) {
            out.resize(at);
            if (errno == EINTR)
                continue;
            ok = errno == EAGAIN;
            break;
        }
        out.resize(at + static_cast<std::size_t>(got));
        if (static_cast<std::size_t>(got) <= want)
            break;
        want = out.size();
    }
    ::close(fd);
    return ok;
}

// The bytes of a file read, and its guard (wholeFileGuard) when it was
// worked out before the bytes were shared.
struct FileText {
    std::string bytes;
    uint64_t hash = 0;
    std::optional<std::string> guard;
    // Its logical lines as readLines gives them, with the line feeds of
    // each and the directives' texts in one string; kept with the bytes, so
    // that a file used again is not read again line by line either.
    struct Line {
        LogicalLine line;
        uint32_t directiveBegin = 0;
        uint32_t directiveSize = 0;
        int32_t lineFeeds = 0;
    };
    std::vector<Line> lines;
    std::string directives;
    bool scanned = false;

    void scan()
    {
        int32_t feeds = 0;
        detail::readLines(
            bytes,
            [&](int32_t, std::size_t, detail::LineEnd end) { feeds += end == detail::LineEnd::lineFeed ? 1 : 0; },
            [&](const LogicalLine& line, std::string_view directive) {
                lines.push_back(
                    {line, static_cast<uint32_t>(directives.size()), static_cast<uint32_t>(directive.size()), feeds});
                directives.append(directive);
                feeds = 0;
            });
        scanned = true;
    }
    std::size_t footprint() const { return bytes.size() + directives.size() + lines.size() * sizeof(Line); }
};

// Files read from disk, for the whole process, so that a program built
// again, or many programs that include one file, do not open and read it
// each time: an entry is used while the stat the expansion makes anyway
// (lookAtFile) still shows the file as it was when read (device, inode,
// size, modification and change times). Every write moves the change
// time, which no program can set back; but a time is only as fine as its
// file system's clock (two seconds on FAT), so a file changed so recently
// before it was read that a second change could land on the same stamp is
// not kept, only one that had been still for longer (settledAge).
class DiskFiles {
public:
    std::shared_ptr<const FileText> find(const std::string& key, const struct stat& status)
    {
        const std::lock_guard<std::mutex> lock(guard);
        const auto found = files.find(key);
        if (found == files.end() || !sameStat(found->second.status, status))
            return nullptr;
        return found->second.text;
    }

    // Whether a file whose stat before the read was `status`, read at
    // `readAt` into `bytes`, had been still long enough to be kept.
    bool settled(const struct stat& status, const struct timespec& readAt, std::size_t bytes) const
    {
        const int64_t still = nanoseconds(readAt) - settledAge.load(std::memory_order_relaxed);
        return nanoseconds(status.st_mtim) < still && nanoseconds(status.st_ctim) < still &&
               bytes == static_cast<std::size_t>(status.st_size);
    }

    // Keeps `text` for the file `key` whose stat was `status` (settled).
    void keep(const std::string& key, const struct stat& status, std::shared_ptr<const FileText> text)
    {
        const std::lock_guard<std::mutex> lock(guard);
        // Bounded: a process that reads many files does not keep them all.
        if (files.size() >= maxFiles || held + text->footprint() > maxBytes) {
            files.clear();
            held = 0;
        }
        auto& entry = files[key];
        if (entry.text != nullptr)
            held -= entry.text->footprint();
        held += text->footprint();
        entry = {status, std::move(text)};
    }

    void forget()
    {
        const std::lock_guard<std::mutex> lock(guard);
        files.clear();
        held = 0;
    }

    static DiskFiles& process()
    {
        static DiskFiles files;
        return files;
    }

    // How long a file must have been still to be kept, in nanoseconds.
    std::atomic<int64_t> settledAge{settledFileAge.count()};

private:
    static constexpr std::size_t maxFiles = 512;
    static constexpr std::size_t maxBytes = std::size_t{16} << 20;

    static int64_t nanoseconds(const struct timespec& t)
    {
        return static_cast<int64_t>(t.tv_sec) * 1000 * 1000 * 1000 + t.tv_nsec;
    }
    static bool sameStat(const struct stat& a, const struct stat& b)
    {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
               a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
               a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    }

    struct Entry {
        struct stat status;
        std::shared_ptr<const FileText> text;
    };
    std::mutex guard;
    std::unordered_map<std::string, Entry> files;
    // The bytes of the files kept.
    std::size_t held = 0;
};

// A file as the expansion knows it.
struct KnownFile {
    IncludedFile file;
    // What tells it from other files while the expansion runs (fileKey).
    std::string key;
    std::shared_ptr<const FileText> shared;
    // The macro of a guard that wraps the whole file, empty when none does;
    // found when the file is included a second time, the only time it is
    // asked for.
    mutable std::optional<std::string> guard;

    std::string_view text() const { return shared->bytes; }
    const std::string& guardMacro() const
    {
        if (shared->guard)
            return *shared->guard;
        if (!guard)
            guard = detail::wholeFileGuard(text());
        return *guard;
    }
};

// What the output is made of.
struct Segment {
    // terminator: the line end an included file's last line lacks (it
    // starts no line); define: the build's define number `number`.
    enum Kind { text, blankLines, lineDirective, terminator, define } kind = text;
    int32_t occurrence = 0;
    // text: a view of a file's bytes (its line ends included); blankLines:
    // that many line feeds.
    std::string_view bytes;
    int32_t count = 0;
    // The file line and physical index (0-based, in its file) of the first
    // line: for a directive, the line it numbers.
    int32_t fileLine = 1;
    int32_t physicalIndex = 0;
    // lineDirective: the number continues a user's own #line (absolute,
    // in the preprocessor's count) instead of the occurrence's own.
    bool absolute = false;
    int64_t number = 0;
    // text: its kept directives, facts[factsBegin, factsEnd) of the
    // expander's.
    uint32_t factsBegin = 0;
    uint32_t factsEnd = 0;
};

// A directive kept in the text, as the line table reads it: where it is in
// its segment, and what it is.
struct DirectiveFact {
    enum Kind : uint8_t { version, line, null } kind = null;
    // Physical lines from its segment's first, and its own.
    int32_t offset = 0;
    int32_t count = 1;
    uint32_t number = 0;
    bool nextLineIsN = false;
};

// One inclusion of a file (the built file is occurrence 0, the defines'
// lines have one of their own).
struct Occurrence {
    SourceOrigin origin;
    int32_t lines = 0;
    int64_t base = 1;
};

// The state of one open file while it is read.
struct OpenFile {
    const KnownFile* known = nullptr;
    std::string identity;
    std::string path;
    int32_t occurrence = 0;
    // How far its text is read: the current logical line's file line and
    // physical index.
    int32_t fileLine = 1;
    int32_t physicalIndex = 0;
    // A user's #line seen in it: the physical index of the line it numbers,
    // and that number in the preprocessor's count.
    bool anchored = false;
    int32_t anchorIndex = 0;
    int64_t anchorNumber = 0;
    // The line of the #include being followed out of it.
    int32_t includeLine = 0;
};

} // namespace

struct IncludeCache::Files {
    std::deque<KnownFile> known;
    std::unordered_map<std::string, const KnownFile*> byKey;
    // Paths already looked at, and the file each leads to (its key and
    // whether the path itself is a link), so a file included again costs
    // no system call.
    struct Looked {
        std::string key;
        struct stat status;
        bool link;
    };
    std::unordered_map<std::string, Looked> paths;
    // The canonical path of each folder looked at.
    std::unordered_map<std::string, std::string> folders;
};

IncludeCache::IncludeCache() : state(std::make_unique<Files>()) {}
IncludeCache::~IncludeCache() = default;

namespace {

// The file `path` leads to, looked at once for the cache; null when there
// is none.
const IncludeCache::Files::Looked* lookAtFile(IncludeCache::Files& files, const std::string& path)
{
    const auto known = files.paths.find(path);
    if (known != files.paths.end())
        return &known->second;
    // lstat first: for a path that is no link it is the stat too.
    IncludeCache::Files::Looked looked{};
    if (::lstat(path.c_str(), &looked.status) != 0)
        return nullptr;
    looked.link = S_ISLNK(looked.status.st_mode);
    if (looked.link && ::stat(path.c_str(), &looked.status) != 0)
        return nullptr;
    looked.key = fileKey(looked.status);
    return &files.paths.emplace(path, std::move(looked)).first->second;
}

// The canonical path of a file (canonicalFile), from what the cache has
// looked at already.
std::string canonicalFilePath(IncludeCache::Files& files, const std::string& path)
{
    const IncludeCache::Files::Looked* looked = lookAtFile(files, path);
    return looked == nullptr ? canonical(path) : canonicalFile(path, looked->link, &files.folders);
}

} // namespace

namespace {

class Expander {
public:
    Expander(const SourceFile& top, const BuildOptions& opts, std::optional<CompositeStage> s, IncludeCache* cache)
        : file(top), options(opts), stage(s), files(cache != nullptr ? &cache->files() : &ownFiles)
    {
    }

    ExpandedSource run(std::string_view text);

private:
    // `scanned`, when not null, holds the text's lines already read.
    void expandFile(std::string_view text, OpenFile& self, bool isTop, const FileText* scanned = nullptr);
    // True when the included file's text was pasted in; false when it adds
    // nothing (read once, guarded, or an error).
    bool handleInclude(OpenFile& self, std::string_view directive);
    const KnownFile* find(const OpenFile& self, const std::string& name, bool bracketed, std::string& why);
    // `key` tells files apart (fileKey, or a named source's identity);
    // `status` is the file's, for one on disk.
    const KnownFile* load(const std::string& path, const std::string& key, bool inMemory,
                          const std::string* memoryText, const struct stat* status, std::string& why);
    // An override's text in place of the file at `path` (`looked` what is
    // there, null for nothing); null when it has none.
    struct Override {
        const NamedSource* source = nullptr;
        std::string key;
        std::string identity;
    };
    const Override* overrideFor(const std::string& path, const IncludeCache::Files::Looked* looked);
    // The canonical path of a file that need not exist: its folder's, and
    // its name; absolute.
    std::string canonicalNew(const std::string& path);
    std::vector<IncludeStep> chainOf(const OpenFile& self) const;
    // The canonical path of a file looked at (canonicalFile).
    std::string canonicalPath(const std::string& path);
    // The file `path` leads to, looked at once; null when there is none.
    const IncludeCache::Files::Looked* lookAt(const std::string& path);
    void error(const OpenFile& self, int32_t line, std::string text);
    void addText(const OpenFile& self, std::string_view fileText, const LogicalLine& line, int32_t physicalCount,
                 std::string_view directive);
    void addBlank(const OpenFile& self, int32_t physicalCount);
    void addResume(const OpenFile& self);
    void applyDefines();

    const SourceFile& file;
    const BuildOptions& options;
    std::optional<CompositeStage> stage;

    IncludeCache::Files ownFiles;
    IncludeCache::Files* files;
    std::unordered_set<std::string> onceFiles;
    // The overrides by the key of the file they replace, and those of files
    // not on disk by canonical path (their names, to skip the rest fast).
    bool overridesIndexed = false;
    std::unordered_map<std::string, Override> overrideByKey;
    std::unordered_map<std::string, const Override*> newByPath;
    std::unordered_set<std::string> newNames;
    std::vector<OpenFile*> open;
    std::vector<Occurrence> occurrences;
    std::vector<Segment> segments;
    // The kept directives the line table needs; `factsExact` false when a
    // piece's end joins it to what follows in ways its own file did not
    // show (the table then reads the whole text).
    std::vector<DirectiveFact> facts;
    bool factsExact = true;
    std::vector<IncludedFile> includes;
    std::vector<std::string> missing;
    std::vector<Diagnostic> diagnostics;
    detail::Conditions conditions;

    detail::VersionDirective version;
    bool sawVersion = false;
    // Where the defines go: the segment index after the top's #version and
    // #extension lines, and the top's line numbering there.
    std::size_t definesAt = 0;
    int32_t definesFileLine = 1;
    int32_t definesIndex = 0;
    bool headerOpen = true;
    // No text is joined onto the segment before this index (the defines go
    // there).
    std::size_t mergeBarrier = std::numeric_limits<std::size_t>::max();
    int64_t highestUserLine = 0;
};

std::vector<IncludeStep> Expander::chainOf(const OpenFile& self) const
{
    // Innermost first: the file that included `self`, and so on out.
    std::vector<IncludeStep> chain;
    chain.reserve(open.size());
    for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k] == &self) {
            for (std::size_t j = k; j-- > 0;)
                chain.push_back({open[j]->path, open[j]->includeLine});
            break;
        }
    }
    return chain;
}

void Expander::error(const OpenFile& self, int32_t line, std::string text)
{
    Diagnostic d;
    d.file = self.path;
    d.line = line;
    d.column = line > 0 ? 1 : 0;
    d.stage = stage;
    d.text = std::move(text);
    d.includedFrom = chainOf(self);
    diagnostics.push_back(std::move(d));
}

void Expander::addText(const OpenFile& self, std::string_view fileText, const LogicalLine& line, int32_t physicalCount,
                       std::string_view directive)
{
    // The bytes of the logical line with its line end; joined onto the
    // previous segment when that one ends where this begins.
    const std::size_t begin = line.begin;
    const std::size_t end = line.next;
    Segment* into = nullptr;
    int32_t offset = 0;
    if (!segments.empty() && segments.size() != mergeBarrier) {
        Segment& last = segments.back();
        if (last.kind == Segment::text && last.occurrence == self.occurrence &&
            last.bytes.data() + last.bytes.size() == fileText.data() + begin) {
            last.bytes = std::string_view(last.bytes.data(), last.bytes.size() + (end - begin));
            offset = last.count;
            last.count += physicalCount;
            into = &last;
        }
    }
    if (into == nullptr) {
        Segment s;
        s.kind = Segment::text;
        s.occurrence = self.occurrence;
        s.bytes = fileText.substr(begin, end - begin);
        s.count = physicalCount;
        s.fileLine = self.fileLine;
        s.physicalIndex = self.physicalIndex;
        s.factsBegin = s.factsEnd = static_cast<uint32_t>(facts.size());
        segments.push_back(s);
        into = &segments.back();
    }
    if (!line.directive)
        return;
    // What the line table's own reading would make of it (SourceLines::scan).
    DirectiveFact fact;
    fact.offset = offset;
    fact.count = physicalCount;
    detail::VersionDirective v;
    if (detail::readVersion(directive, v)) {
        fact.kind = DirectiveFact::version;
        fact.number = v.number;
        fact.nextLineIsN = v.nextLineIsN();
    } else if (detail::readLineDirective(directive, fact.number)) {
        fact.kind = DirectiveFact::line;
    } else if (directive == "#") {
        fact.kind = DirectiveFact::null;
    } else {
        return;
    }
    facts.push_back(fact);
    into->factsEnd = static_cast<uint32_t>(facts.size());
}

void Expander::addBlank(const OpenFile& self, int32_t physicalCount)
{
    Segment s;
    s.kind = Segment::blankLines;
    s.occurrence = self.occurrence;
    s.count = physicalCount;
    s.fileLine = self.fileLine;
    s.physicalIndex = self.physicalIndex;
    segments.push_back(s);
}

// A "#line" that gives the file's next line (self's current one) its number
// back, after an included file or the defines.
void Expander::addResume(const OpenFile& self)
{
    Segment s;
    s.kind = Segment::lineDirective;
    s.occurrence = self.occurrence;
    s.fileLine = self.fileLine;
    s.physicalIndex = self.physicalIndex;
    if (self.anchored) {
        s.absolute = true;
        s.number = self.anchorNumber + (self.physicalIndex - self.anchorIndex);
    }
    segments.push_back(s);
}

const IncludeCache::Files::Looked* Expander::lookAt(const std::string& path)
{
    return lookAtFile(*files, path);
}

std::string Expander::canonicalPath(const std::string& path)
{
    return canonicalFilePath(*files, path);
}

std::string Expander::canonicalNew(const std::string& path)
{
    std::string out = canonicalFile(path, false, &files->folders);
    if (!out.empty() && out.front() == '/')
        return out;
    // No folder to resolve: taken from the working directory as it is.
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr)
        return out;
    return joined(std::string(here) + "/", out);
}

const Expander::Override* Expander::overrideFor(const std::string& path, const IncludeCache::Files::Looked* looked)
{
    if (!overridesIndexed) {
        overridesIndexed = true;
        for (const NamedSource& o : options.overrides) {
            const std::string name = withoutDotSteps(o.name);
            Override entry;
            entry.source = &o;
            if (const IncludeCache::Files::Looked* there = lookAt(name)) {
                entry.key = there->key;
                entry.identity = canonicalPath(name);
            } else {
                entry.identity = canonicalNew(name);
                entry.key = "new:" + entry.identity;
                const std::size_t slash = name.rfind('/');
                newNames.insert(slash == std::string::npos ? name : name.substr(slash + 1));
            }
            // The last of one file's overrides wins.
            overrideByKey[entry.key] = std::move(entry);
        }
        for (const auto& [key, entry] : overrideByKey)
            if (key.rfind("new:", 0) == 0)
                newByPath[entry.identity] = &entry;
    }
    if (looked != nullptr) {
        const auto found = overrideByKey.find(looked->key);
        return found == overrideByKey.end() ? nullptr : &found->second;
    }
    if (newByPath.empty())
        return nullptr;
    const std::size_t slash = path.rfind('/');
    if (newNames.count(slash == std::string::npos ? path : path.substr(slash + 1)) == 0)
        return nullptr;
    const auto found = newByPath.find(canonicalNew(path));
    return found == newByPath.end() ? nullptr : found->second;
}

const KnownFile* Expander::load(const std::string& path, const std::string& key, bool inMemory,
                                const std::string* memoryText, const struct stat* status, std::string& why)
{
    const auto found = files->byKey.find(key);
    if (found != files->byKey.end())
        return found->second;
    KnownFile k;
    // An override is the file's text; the file is its own, by path.
    const Override* replaced = nullptr;
    if (!inMemory && memoryText != nullptr) {
        const auto o = overrideByKey.find(key);
        replaced = o != overrideByKey.end() ? &o->second : nullptr;
    }
    // The canonical path once for each file, for the caller's list.
    k.file = IncludedFile{path,
                          inMemory              ? key
                          : replaced != nullptr ? replaced->identity
                                                : canonicalPath(path),
                          inMemory, 0, 0};
    k.file.overridden = replaced != nullptr;
    k.key = key;
    if (inMemory || memoryText != nullptr) {
        auto own = std::make_shared<FileText>();
        own->bytes = *memoryText;
        own->hash = contentHash(own->bytes);
        k.shared = std::move(own);
    } else {
        // Looked at before it is opened: a FIFO or a device would block or
        // never end (readRegularFile refuses them too, on the file it opened).
        if (status == nullptr || !S_ISREG(status->st_mode)) {
            why = "not a regular file";
            return nullptr;
        }
        DiskFiles& disk = DiskFiles::process();
        k.shared = disk.find(key, *status);
        if (k.shared == nullptr) {
            struct timespec readAt {};
            ::clock_gettime(CLOCK_REALTIME, &readAt);
            auto read = std::make_shared<FileText>();
            if (!readRegularFile(path, static_cast<std::size_t>(status->st_size), read->bytes)) {
                why = "the file could not be read";
                return nullptr;
            }
            read->hash = contentHash(read->bytes);
            k.shared = read;
            if (disk.settled(*status, readAt, read->bytes.size())) {
                // Worked out before it is shared, so that what is shared
                // stays as it is.
                read->guard = detail::wholeFileGuard(read->bytes);
                read->scan();
                disk.keep(key, *status, std::move(read));
            }
        }
    }
    k.file.contentHash = k.shared->hash;
    k.file.size = static_cast<int64_t>(k.shared->bytes.size());
    files->known.push_back(std::move(k));
    files->byKey.emplace(key, &files->known.back());
    return &files->known.back();
}

const KnownFile* Expander::find(const OpenFile& self, const std::string& name, bool bracketed, std::string& why)
{
    // Relative to the including file (on disk, or among the named sources
    // when it is one), then the include paths, then the named sources.
    auto memory = [&](const std::string& wanted) -> const NamedSource* {
        const std::string w = withoutDotSteps(wanted);
        for (const NamedSource& s : options.sources)
            if (withoutDotSteps(s.name) == w)
                return &s;
        return nullptr;
    };
    auto onDisk = [&](const std::string& path, std::string& problem) -> const KnownFile* {
        const IncludeCache::Files::Looked* looked = lookAt(path);
        if (!options.overrides.empty()) {
            if (const Override* o = overrideFor(path, looked))
                return load(path, o->key, false, &o->source->text, nullptr, problem);
        }
        if (looked == nullptr)
            return nullptr;
        return load(path, looked->key, false, nullptr, &looked->status, problem);
    };
    std::vector<std::string> searched;
    searched.reserve(options.includePaths.size() + 1);
    const bool selfInMemory = self.known != nullptr ? self.known->file.inMemory : !file.onDisk;
    const bool absolute = !name.empty() && name.front() == '/';
    if (!bracketed || absolute) {
        const std::string candidate = joined(absolute ? std::string() : folderOf(self.path), name);
        if (selfInMemory && !absolute) {
            if (const NamedSource* s = memory(candidate))
                return load(withoutDotSteps(s->name), memoryPrefix + withoutDotSteps(s->name), true, &s->text, nullptr,
                            why);
        } else {
            searched.push_back(candidate);
            if (const KnownFile* k = onDisk(candidate, why))
                return k;
            if (!why.empty())
                return nullptr;
        }
    }
    if (!absolute) {
        for (const std::string& folder : options.includePaths) {
            const std::string candidate = joined(folder, name);
            searched.push_back(candidate);
            if (const KnownFile* k = onDisk(candidate, why))
                return k;
            if (!why.empty())
                return nullptr;
        }
        if (const NamedSource* s = memory(name))
            return load(withoutDotSteps(s->name), memoryPrefix + withoutDotSteps(s->name), true, &s->text, nullptr,
                        why);
    }
    why = "cannot find \"" + name + "\" (searched: ";
    for (const std::string& s : searched) {
        why += s + ", ";
        if (std::find(missing.begin(), missing.end(), s) == missing.end())
            missing.push_back(s);
    }
    why += options.sources.empty() ? "no named sources)" : "the named sources)";
    return nullptr;
}

bool Expander::handleInclude(OpenFile& self, std::string_view directive)
{
    DirectiveWords w{directive, 1};
    w.word("include");
    const std::string_view rest = w.rest();
    char close = 0;
    if (!rest.empty() && rest.front() == '"')
        close = '"';
    else if (!rest.empty() && rest.front() == '<')
        close = '>';
    const std::size_t end = close != 0 ? rest.find(close, 1) : std::string_view::npos;
    if (end == std::string_view::npos || end == 1 || rest.find_first_not_of(' ', end + 1) != std::string_view::npos) {
        error(self, self.fileLine, "#include expects \"path\" or <path>");
        return false;
    }
    const std::string name(rest.substr(1, end - 1));

    std::string why;
    const KnownFile* k = find(self, name, close == '>', why);
    if (k == nullptr) {
        error(self, self.fileLine, why.rfind("cannot find", 0) == 0 ? why : "cannot read \"" + name + "\": " + why);
        return false;
    }
    bool listed = false;
    for (const IncludedFile& f : includes)
        listed = listed || f.identity == k->file.identity;
    if (!listed)
        includes.push_back(k->file);

    // A file read once, or one read before whose guard is now defined, adds
    // nothing (the driver would skip it whole; a file read the first time
    // is followed line by line, its guard and all).
    if (onceFiles.count(k->key) != 0)
        return false;
    bool reading = false;
    for (const OpenFile* o : open)
        reading = reading || o->identity == k->key;
    if ((listed || reading) && !k->guardMacro().empty() && conditions.isDefined(k->guardMacro()))
        return false;
    for (const OpenFile* o : open) {
        if (o->identity == k->key) {
            std::string chain;
            for (const OpenFile* p : open) {
                chain += p == open.front() ? "" : " -> ";
                chain += p->path + ":" + std::to_string(p == &self ? self.fileLine : p->includeLine);
            }
            error(self, self.fileLine, "#include cycle: " + chain + " -> " + k->file.path);
            return false;
        }
    }
    if (static_cast<int>(open.size()) >= maxIncludeDepth) {
        error(self, self.fileLine, "#include nested more than " + std::to_string(maxIncludeDepth) + " files deep");
        return false;
    }

    OpenFile child;
    child.known = k;
    child.identity = k->key;
    child.path = k->file.path;
    child.occurrence = static_cast<int32_t>(occurrences.size());
    self.includeLine = self.fileLine;
    Occurrence occurrence;
    occurrence.origin.file = k->file.path;
    open.push_back(&child);
    occurrence.origin.includedFrom = chainOf(child);
    occurrences.push_back(std::move(occurrence));

    addResume(child);
    expandFile(k->text(), child, false, k->shared->scanned ? k->shared.get() : nullptr);
    open.pop_back();
    return true;
}

void Expander::expandFile(std::string_view text, OpenFile& self, bool isTop, const FileText* scanned)
{
    // The physical lines of the logical line being read, and their line
    // feeds (a lone carriage return keeps the file line).
    int32_t lineFeeds = 0;
    const std::size_t depth = conditions.depth();
    auto onLine = [&](const LogicalLine& line, std::string_view directive) {
        const int32_t physicalCount = line.physicalCount;
        const int32_t feeds = lineFeeds;
        lineFeeds = 0;
        // What follows a logical line: its own lines move the file on.
        auto advance = [&] {
            self.fileLine += feeds;
            self.physicalIndex += physicalCount;
        };
        // The empty line after a final line end is no line.
        if (line.begin == line.next)
            return;
        if (isTop && headerOpen && !line.directive && line.hasCode)
            headerOpen = false;
        auto keepText = [&] {
            addText(self, text, line, physicalCount, directive);
            if (!isTop && line.next == line.end) {
                // The line feed added after a last line that has none
                // ends a join or a comment of it only in the text.
                const std::string_view last = text.substr(line.begin, line.next - line.begin);
                if (last.find('\\') != std::string_view::npos || last.find("/*") != std::string_view::npos)
                    factsExact = false;
                Segment end;
                end.kind = Segment::terminator;
                end.occurrence = self.occurrence;
                segments.push_back(end);
            }
        };

        if (!line.directive) {
            keepText();
            advance();
            return;
        }
        DirectiveWords w{directive, 1};
        std::string_view name;
        w.name(name);

        // Conditions are followed first: they decide whether the rest
        // is read at all.
        if (name == "if" || name == "ifdef" || name == "ifndef" || name == "elif" || name == "else" ||
            name == "endif") {
            conditions.directive(name, w.rest());
            keepText();
            advance();
            return;
        }
        if (name == "line") {
            uint32_t number = 0;
            if (detail::readLineDirective(directive, number)) {
                if (self.anchored)
                    highestUserLine = std::max<int64_t>(
                        highestUserLine, self.anchorNumber + (self.physicalIndex - self.anchorIndex) + 1);
                self.anchored = true;
                self.anchorIndex = self.physicalIndex + 1;
                self.anchorNumber = number;
            }
            keepText();
            advance();
            return;
        }
        if (!conditions.active()) {
            keepText();
            advance();
            return;
        }
        if (name == "version") {
            detail::VersionDirective v;
            if (isTop && !sawVersion && detail::readVersion(directive, v)) {
                sawVersion = true;
                version = v;
                conditions.setVersion(v);
                keepText();
                advance();
                definesAt = segments.size();
                mergeBarrier = definesAt;
                definesFileLine = self.fileLine;
                definesIndex = self.physicalIndex;
                return;
            }
            if (!isTop && detail::readVersion(directive, v)) {
                if (!detail::sameVersion(v, version, sawVersion)) {
                    error(self, self.fileLine,
                          "#version " + detail::versionText(v) + " in an included file does not match " +
                              (sawVersion ? "the #version " + detail::versionText(version) + " of " + file.name
                                          : file.name + ", which has no #version"));
                }
                addBlank(self, physicalCount);
                advance();
                return;
            }
        }
        if (isTop && headerOpen) {
            if (name == "extension") {
                keepText();
                advance();
                definesAt = segments.size();
                mergeBarrier = definesAt;
                definesFileLine = self.fileLine;
                definesIndex = self.physicalIndex;
                return;
            }
            headerOpen = false;
        }
        if (name == "define" || name == "undef") {
            conditions.defineDirective(name, w.rest());
        } else if (name == "pragma") {
            if (w.word("once") && w.atEnd()) {
                // The expansion keeps it; the driver has no use for it.
                onceFiles.insert(self.identity);
                addBlank(self, physicalCount);
                advance();
                return;
            }
        } else if (name == "include") {
            // An include that adds nothing leaves blank lines, which need
            // no renumbering.
            if (!handleInclude(self, directive)) {
                addBlank(self, physicalCount);
                advance();
                return;
            }
            advance();
            addResume(self);
            return;
        }
        keepText();
        advance();
    };
    if (scanned != nullptr) {
        const std::string_view directives = scanned->directives;
        for (const FileText::Line& l : scanned->lines) {
            lineFeeds = l.lineFeeds;
            onLine(l.line, directives.substr(l.directiveBegin, l.directiveSize));
        }
    } else {
        detail::readLines(
            text,
            [&](int32_t, std::size_t, detail::LineEnd end) { lineFeeds += end == detail::LineEnd::lineFeed ? 1 : 0; },
            onLine);
    }
    if (self.anchored)
        highestUserLine =
            std::max<int64_t>(highestUserLine, self.anchorNumber + (self.physicalIndex - self.anchorIndex) + 1);
    // Conditions left open by an included file close with it (the driver
    // would complain; the expansion keeps its own state sane).
    conditions.truncate(depth);
    occurrences[static_cast<std::size_t>(self.occurrence)].lines = self.physicalIndex + 1;
}

ExpandedSource Expander::run(std::string_view text)
{
    ExpandedSource result;
    result.input = text;
    result.source.fileName = file.name;

    // The build's defines first: a bad one is an error of the command line.
    std::vector<std::pair<std::string, std::string>> defines;
    for (const std::string& d : options.defines) {
        std::string why;
        if (!validDefine(d, &why)) {
            Diagnostic bad;
            bad.file = commandLineName;
            bad.stage = stage;
            bad.text = why;
            diagnostics.push_back(std::move(bad));
            continue;
        }
        // The driver refuses a macro defined twice: the last value wins.
        const std::size_t eq = d.find('=');
        std::string name = d.substr(0, eq);
        std::string value = eq == std::string::npos ? std::string("1") : d.substr(eq + 1);
        conditions.define(name, value);
        bool replaced = false;
        for (auto& earlier : defines) {
            if (earlier.first == name) {
                earlier.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            defines.emplace_back(std::move(name), std::move(value));
    }

    // Room for the pieces of a typical tree at once, not by doublings.
    segments.reserve(64);
    occurrences.reserve(8);
    open.reserve(8);
    Occurrence top;
    occurrences.push_back(top);
    OpenFile self;
    const IncludeCache::Files::Looked* built = file.onDisk ? lookAt(file.name) : nullptr;
    self.identity = !file.onDisk ? memoryPrefix + file.name : built != nullptr ? built->key : file.name;
    // A built file not on disk (an editor's new buffer) is known to the
    // overrides by its canonical path, as an #include of it would be.
    if (file.onDisk && built == nullptr && !options.overrides.empty())
        self.identity = "new:" + canonicalNew(file.name);
    self.path = file.name;
    self.fileLine = file.firstLine;
    open.push_back(&self);
    // The guard of the built file is its own business.
    expandFile(text, self, true);
    open.pop_back();
    const int32_t topLines = occurrences.front().lines;

    // The defines' own lines, numbered like an included file.
    const auto definesOccurrence = static_cast<int32_t>(occurrences.size());
    if (!defines.empty()) {
        Occurrence o;
        o.origin.file = commandLineName;
        o.lines = static_cast<int32_t>(defines.size()) + 1;
        occurrences.push_back(o);
        std::vector<Segment> block;
        Segment start;
        start.kind = Segment::lineDirective;
        start.occurrence = definesOccurrence;
        block.push_back(start);
        for (std::size_t i = 0; i < defines.size(); ++i) {
            Segment def;
            def.kind = Segment::define;
            def.occurrence = definesOccurrence;
            def.count = 1;
            def.fileLine = static_cast<int32_t>(i) + 1;
            def.physicalIndex = static_cast<int32_t>(i);
            def.number = static_cast<int64_t>(i);
            block.push_back(def);
        }
        Segment resume;
        resume.kind = Segment::lineDirective;
        resume.occurrence = 0;
        resume.fileLine = definesFileLine;
        resume.physicalIndex = definesIndex;
        block.push_back(resume);
        segments.insert(segments.begin() + static_cast<std::ptrdiff_t>(definesAt), block.begin(), block.end());
    }

    result.includes = std::move(includes);
    result.missing = std::move(missing);
    result.diagnostics = std::move(diagnostics);
    if (defines.empty() && occurrences.size() == 1) {
        // Nothing was pasted in: the text goes on as it is.
        result.source.lines = SourceLines(text, file.firstLine);
        return result;
    }

    // Numbers for every piece that is not the built file's: above all the
    // built file's lines and every user's #line, two apart.
    const int32_t shift = version.nextLineIsN() ? 0 : 1;
    int64_t next = std::max<int64_t>(topLines, highestUserLine + shift) + 2;
    // "#line 0" would give the preprocessor's messages line 0, which is no
    // line: defines before the first line of a text without a #version
    // (whose old rule wants N - 1) number the built file from 2 instead.
    occurrences.front().base = !defines.empty() && definesAt == 0 && shift == 1 ? 2 : 1;
    for (std::size_t k = 1; k < occurrences.size(); ++k) {
        occurrences[k].base = next;
        next += occurrences[k].lines + 2;
    }

    std::vector<SourceOrigin> origins;
    origins.reserve(occurrences.size());
    for (Occurrence& o : occurrences)
        origins.push_back(std::move(o.origin));
    std::vector<SourceLines::Piece> pieces;
    pieces.reserve(segments.size() + 1);
    std::string& out = result.owned;
    std::size_t size = 0;
    for (const Segment& s : segments)
        size += s.kind == Segment::text ? s.bytes.size() + 1 : s.kind == Segment::blankLines ? s.count : 24;
    for (const auto& d : defines)
        size += d.first.size() + d.second.size() + 10;
    out.reserve(size);
    // The line table's directives, gathered while the text is written (the
    // defines' lines are not among the facts: with defines it reads).
    const bool gather = factsExact && defines.empty();
    detail::SourceLinesParts parts;
    bool partsVersion = false;
    int32_t physical = 1;
    for (const Segment& s : segments) {
        auto piece = [&](int32_t fileLine) {
            if (!pieces.empty() && pieces.back().physical == physical)
                pieces.back() = {physical, s.occurrence, fileLine};
            else
                pieces.push_back({physical, s.occurrence, fileLine});
        };
        switch (s.kind) {
        case Segment::text:
            piece(s.fileLine);
            out.append(s.bytes.data(), s.bytes.size());
            if (gather) {
                for (uint32_t k = s.factsBegin; k < s.factsEnd; ++k) {
                    const DirectiveFact& f = facts[k];
                    const int32_t at = physical + f.offset;
                    if (!partsVersion && f.kind == DirectiveFact::version) {
                        partsVersion = true;
                        parts.glslVersion =
                            static_cast<int32_t>(std::min<uint32_t>(f.number, std::numeric_limits<int32_t>::max()));
                        parts.preprocessorShift = f.nextLineIsN ? 0 : 1;
                    } else if (f.kind == DirectiveFact::line) {
                        parts.lineDirectives.emplace_back(at + 1, f.number);
                    } else if (f.kind == DirectiveFact::null) {
                        parts.afterNullDirective.push_back(at + f.count);
                    }
                }
            }
            physical += s.count;
            break;
        case Segment::define: {
            piece(s.fileLine);
            const auto& d = defines[static_cast<std::size_t>(s.number)];
            out += "#define " + d.first + (d.second.empty() ? "" : " " + d.second) + "\n";
            ++physical;
            break;
        }
        case Segment::terminator:
            out += '\n';
            break;
        case Segment::blankLines:
            piece(s.fileLine);
            out.append(static_cast<std::size_t>(s.count), '\n');
            physical += s.count;
            break;
        case Segment::lineDirective: {
            // Numbers the line after it; in the compiler's count the
            // directive itself is N under the old versions.
            const int64_t compilerNumber =
                s.absolute ? s.number + shift
                           : occurrences[static_cast<std::size_t>(s.occurrence)].base + s.physicalIndex;
            const int64_t n = std::max<int64_t>(0, compilerNumber - shift) % (int64_t{1} << 32);
            piece(s.fileLine);
            out += "#line ";
            out += std::to_string(n);
            out += '\n';
            if (gather)
                parts.lineDirectives.emplace_back(physical + 1, n);
            ++physical;
            break;
        }
        }
    }
    result.copied = true;
    if (gather) {
#ifndef NDEBUG
        const std::vector<SourceOrigin> originsRead = origins;
        const std::vector<SourceLines::Piece> piecesRead = pieces;
#endif
        if (std::optional<SourceLines> lines = detail::SourceLinesParts::make(out, origins, pieces, parts)) {
            // The reading stays the rule: builds with assertions hold the
            // gathered table against it.
            assert(detail::SourceLinesParts::same(*lines, SourceLines(out, originsRead, piecesRead)));
            result.source.lines = std::move(*lines);
            return result;
        }
    }
    result.source.lines = SourceLines(out, std::move(origins), std::move(pieces));
    return result;
}

} // namespace

void setSettledFileAge(std::chrono::nanoseconds age)
{
    DiskFiles& disk = DiskFiles::process();
    disk.settledAge.store(age.count(), std::memory_order_relaxed);
    disk.forget();
}

bool ExpandedSource::ok() const
{
    for (const Diagnostic& d : diagnostics)
        if (d.severity == Severity::error)
            return false;
    return true;
}

ExpandedSource expandSource(std::string_view text, const SourceFile& file, const BuildOptions& options,
                            std::optional<CompositeStage> stage, IncludeCache* cache)
{
    try {
        if (options.defines.empty() && text.find("include") == std::string_view::npos) {
            ExpandedSource plain;
            plain.input = text;
            plain.source.fileName = file.name;
            plain.source.lines = SourceLines(text, file.firstLine);
            return plain;
        }
        return Expander(file, options, stage, cache).run(text);
    } catch (const std::bad_alloc&) {
        ExpandedSource failed;
        failed.source.fileName = file.name;
        Diagnostic d;
        d.file = file.name;
        d.stage = stage;
        d.text = "not enough memory to read the source and its line table";
        failed.diagnostics.push_back(std::move(d));
        return failed;
    }
}

uint64_t contentHash(std::string_view bytes)
{
    // The standard library's hash reads words, not bytes; the value only
    // ever meets values of the same process.
    return static_cast<uint64_t>(std::hash<std::string_view>{}(bytes));
}

std::vector<IncludedFile> includeClosure(const std::string& built, std::string_view builtText,
                                         const std::vector<const ExpandedSource*>& sources, IncludeCache* cache)
{
    // Reserved for every file at once, so the views of identities in `seen`
    // stay where they are.
    std::size_t most = built.empty() ? 0 : 1;
    for (const ExpandedSource* s : sources)
        most += s != nullptr ? s->includes.size() : 0;
    std::vector<IncludedFile> closure;
    closure.reserve(most);
    // A few files are told apart fastest by a look along the list; a long
    // closure by a set.
    constexpr std::size_t fewFiles = 16;
    std::unordered_set<std::string_view> seen;
    auto firstTime = [&](const std::string& identity) {
        if (most <= fewFiles) {
            for (const IncludedFile& f : closure)
                if (f.identity == identity)
                    return false;
            return true;
        }
        return seen.insert(identity).second;
    };
    if (!built.empty()) {
        // The expansion has looked at the built file and its folder already
        // when it shared the cache: no system call a second time.
        closure.push_back({built, cache != nullptr ? canonicalFilePath(cache->files(), built) : canonicalFile(built),
                           false, contentHash(builtText), static_cast<int64_t>(builtText.size())});
        if (most > fewFiles)
            seen.insert(closure.back().identity);
    }
    for (const ExpandedSource* s : sources) {
        if (s == nullptr)
            continue;
        for (const IncludedFile& f : s->includes)
            if (firstTime(f.identity))
                closure.push_back(f);
    }
    return closure;
}

} // namespace verglas
