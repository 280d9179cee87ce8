#pragma once
// A scripted language-server client: shadercheck --lsp as a child process on
// two pipes, messages framed as the protocol frames them, and the raw bytes
// too, for the protocol's edges (bad JSON, wrong lengths, closed pipes).

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

class LspClient {
public:
    LspClient() = default;
    ~LspClient(); // kills the server if it still runs
    LspClient(const LspClient&) = delete;
    LspClient& operator=(const LspClient&) = delete;

    // Starts `argv` (its stderr to `errPath`) in `workDir`; empty or why not.
    std::string start(const std::vector<std::string>& argv, const std::string& workDir, const std::string& errPath);

    // A message with its Content-Length header; the bytes as they are.
    void send(const nlohmann::json& message);
    void sendRaw(const std::string& bytes);
    static std::string frame(const std::string& body);

    // The next message within `seconds`; none on a timeout or the end of
    // the server's output.
    std::optional<nlohmann::json> receive(double seconds = 30);
    // Messages up to and including the first for which `match` holds (the
    // others are dropped); none on a timeout.
    template <class Match>
    std::optional<nlohmann::json> receiveUntil(Match match, double seconds = 30)
    {
        for (;;) {
            std::optional<nlohmann::json> m = receive(seconds);
            if (!m || match(*m))
                return m;
        }
    }
    std::optional<nlohmann::json> response(int id, double seconds = 30);
    // The next publishDiagnostics for `uri`.
    std::optional<nlohmann::json> diagnostics(const std::string& uri, double seconds = 60);

    // The usual start: initialize (with `params`) and initialized.
    std::optional<nlohmann::json> initialize(const nlohmann::json& params = nlohmann::json::object());

    void closeInput();
    void closeOutput();
    // The exit status; -1 when it had not ended after `seconds` (it is then
    // killed) or ended by a signal.
    int wait(double seconds);

    // The server's process id (-1 before start).
    int processId() const { return pid; }

private:
    bool fill(double seconds);

    int pid = -1;
    int toServer = -1;
    int fromServer = -1;
    std::string buffer;
};

// A file URI for a path.
std::string fileUri(const std::string& path);
