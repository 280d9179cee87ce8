/*
 * Runs a language server as a child process and exchanges framed JSON messages with it over its
 * stdin and stdout. Nothing can be sent or received until start() has set up the pipes. fill()
 * appends raw bytes to buffer, receive() cuts one whole message from it, and response() and
 * diagnostics() keep receiving until theirs arrives. A pid or descriptor of -1 means there is
 * none.
 */
#include "LspClient.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

LspClient::~LspClient()
{
    closeInput();
    closeOutput();
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string LspClient::start(const std::vector<std::string>& argv, const std::string& workDir,
                             const std::string& errPath)
{
    // A closed pipe must show as a failed write here, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    // Close-on-exec keeps the original pipe ends out of the server; the dup2 copies lack the flag
    // and survive. A leaked in[1] would stop the server from ever seeing the end of its input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        return "cannot make the pipes";
    pid = fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        // _exit skips the exit handlers and stdio buffers that fork copied from the test program.
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("DISPLAY", "", 1);
        // execv doesn't search PATH, and a relative args[0] is resolved in workDir, as chdir has
        // already run. It returns only on failure.
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    // While this copy of the write end stayed open, reading would not report the end of output
    // after the server exits.
    close(out[1]);
    toServer = in[1];
    fromServer = out[0];
    return {};
}

std::string LspClient::frame(const std::string& body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void LspClient::send(const nlohmann::json& message)
{
    sendRaw(frame(message.dump()));
}

void LspClient::sendRaw(const std::string& bytes)
{
    std::size_t done = 0;
    // A pipe may take only part of the bytes, so the rest is retried; an error other than EINTR
    // drops it silently.
    while (toServer >= 0 && done < bytes.size()) {
        const ssize_t n = write(toServer, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

bool LspClient::fill(double seconds)
{
    pollfd p{fromServer, POLLIN, 0};
    // poll takes whole milliseconds: 0.25 becomes 250. A hang-up wakes it too, and read then
    // returns 0.
    if (fromServer < 0 || poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0)
        return false;
    char chunk[65536];
    const ssize_t n = read(fromServer, chunk, sizeof chunk);
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

std::optional<nlohmann::json> LspClient::receive(double seconds)
{
    // One deadline covers all the reads, so output that trickles in can't extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto left = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    for (;;) {
        const std::size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t at = buffer.find("Content-Length: ");
            // 16 is the length of "Content-Length: ". For "Content-Length: 2\r\n\r\n{}", end is
            // 17, the number is the one character at 16, and the message takes 17 + 4 + 2 = 23
            // bytes.
            const std::size_t length = std::stoul(buffer.substr(at + 16, end - at - 16));
            if (buffer.size() >= end + 4 + length) {
                const std::string body = buffer.substr(end + 4, length);
                // Erased before parsing, so a body that makes parse throw is already gone at the
                // next call.
                buffer.erase(0, end + 4 + length);
                return nlohmann::json::parse(body);
            }
        }
        if (left() <= 0 || !fill(left()))
            return std::nullopt;
    }
}

std::optional<nlohmann::json> LspClient::response(int id, double seconds)
{
    // Notifications carry no id, hence the contains test first. The time limit applies to each
    // message received.
    return receiveUntil([id](const nlohmann::json& m) { return m.contains("id") && m["id"] == id; }, seconds);
}

std::optional<nlohmann::json> LspClient::diagnostics(const std::string& uri, double seconds)
{
    return receiveUntil(
        [&uri](const nlohmann::json& m) {
            return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri;
        },
        seconds);
}

std::optional<nlohmann::json> LspClient::initialize(const nlohmann::json& params)
{
    nlohmann::json p = params;
    if (!p.contains("capabilities"))
        p["capabilities"] = nlohmann::json::object();
    send({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", p}});
    // Id 1 is taken by this request.
    std::optional<nlohmann::json> answer = response(1);
    send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", nlohmann::json::object()}});
    return answer;
}

void LspClient::closeInput()
{
    if (toServer >= 0)
        close(toServer);
    toServer = -1;
}

void LspClient::closeOutput()
{
    if (fromServer >= 0)
        close(fromServer);
    fromServer = -1;
}

int LspClient::wait(double seconds)
{
    if (pid <= 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // Once reaped, the id may be reused by another process; -1 keeps the destructor from
            // killing that one.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            return -1;
        }
        usleep(10000);
    }
}

std::string fileUri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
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
