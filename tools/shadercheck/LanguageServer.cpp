#include "LanguageServer.h"

#include <verglas/context/HeadlessContext.h>
#include <verglas/util/DataBuffer.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace verglas;
using json = nlohmann::json;

namespace shadercheck {

namespace {

// The protocol's error codes.
constexpr int parseError = -32700;
constexpr int invalidRequest = -32600;
constexpr int methodNotFound = -32601;
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;
constexpr int serverNotInitialized = -32002;

// A message body larger than this is refused.
constexpr std::size_t maxMessageSize = std::size_t{256} << 20;

// Messages framed by headers on a file descriptor, read through a buffer of
// its own, so the server can tell whether more input is already waiting.
class Reader {
public:
    explicit Reader(int input) : fd(input) {}

    enum class Result { message, malformed, end };

    // The next message's body; malformed for a header block without a
    // usable Content-Length (the bytes are skipped).
    Result next(std::string& body)
    {
        std::size_t length = 0;
        bool haveLength = false;
        bool tooLarge = false;
        bool anyHeader = false;
        for (;;) {
            std::string line;
            if (!readLine(line))
                return Result::end;
            if (line.empty()) {
                if (!anyHeader)
                    continue; // blank lines between messages
                break;
            }
            anyHeader = true;
            // A header anywhere in the line: after a body shorter than its
            // Content-Length said, the rest of it runs into the next header.
            const std::size_t at = findHeader(line);
            if (at == std::string::npos)
                continue;
            haveLength = false;
            std::size_t i = at + 15;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            std::size_t value = 0;
            const std::size_t digits = i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9' && value <= maxMessageSize) {
                value = value * 10 + static_cast<std::size_t>(line[i] - '0');
                ++i;
            }
            if (i == digits)
                continue;
            haveLength = true;
            tooLarge = value > maxMessageSize;
            length = value;
        }
        if (!haveLength)
            return Result::malformed;
        // A length beyond any document is no length: what follows is read
        // as headers again until the next Content-Length, so a bogus header
        // costs one message, not the rest of the input.
        if (tooLarge)
            return Result::malformed;
        body.clear();
        while (body.size() < length) {
            if (start == buffer.size() && !fill())
                return Result::end;
            const std::size_t n = std::min(length - body.size(), buffer.size() - start);
            body.append(buffer, start, n);
            start += n;
        }
        return Result::message;
    }

    // More input is waiting, read or not.
    bool pending()
    {
        if (start < buffer.size())
            return true;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    static std::size_t findHeader(const std::string& line)
    {
        static const std::string name = "content-length:";
        if (line.size() < name.size())
            return std::string::npos;
        for (std::size_t i = 0; i + name.size() <= line.size(); ++i) {
            std::size_t k = 0;
            while (k < name.size()) {
                char c = line[i + k];
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                if (c != name[k])
                    break;
                ++k;
            }
            if (k == name.size())
                return i;
        }
        return std::string::npos;
    }

    // A line without its CR LF (or LF); false at the end of the input.
    bool readLine(std::string& line)
    {
        for (;;) {
            const std::size_t lf = buffer.find('\n', start);
            if (lf != std::string::npos) {
                line.assign(buffer, start, lf - start);
                start = lf + 1;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            // A header line that never ends is no header: it is dropped
            // rather than kept growing.
            if (buffer.size() - start > 65536) {
                start = buffer.size();
                line.clear();
            }
            if (!fill()) {
                if (start < buffer.size()) {
                    line.assign(buffer, start, std::string::npos);
                    start = buffer.size();
                    return false; // a last line without its end is no header
                }
                return false;
            }
        }
    }

    bool fill()
    {
        if (start > 0 && start == buffer.size()) {
            buffer.clear();
            start = 0;
        } else if (start > (std::size_t{1} << 20)) {
            buffer.erase(0, start);
            start = 0;
        }
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    int fd;
    std::string buffer;
    std::size_t start = 0;
};

class Writer {
public:
    explicit Writer(int output) : fd(output) {}

    // False once a write failed (the client has gone).
    bool send(const json& message)
    {
        if (broken)
            return false;
        const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
        const std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        std::size_t done = 0;
        while (done < frame.size()) {
            const ssize_t n = ::write(fd, frame.data() + done, frame.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                broken = true;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool isBroken() const { return broken; }

private:
    int fd;
    bool broken = false;
};

std::string percentDecoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The path of a file URI; the URI itself for any other scheme.
std::string pathOfUri(const std::string& uri)
{
    if (uri.compare(0, 7, "file://") != 0)
        return uri;
    std::string rest = uri.substr(7);
    const std::size_t slash = rest.find('/');
    rest = slash == std::string::npos ? std::string("/") : rest.substr(slash); // a host is ignored
    return percentDecoded(rest);
}

std::string uriOfPath(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string path = name;
    if (path.empty() || path.front() != '/') {
        char here[4096];
        if (::getcwd(here, sizeof here) != nullptr)
            path = std::string(here) + "/" + path;
    }
    std::string out = "file://";
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The UTF-16 length of the first `bytes` bytes of `line` (LSP positions
// count UTF-16 code units).
int utf16Units(std::string_view line, std::size_t bytes)
{
    int units = 0;
    bytes = std::min(bytes, line.size());
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c & 0xc0) == 0x80)
            continue; // a continuation byte
        units += c >= 0xf0 ? 2 : 1;
    }
    return units;
}

// The text's lines (without their line ends), for positions.
std::vector<std::string_view> linesOf(const std::string& text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t lf = text.find('\n', start);
        std::string_view line(text.data() + start, (lf == std::string::npos ? text.size() : lf) - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (lf == std::string::npos)
            break;
        start = lf + 1;
    }
    return lines;
}

// The range of a message at 1-based `line` and `column` of `lines`: the
// word at the column (one character when none), the whole line without a
// column, the first line without a line.
json rangeAt(const std::vector<std::string_view>& lines, int32_t line, int32_t column)
{
    auto position = [](std::size_t l, int c) { return json{{"line", l}, {"character", c}}; };
    if (line <= 0 || lines.empty())
        return json{{"start", position(0, 0)}, {"end", position(0, 0)}};
    const std::size_t l = std::min(static_cast<std::size_t>(line - 1), lines.size() - 1);
    const std::string_view text = lines[l];
    if (column <= 0)
        return json{{"start", position(l, 0)}, {"end", position(l, utf16Units(text, text.size()))}};
    const std::size_t from = std::min(static_cast<std::size_t>(column - 1), text.size());
    std::size_t to = from;
    auto word = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    while (to < text.size() && word(text[to]))
        ++to;
    // Not at a word (a header's "--", an operator): the run up to a blank.
    if (to == from && to < text.size() && text[to] != ' ' && text[to] != '\t') {
        std::size_t end = from;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        to = end;
    }
    if (to == from && to < text.size())
        ++to;
    return json{{"start", position(l, utf16Units(text, from))}, {"end", position(l, utf16Units(text, to))}};
}

// A place in a file the server does not hold: the character at the
// 1-based line and column (the line's start without a column).
json pointAt(int32_t line, int32_t column)
{
    const int l = std::max(0, line - 1);
    const int c = std::max(0, column - 1);
    return json{{"start", {{"line", l}, {"character", c}}}, {"end", {{"line", l}, {"character", c + 1}}}};
}

int lspSeverity(Severity severity)
{
    switch (severity) {
    case Severity::error:
        return 1;
    case Severity::warning:
        return 2;
    case Severity::note:
        break;
    }
    return 3;
}

struct Settings {
    std::vector<std::string> includePaths;
    std::vector<std::string> defines;
    std::map<std::string, ShaderFileKind> stages; // by extension, lower case with its dot
};

// Reads the settings object `j` into `settings`; what has the wrong shape
// is left out.
void readSettings(const json& j, const std::string& root, Settings& settings)
{
    if (!j.is_object())
        return;
    auto strings = [&](const char* key, std::vector<std::string>& out, bool paths) {
        const auto it = j.find(key);
        if (it == j.end() || !it->is_array())
            return;
        for (const json& v : *it) {
            if (!v.is_string())
                continue;
            std::string s = v.get<std::string>();
            if (paths && !s.empty() && s.front() != '/' && !root.empty())
                s = root + "/" + s;
            out.push_back(s);
        }
    };
    strings("includePaths", settings.includePaths, true);
    strings("defines", settings.defines, false);
    const auto stages = j.find("stages");
    if (stages != j.end() && stages->is_object()) {
        for (auto it = stages->begin(); it != stages->end(); ++it) {
            if (!it.value().is_string())
                continue;
            std::string extension = it.key();
            for (char& c : extension)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (extension.empty())
                continue;
            if (extension.front() != '.')
                extension.insert(extension.begin(), '.');
            const std::string value = it.value().get<std::string>();
            ShaderFileKind kind;
            if (value == "composite") {
                kind.kind = ShaderFileKind::Kind::composite;
            } else if (const std::optional<ShaderStage> stage = stageForName(value)) {
                kind.kind = ShaderFileKind::Kind::stage;
                kind.stage = *stage;
            } else {
                continue;
            }
            settings.stages[extension] = kind;
        }
    }
}

struct Document {
    std::string text;
    json version;
    // What its last check read (identityOf each), and whether an include
    // was not found: what other documents' edits can change for it.
    std::set<std::string> reads;
    bool missedAnInclude = false;
    // Which file it is (identityOf its path), worked out once.
    std::string identity;
    // The messages of its last check of its own, for the files it includes.
    std::vector<Diagnostic> lastDiagnostics;
    // Last published from the checks of the documents that include it,
    // not from one of its own.
    bool throughIncluders = false;
};

// Which file a path names, so that paths spelt differently compare: its
// canonical path, or its folder's and its name for a file not on disk (an
// unsaved new buffer); relative ones from the working directory.
std::string identityOf(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return out;
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return (out == "/" ? out : out + "/") + name;
    }
    return path;
}

class Server {
public:
    Server(const ShaderCheckOptions& commandLine, int input, int output, bool makeContext)
        : base(commandLine), in(input), out(output), withContext(makeContext)
    {
    }

    int run()
    {
        // A client that goes away must not kill the server mid-write; the
        // failed write ends it instead.
        std::signal(SIGPIPE, SIG_IGN);
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        if (withContext)
            context.emplace(HeadlessContextOptions{});
        else
            context.emplace();
        int sinceCheck = 0;
        for (;;) {
            std::string body;
            const Reader::Result r = in.next(body);
            if (r == Reader::Result::end)
                break;
            if (r == Reader::Result::malformed)
                sendError(json(), parseError, "a message without a usable Content-Length header");
            else
                handle(body);
            if (exitStatus >= 0 || out.isBroken())
                break;
            // Changes that came together are checked once, at their last
            // text; a client that never pauses still sees a check every few
            // dozen messages.
            if (!in.pending() || ++sinceCheck >= 50) {
                checkChanged();
                sinceCheck = 0;
            }
            if (out.isBroken())
                break;
        }
        if (exitStatus >= 0)
            return exitStatus;
        return shutdownRequested && !out.isBroken() ? 0 : 1;
    }

private:
    void sendError(const json& id, int code, const std::string& message)
    {
        out.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
    }

    void sendResult(const json& id, const json& result)
    {
        out.send(json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
    }

    void notify(const std::string& method, const json& params)
    {
        out.send(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }

    void handle(const std::string& body)
    {
        json message;
        try {
            message = json::parse(body);
        } catch (const json::exception&) {
            sendError(json(), parseError, "the message is not JSON");
            return;
        }
        // A batch is not part of the protocol the editors speak.
        const bool validId = message.is_object() && message.contains("id") &&
                             (message["id"].is_number_integer() || message["id"].is_string());
        const json id = validId ? message["id"] : json();
        if (!message.is_object() || !message.contains("method") || !message["method"].is_string() ||
            (message.contains("id") && !validId) || message.value("jsonrpc", json()) != "2.0") {
            // A response to something the server never asks is dropped.
            if (message.is_object() && !message.contains("method") &&
                (message.contains("result") || message.contains("error")))
                return;
            sendError(id, invalidRequest, "not a JSON-RPC 2.0 request or notification");
            return;
        }
        const std::string method = message["method"].get<std::string>();
        const bool request = validId;
        const json params = message.value("params", json::object());
        try {
            dispatch(method, request, id, params);
        } catch (const json::exception& e) {
            if (request)
                sendError(id, invalidParams, std::string("invalid params: ") + e.what());
        } catch (const std::exception& e) {
            if (request)
                sendError(id, internalError, e.what());
        }
    }

    void dispatch(const std::string& method, bool request, const json& id, const json& params)
    {
        if (method == "exit") {
            exitStatus = shutdownRequested ? 0 : 1;
            return;
        }
        if (!initialized) {
            if (method == "initialize" && request) {
                initialize(id, params);
            } else if (request) {
                sendError(id, serverNotInitialized, "the server is not initialized");
            }
            return;
        }
        if (shutdownRequested) {
            if (request)
                sendError(id, invalidRequest, "the server is shutting down");
            return;
        }
        if (method == "initialize") {
            if (request)
                sendError(id, invalidRequest, "the server is initialized already");
        } else if (method == "shutdown") {
            shutdownRequested = true;
            if (request)
                sendResult(id, json());
        } else if (method == "textDocument/didOpen") {
            const json& doc = params.at("textDocument");
            const std::string uri = doc.at("uri").get<std::string>();
            Document opened;
            opened.text = doc.at("text").get<std::string>();
            opened.version = doc.value("version", json());
            opened.identity = identityOf(pathOfUri(uri));
            documents[uri] = std::move(opened);
            changed[uri] = true;
            // A buffer may be what another document's #include did not find.
            changedFor(uri, true);
        } else if (method == "textDocument/didChange") {
            const std::string uri = params.at("textDocument").at("uri").get<std::string>();
            const auto it = documents.find(uri);
            if (it == documents.end())
                return;
            for (const json& change : params.at("contentChanges")) {
                // Full sync: every change is the whole text.
                if (!change.contains("range"))
                    it->second.text = change.at("text").get<std::string>();
            }
            it->second.version = params.at("textDocument").value("version", json());
            changed[uri] = true;
            changedFor(uri, false);
        } else if (method == "textDocument/didSave") {
            const std::string uri = params.at("textDocument").at("uri").get<std::string>();
            if (documents.count(uri) != 0)
                changed[uri] = true;
            changedFor(uri, false);
        } else if (method == "textDocument/didClose") {
            const std::string uri = params.at("textDocument").at("uri").get<std::string>();
            documents.erase(uri);
            changed.erase(uri);
            notify("textDocument/publishDiagnostics", json{{"uri", uri}, {"diagnostics", json::array()}});
            // The documents that include it fall back on the disk for it.
            changedFor(uri, false);
        } else if (request) {
            sendError(id, methodNotFound, "unknown method '" + method + "'");
        }
        // Unknown notifications ($/cancelRequest, workspace/...) are
        // ignored, as the protocol asks.
    }

    // The document `uri` changed (its text, its file, or whether it is
    // open): every open document whose last check read it is checked
    // again; with `orMissed`, so is every one whose #include found nothing.
    void changedFor(const std::string& uri, bool orMissed)
    {
        const std::string changedFile = identityOf(pathOfUri(uri));
        for (const auto& [other, document] : documents)
            if (other != uri && (document.reads.count(changedFile) != 0 || (orMissed && document.missedAnInclude)))
                changed[other] = true;
    }

    void initialize(const json& id, const json& params)
    {
        std::string root;
        if (params.contains("rootUri") && params["rootUri"].is_string())
            root = pathOfUri(params["rootUri"].get<std::string>());
        else if (params.contains("rootPath") && params["rootPath"].is_string())
            root = params["rootPath"].get<std::string>();
        if (!root.empty()) {
            const DataBuffer file(root + "/.shadercheck.json");
            if (file.isOk() && file.getLength() > 0) {
                const std::string text(reinterpret_cast<const char*>(file.getPtr(0)),
                                       static_cast<std::size_t>(file.getLength()));
                const json j = json::parse(text, nullptr, false);
                if (j.is_discarded())
                    settingsProblem = "the settings file " + root + "/.shadercheck.json is not JSON";
                else
                    readSettings(j, root, settings);
            }
        }
        if (params.contains("initializationOptions"))
            readSettings(params["initializationOptions"], root, settings);
        initialized = true;
        sendResult(
            id,
            json{{"capabilities",
                  {{"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}}}},
                 {"serverInfo", {{"name", "shadercheck"}}}});
        if (!settingsProblem.empty())
            notify("window/showMessage", json{{"type", 2}, {"message", settingsProblem}});
        if (!*context)
            notify("window/showMessage", json{{"type", 1}, {"message", "shadercheck: " + context->failure()}});
    }

    ShaderFileKind kindFor(const std::string& path) const
    {
        const std::size_t dot = path.find_last_of("./");
        if (dot != std::string::npos && path[dot] == '.') {
            std::string extension = path.substr(dot);
            for (char& c : extension)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            const auto it = settings.stages.find(extension);
            if (it != settings.stages.end())
                return it->second;
        }
        return shaderFileKind(path);
    }

    // The open documents whose last check of their own read `uri`'s file.
    std::vector<std::string> includersOf(const std::string& uri) const
    {
        std::vector<std::string> found;
        const auto it = documents.find(uri);
        if (it == documents.end())
            return found;
        for (const auto& [other, document] : documents)
            if (other != uri && !document.throughIncluders && document.reads.count(it->second.identity) != 0)
                found.push_back(other);
        return found;
    }

    // A check that cannot finish (no memory for a huge text) is the
    // document's diagnostic, not the server's end.
    template <class Publish>
    void guarded(const std::string& uri, Publish publishIt)
    {
        try {
            publishIt();
        } catch (const std::exception& e) {
            notify("textDocument/publishDiagnostics",
                   json{{"uri", uri},
                        {"diagnostics",
                         {{{"range", rangeAt({}, 0, 0)},
                           {"severity", 1},
                           {"source", "shadercheck"},
                           {"message", std::string("the check could not finish: ") + e.what()}}}}});
        }
    }

    // A document that another open document includes is checked through
    // it (a file to #include has no stage of its own, and its errors depend
    // on what comes before the #include): it shows the messages of the
    // includers' checks that fall in it. The others are checked on their
    // own.
    void checkChanged()
    {
        std::set<std::string> checkedNow;
        for (const auto& [uri, flag] : changed) {
            (void)flag;
            const auto doc = documents.find(uri);
            if (doc == documents.end() || !includersOf(uri).empty())
                continue; // its includers' reads hold it: they are due too
            guarded(uri, [&] { publish(doc->first, doc->second); });
            checkedNow.insert(uri);
        }
        // Then what the includers' checks changed: a document that is
        // included now, one whose includers were checked, and one that no
        // open document includes any more (its includer closed, or its
        // #include gone).
        for (auto& [uri, document] : documents) {
            const std::vector<std::string> includers = includersOf(uri);
            if (includers.empty()) {
                if (document.throughIncluders && checkedNow.count(uri) == 0) {
                    guarded(uri, [&, &u = uri, &d = document] { publish(u, d); });
                    checkedNow.insert(uri);
                }
                continue;
            }
            bool due = !document.throughIncluders || changed.count(uri) != 0 || checkedNow.count(uri) != 0;
            for (const std::string& includer : includers)
                due = due || checkedNow.count(includer) != 0;
            if (due)
                guarded(uri, [&, &u = uri, &d = document] { publishIncluded(u, d, includers); });
        }
        changed.clear();
    }

    // The messages of the includers' last checks that fall in `document`,
    // each with its chain of includes as related information; the same
    // message from two includers is shown once.
    void publishIncluded(const std::string& uri, Document& document, const std::vector<std::string>& includers)
    {
        const std::vector<std::string_view> lines = linesOf(document.text);
        std::map<std::string, std::string> identities;
        auto identity = [&](const std::string& file) -> const std::string& {
            auto it = identities.find(file);
            if (it == identities.end())
                it = identities.emplace(file, identityOf(file)).first;
            return it->second;
        };
        json list = json::array();
        std::set<std::string> seen;
        for (const std::string& includer : includers) {
            bool keep = false;
            for (const Diagnostic& d : documents.at(includer).lastDiagnostics) {
                if (d.continuation) {
                    if (keep && !list.empty()) {
                        const bool own = identity(d.file) == document.identity;
                        json location{{"uri", own ? uri : uriOfPath(d.file)},
                                      {"range", own ? rangeAt(lines, d.line, d.column) : pointAt(d.line, d.column)}};
                        list.back()["relatedInformation"].push_back(json{{"location", location}, {"message", d.text}});
                    }
                    continue;
                }
                keep = identity(d.file) == document.identity &&
                       seen.insert(std::to_string(d.line) + ":" + std::to_string(d.column) + ":" +
                                   std::to_string(static_cast<int>(d.severity)) + ":" + d.text)
                           .second;
                if (!keep)
                    continue;
                json item{{"range", rangeAt(lines, d.line, d.column)},
                          {"severity", lspSeverity(d.severity)},
                          {"source", "shadercheck"},
                          {"message", d.text}};
                for (const IncludeStep& step : d.includedFrom)
                    item["relatedInformation"].push_back(
                        json{{"location", {{"uri", uriOfPath(step.file)}, {"range", pointAt(step.line, 0)}}},
                             {"message", "included from here"}});
                list.push_back(std::move(item));
            }
        }
        document.throughIncluders = true;
        document.reads.clear();
        document.missedAnInclude = false;
        document.lastDiagnostics.clear();
        json params{{"uri", uri}, {"diagnostics", list}};
        if (!document.version.is_null())
            params["version"] = document.version;
        notify("textDocument/publishDiagnostics", params);
    }

    void publish(const std::string& uri, Document& document)
    {
        const std::string path = pathOfUri(uri);
        const std::vector<std::string_view> lines = linesOf(document.text);
        json diagnostics = json::array();
        if (!*context) {
            diagnostics.push_back(json{{"range", rangeAt(lines, 0, 0)},
                                       {"severity", 1},
                                       {"source", "shadercheck"},
                                       {"message", "no OpenGL context: " + context->failure()}});
        } else {
            ShaderCheckOptions options = base;
            options.includePaths.insert(options.includePaths.end(), settings.includePaths.begin(),
                                        settings.includePaths.end());
            options.defines.insert(options.defines.end(), settings.defines.begin(), settings.defines.end());
            ShaderCheckInput input;
            input.name = path;
            input.text = document.text;
            input.kind = kindFor(path);
            // Included files come from the open buffers first.
            for (const auto& [other, open] : documents)
                if (other.compare(0, 7, "file://") == 0)
                    options.overrides.push_back({pathOfUri(other), open.text});
            const ShaderCheckResult result = checkShaders({input}, options);
            diagnostics = toLsp(result, path, lines,
                                input.kind.kind == ShaderFileKind::Kind::composite && !hasHeader(document.text));
            document.lastDiagnostics = result.diagnostics;
            document.reads.clear();
            for (const std::string& file : result.dependencies)
                document.reads.insert(identityOf(file));
            document.missedAnInclude = false;
            for (const Diagnostic& d : result.diagnostics)
                document.missedAnInclude = document.missedAnInclude || d.text.rfind("cannot find \"", 0) == 0;
        }
        document.throughIncluders = false;
        json params{{"uri", uri}, {"diagnostics", diagnostics}};
        if (!document.version.is_null())
            params["version"] = document.version;
        notify("textDocument/publishDiagnostics", params);
    }

    // A line that starts a section ("--" in column 1).
    static bool hasHeader(const std::string& text)
    {
        return text.compare(0, 2, "--") == 0 || text.find("\n--") != std::string::npos;
    }

    // With `library` (a composite file without a single section header:
    // plain GLSL, a file to #include that no open document includes), the
    // check's "no stage" error is a hint instead: nothing is wrong with
    // such a file, it is checked once a file that includes it is open.
    json toLsp(const ShaderCheckResult& result, const std::string& path, const std::vector<std::string_view>& lines,
               bool library)
    {
        json list = json::array();
        for (const Diagnostic& d : result.diagnostics) {
            const bool own = d.file == path;
            if (d.continuation && !list.empty()) {
                json location{{"uri", uriOfPath(d.file)},
                              {"range", own ? rangeAt(lines, d.line, d.column) : pointAt(d.line, d.column)}};
                list.back()["relatedInformation"].push_back(json{{"location", location}, {"message", d.text}});
                continue;
            }
            json item{{"severity", lspSeverity(d.severity)}, {"source", "shadercheck"}, {"message", d.text}};
            // A message of an included file stands at the #include of the
            // document that leads to it; the place itself and each step on
            // the way are related information.
            const bool included = !d.includedFrom.empty() && d.includedFrom.back().file == path;
            if (own) {
                item["range"] = rangeAt(lines, d.line, d.column);
                if (library && d.line == 0 && d.text.rfind("no stage section", 0) == 0) {
                    item["severity"] = 4;
                    item["message"] = "no stage section: a file to #include, checked through an open file that "
                                      "includes it";
                }
            } else {
                item["range"] = rangeAt(lines, included ? d.includedFrom.back().line : 0, 0);
                std::string where = d.file;
                if (d.line > 0)
                    where += ":" + std::to_string(d.line) + (d.column > 0 ? ":" + std::to_string(d.column) : "");
                item["message"] = where + ": " + d.text;
                if (d.line > 0)
                    item["relatedInformation"].push_back(
                        json{{"location", {{"uri", uriOfPath(d.file)}, {"range", pointAt(d.line, d.column)}}},
                             {"message", d.text}});
                for (std::size_t k = 0; k + 1 < d.includedFrom.size(); ++k)
                    item["relatedInformation"].push_back(json{
                        {"location",
                         {{"uri", uriOfPath(d.includedFrom[k].file)}, {"range", pointAt(d.includedFrom[k].line, 0)}}},
                        {"message", "included from here"}});
            }
            list.push_back(std::move(item));
        }
        return list;
    }

    ShaderCheckOptions base;
    Reader in;
    Writer out;
    bool withContext;
    std::optional<HeadlessContext> context;
    bool initialized = false;
    bool shutdownRequested = false;
    int exitStatus = -1;
    Settings settings;
    std::string settingsProblem;
    std::map<std::string, Document> documents;
    std::map<std::string, bool> changed;
};

} // namespace

int runLanguageServer(const ShaderCheckOptions& commandLine)
{
    return runLanguageServer(commandLine, 0, 1, true);
}

int runLanguageServer(const ShaderCheckOptions& commandLine, int input, int output, bool withContext)
{
    Server server(commandLine, input, output, withContext);
    return server.run();
}

} // namespace shadercheck
