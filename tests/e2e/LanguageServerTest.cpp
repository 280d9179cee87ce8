// shadercheck --lsp against a scripted client: the protocol's edges (bad
// JSON, wrong lengths, unknown methods, requests out of order, a huge
// document, closed pipes) and what the diagnostics say, on the real driver.
#include "CaseName.h"
#include "LspClient.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

using nlohmann::json;

namespace {

const std::string kFixtures = std::string(VERGLAS_TEST_DATA_DIR) + "/shadercheck";

class LanguageServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        ASSERT_EQ(client.start({SHADERCHECK_PATH, "--lsp"}, dir.path().string(), dir.file("err")), "");
    }

    json request(int id, const std::string& method, const json& params = json::object())
    {
        return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    }

    json notification(const std::string& method, const json& params)
    {
        return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
    }

    void open(const std::string& uri, const std::string& text, int version = 1)
    {
        client.send(notification(
            "textDocument/didOpen",
            {{"textDocument", {{"uri", uri}, {"languageId", "glsl"}, {"version", version}, {"text", text}}}}));
    }

    void change(const std::string& uri, const std::string& text, int version)
    {
        client.send(notification("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                            {"contentChanges", {{{"text", text}}}}}));
    }

    // The error code of the response to `id`; 0 when there is none.
    int errorCode(int id)
    {
        const std::optional<json> r = client.response(id);
        if (!r || !r->contains("error"))
            return 0;
        return (*r)["error"]["code"].get<int>();
    }

    ScratchDir dir{"shadercheck-lsp-"};
    LspClient client;
};

const std::string kBroken = "--vertex\n"
                            "#version 330 core\n"
                            "void main() { gl_Position = vec4(0.0); }\n"
                            "--fragment\n"
                            "#version 330 core\n"
                            "out vec4 colour;\n"
                            "void main() { colour = vec4(hh); }\n";

TEST_F(LanguageServer, ARequestBeforeInitializeIsRefusedAndNotificationsAreDropped)
{
    client.send(request(7, "shutdown"));
    EXPECT_EQ(errorCode(7), -32002);
    open("file:///early.glsl", kBroken);
    const std::optional<json> init = client.initialize();
    ASSERT_TRUE(init);
    EXPECT_EQ((*init)["result"]["capabilities"]["textDocumentSync"]["change"], 1);
    EXPECT_EQ((*init)["result"]["serverInfo"]["name"], "shadercheck");
    // The early document was never opened: nothing comes for it.
    client.send(request(2, "shutdown"));
    const std::optional<json> next = client.receive();
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["id"], 2);
}

struct EdgeCase {
    const char* name;
    std::string bytes;
    int code; // 0: no answer at all
};

const EdgeCase kEdgeCases[] = {
    {"malformed_json", LspClient::frame("{\"jsonrpc\": \"2.0\", \"id\": 5, \"method\""), -32700},
    {"content_length_too_short", "Content-Length: 10\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"x\"}", -32700},
    {"no_content_length", "Content-Type: application/json\r\n\r\n", -32700},
    {"absurd_content_length", "Content-Length: 99999999999999999999\r\n\r\n", -32700},
    {"deeply_nested", LspClient::frame(std::string(100000, '[') + std::string(100000, ']')), -32600},
    {"not_an_object", LspClient::frame("[1, 2]"), -32600},
    {"no_method", LspClient::frame("{\"jsonrpc\":\"2.0\",\"id\":5}"), -32600},
    {"wrong_version", LspClient::frame("{\"jsonrpc\":\"1.0\",\"id\":5,\"method\":\"shutdown\"}"), -32600},
    {"unknown_method", LspClient::frame("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"textDocument/hover\"}"), -32601},
    {"second_initialize", LspClient::frame("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"initialize\",\"params\":{}}"),
     -32600},
    {"unknown_notification", LspClient::frame("{\"jsonrpc\":\"2.0\",\"method\":\"$/cancelRequest\",\"params\":{}}"),
     0},
    {"notification_with_bad_params",
     LspClient::frame("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":7}}"), 0},
};

class ProtocolEdges : public LanguageServer, public ::testing::WithParamInterface<EdgeCase> {};

// Each edge gets its error (or nothing), and the server answers the next
// request as if nothing had happened.
TEST_P(ProtocolEdges, AnswersWithTheCodeAndStaysUp)
{
    ASSERT_TRUE(client.initialize());
    client.sendRaw(GetParam().bytes);
    client.send(request(9, "shutdown"));
    std::optional<json> first = client.receive();
    ASSERT_TRUE(first);
    if (GetParam().code != 0) {
        ASSERT_TRUE(first->contains("error")) << first->dump();
        EXPECT_EQ((*first)["error"]["code"], GetParam().code);
        first = client.response(9);
        ASSERT_TRUE(first);
    }
    EXPECT_EQ((*first)["id"], 9);
    EXPECT_TRUE(first->contains("result"));
    client.send(notification("exit", json::object()));
    EXPECT_EQ(client.wait(30), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, ProtocolEdges, ::testing::ValuesIn(kEdgeCases), caseName<EdgeCase>);

// A length that claims more than the body swallows the start of the next
// message; the server finds its way back at the next header.
TEST_F(LanguageServer, AContentLengthTooLongLosesOneMessageOnly)
{
    ASSERT_TRUE(client.initialize());
    const std::string body = request(3, "textDocument/hover").dump();
    client.sendRaw("Content-Length: " + std::to_string(body.size() + 12) + "\r\n\r\n" + body);
    client.send(request(4, "textDocument/hover"));
    client.send(request(5, "shutdown"));
    const std::optional<json> answer = client.response(5);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("result"));
}

TEST_F(LanguageServer, ShutdownThenExitIsStatusZeroAndLaterRequestsAreInvalid)
{
    ASSERT_TRUE(client.initialize());
    client.send(request(2, "shutdown"));
    ASSERT_TRUE(client.response(2));
    client.send(request(3, "shutdown"));
    EXPECT_EQ(errorCode(3), -32600);
    client.send(notification("exit", json::object()));
    EXPECT_EQ(client.wait(30), 0);
}

TEST_F(LanguageServer, ExitWithoutShutdownIsStatusOne)
{
    ASSERT_TRUE(client.initialize());
    client.send(notification("exit", json::object()));
    EXPECT_EQ(client.wait(30), 1);
}

TEST_F(LanguageServer, ClosingTheInputEndsTheServer)
{
    ASSERT_TRUE(client.initialize());
    open("file:///a.glsl", kBroken);
    client.closeInput();
    EXPECT_EQ(client.wait(60), 1);
}

// A client that went away: the server's next write fails and it ends of
// its own, not by SIGPIPE.
TEST_F(LanguageServer, AClosedOutputPipeEndsTheServerCleanly)
{
    ASSERT_TRUE(client.initialize());
    client.closeOutput();
    open("file:///a.glsl", kBroken);
    EXPECT_EQ(client.wait(60), 1);
}

TEST_F(LanguageServer, DiagnosticsFollowEditsAndCloseClearsThem)
{
    ASSERT_TRUE(client.initialize());
    const std::string uri = fileUri(dir.file("lit.glsl"));
    open(uri, kBroken, 1);
    std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 2u) << list.dump();
    EXPECT_EQ((*published)["params"]["version"], 1);
    EXPECT_EQ(list[0]["message"], "`hh' undeclared");
    EXPECT_EQ(list[0]["severity"], 1);
    EXPECT_EQ(list[0]["source"], "shadercheck");
    // Line 7 of the file, "hh" at byte column 29: zero-based, the word.
    EXPECT_EQ(list[0]["range"], json::parse(R"({"start":{"line":6,"character":28},"end":{"line":6,"character":30}})"));

    std::string fixed = kBroken;
    fixed.replace(fixed.find("hh"), 2, "1.0");
    change(uri, fixed, 2);
    published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["diagnostics"], json::array());
    EXPECT_EQ((*published)["params"]["version"], 2);

    change(uri, kBroken, 3);
    ASSERT_TRUE(client.diagnostics(uri));
    client.send(notification("textDocument/didClose", {{"textDocument", {{"uri", uri}}}}));
    published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["diagnostics"], json::array());
}

// Positions count UTF-16 code units, as the protocol's default says: a
// two-byte and a four-byte character before the word are one and two.
TEST_F(LanguageServer, RangesCountUtf16Units)
{
    ASSERT_TRUE(client.initialize());
    const std::string uri = fileUri(dir.file("u.frag"));
    open(uri,
         "#version 330 core\nout vec4 colour;\nvoid main() { /* \xC3\xA9\xF0\x9F\x98\x80 */ colour = vec4(hh); }\n");
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_GE(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["message"], "`hh' undeclared");
    // "void main() { /* " is 17 units, the two characters 3, " */ colour =
    // vec4(" 18: hh starts at 38 and ends at 40.
    EXPECT_EQ(list[0]["range"], json::parse(R"({"start":{"line":2,"character":38},"end":{"line":2,"character":40}})"));
}

TEST_F(LanguageServer, ALinkErrorBetweenStagesIsOnTheFirstLine)
{
    ASSERT_TRUE(client.initialize());
    const std::string text = readFile(kFixtures + "/unlinked.glsl");
    const std::string uri = fileUri(dir.file("unlinked.glsl"));
    open(uri, text);
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["message"], "vertex shader output `shade' declared as type `vec3', but fragment shader input "
                                  "declared as type `vec4'");
    EXPECT_EQ(list[0]["range"]["start"]["line"], 0);
}

// Mesa's candidate list rides on its error as related information.
TEST_F(LanguageServer, CandidateNotesAreRelatedInformation)
{
    ASSERT_TRUE(client.initialize());
    const std::string uri = fileUri(dir.file("c.frag"));
    open(uri,
         "#version 330 core\nuniform sampler2D map;\nout vec4 colour;\nvoid main() { colour = texture(map, 1); }\n");
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    ASSERT_EQ(list[0]["relatedInformation"].size(), 5u);
    EXPECT_EQ(list[0]["relatedInformation"][0]["message"], "vec4 texture(sampler2D, vec2)");
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["uri"], uri);
    EXPECT_EQ(list[0]["relatedInformation"][4]["message"], "... and 45 more candidates");
}

// Settings from the workspace's file and from initializationOptions: a
// stage for an extension the names do not know.
TEST_F(LanguageServer, SettingsGiveAStageForAnExtension)
{
    std::ofstream(dir.file(".shadercheck.json")) << R"({"stages": {".fx": "fragment"}})";
    ASSERT_TRUE(client.initialize(
        {{"rootUri", fileUri(dir.path().string())}, {"initializationOptions", {{"stages", {{".px", "vertex"}}}}}}));
    const std::string fx = fileUri(dir.file("tint.fx"));
    open(fx, "#version 330 core\nout vec4 colour;\nvoid main() { colour = tint; }\n");
    std::optional<json> published = client.diagnostics(fx);
    ASSERT_TRUE(published);
    ASSERT_EQ((*published)["params"]["diagnostics"].size(), 1u);
    EXPECT_EQ((*published)["params"]["diagnostics"][0]["message"], "`tint' undeclared");
    const std::string px = fileUri(dir.file("move.px"));
    open(px, "#version 330 core\nvoid main() { gl_Position = vec3(1.0); }\n");
    published = client.diagnostics(px);
    ASSERT_TRUE(published);
    ASSERT_EQ((*published)["params"]["diagnostics"].size(), 1u);
    EXPECT_EQ((*published)["params"]["diagnostics"][0]["message"],
              "value of type vec3 cannot be assigned to variable of type vec4");
}

// An error in an included file shows at the #include that leads to it,
// with the place in the included file as related information; include
// paths and defines come from the settings.
TEST_F(LanguageServer, AnErrorInAnIncludedFileIsAtItsInclude)
{
    std::filesystem::create_directories(dir.path() / "lib");
    std::ofstream(dir.file("lib/shade.glsl")) << "#pragma once\nvec3 shade(vec3 c)\n{\n    return c * gama;\n}\n";
    ASSERT_TRUE(
        client.initialize({{"rootUri", fileUri(dir.path().string())},
                           {"initializationOptions", {{"includePaths", {"lib"}}, {"defines", {"GAIN=2.0"}}}}}));
    const std::string uri = fileUri(dir.file("lit.glsl"));
    open(uri, "--vertex\n#version 330 core\nvoid main() { gl_Position = vec4(GAIN); }\n"
              "--fragment\n#version 330 core\n#include \"shade.glsl\"\nout vec4 colour;\n"
              "void main() { colour = vec4(shade(vec3(1.0)), 1.0); }\n");
    const std::optional<json> published = client.diagnostics(uri);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_GE(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["message"], dir.file("lib/shade.glsl") + ":4:16: `gama' undeclared");
    EXPECT_EQ(list[0]["range"]["start"]["line"], 5); // the #include, line 6
    ASSERT_EQ(list[0]["relatedInformation"].size(), 1u);
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["uri"], fileUri(dir.file("lib/shade.glsl")));
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["range"]["start"],
              json::parse(R"({"line":3,"character":15})"));
}

// An included file open in the editor is read from its buffer, saved or
// not: the includer's diagnostics follow the edits of the include, a new
// buffer not on disk yet is found, and closing a buffer goes back to the
// disk.
TEST_F(LanguageServer, IncludedFilesComeFromTheOpenBuffersFirst)
{
    std::filesystem::create_directories(dir.path() / "lib");
    const std::string onDisk = "vec3 shade(vec3 c)\n{\n    return c * gama;\n}\n";
    std::ofstream(dir.file("lib/shade.glsl")) << onDisk;
    ASSERT_TRUE(client.initialize({{"rootUri", fileUri(dir.path().string())}}));
    const std::string top = fileUri(dir.file("lit.frag"));
    const std::string include = fileUri(dir.file("lib/shade.glsl"));
    // A document that includes nothing is not checked again for the
    // others' edits; its name sorts first, so its diagnostics would come
    // before the includer's.
    const std::string alone = fileUri(dir.file("alone.frag"));
    open(alone, "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n");
    ASSERT_TRUE(client.diagnostics(alone));
    // The first message of the next diagnostics for `uri`; empty for none.
    auto first = [&](const std::string& uri) {
        const std::optional<json> published = client.receiveUntil([&](const json& m) {
            const bool diagnostics = m.value("method", "") == "textDocument/publishDiagnostics";
            EXPECT_FALSE(diagnostics && m["params"]["uri"] == alone) << m.dump();
            return diagnostics && m["params"]["uri"] == uri;
        });
        EXPECT_TRUE(published);
        if (!published || (*published)["params"]["diagnostics"].empty())
            return std::string();
        return (*published)["params"]["diagnostics"][0]["message"].get<std::string>();
    };
    const std::string text = "#version 330 core\n#include \"lib/shade.glsl\"\nout vec4 colour;\n"
                             "void main() { colour = vec4(shade(vec3(1.0)), 1.0); }\n";
    open(top, text);
    const std::string gama = dir.file("lib/shade.glsl") + ":3:16: `gama' undeclared";
    EXPECT_EQ(first(top), gama);

    // Opened as it is on disk, then mended in the buffer only.
    open(include, onDisk);
    EXPECT_EQ(first(top), gama);
    std::string mended = onDisk;
    mended.replace(mended.find("gama"), 4, "2.0");
    change(include, mended, 2);
    EXPECT_EQ(first(top), "");
    EXPECT_EQ(readFile(dir.file("lib/shade.glsl")), onDisk);

    // An include of a file that exists only as a buffer.
    change(top,
           "#version 330 core\n#include \"lib/shade.glsl\"\n#include \"lib/fresh.glsl\"\nout vec4 colour;\n"
           "void main() { colour = vec4(shade(vec3(fresh)), 1.0); }\n",
           2);
    const std::string missing = first(top);
    EXPECT_EQ(missing.rfind("cannot find \"lib/fresh.glsl\"", 0), 0u) << missing;
    const std::string fresh = fileUri(dir.file("lib/fresh.glsl"));
    open(fresh, "float fresh = fesh;\n");
    EXPECT_EQ(first(top), dir.file("lib/fresh.glsl") + ":1:15: `fesh' undeclared");
    change(fresh, "float fresh = 1.0;\n", 2);
    EXPECT_EQ(first(top), "");

    // Closed, the include is the disk's again.
    client.send(notification("textDocument/didClose", {{"textDocument", {{"uri", include}}}}));
    EXPECT_EQ(first(top), gama);
}

// A file to #include opened in the editor: alone it is no composite file
// with a missing stage but a library (a hint, not an error); once a file
// that includes it is open it is checked through that file, and an error in
// it shows in its own buffer, with the chain, as well as at the includer's
// #include; mended, both clear; the includer closed, it is alone again. A
// .glsl with a section header but no stage is still an error.
TEST_F(LanguageServer, AnIncludedDocumentIsCheckedThroughItsIncluder)
{
    std::filesystem::create_directories(dir.path() / "lib");
    const std::string good = "vec3 shade(vec3 c)\n{\n    return c * 2.0;\n}\n";
    std::ofstream(dir.file("lib/shade.glsl")) << good;
    ASSERT_TRUE(client.initialize({{"rootUri", fileUri(dir.path().string())}}));
    const std::string top = fileUri(dir.file("lit.frag"));
    const std::string include = fileUri(dir.file("lib/shade.glsl"));
    auto diagnosticsOf = [&](const std::string& uri) {
        const std::optional<json> published = client.diagnostics(uri);
        EXPECT_TRUE(published) << uri;
        return published ? (*published)["params"]["diagnostics"] : json();
    };

    open(include, good);
    json list = diagnosticsOf(include);
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["severity"], 4);
    EXPECT_EQ(list[0]["message"].get<std::string>().rfind("no stage section: a file to #include", 0), 0u) << list;

    open(top, "#version 330 core\n#include \"lib/shade.glsl\"\nout vec4 colour;\n"
              "void main() { colour = vec4(shade(vec3(1.0)), 1.0); }\n");
    EXPECT_EQ(diagnosticsOf(top), json::array());
    EXPECT_EQ(diagnosticsOf(include), json::array());

    std::string broken = good;
    broken.replace(broken.find("2.0"), 3, "gama");
    change(include, broken, 2);
    list = diagnosticsOf(top);
    ASSERT_GE(list.size(), 1u) << list.dump(); // Mesa's errors that follow from it too
    const std::size_t atInclude = list.size();
    EXPECT_EQ(list[0]["message"], dir.file("lib/shade.glsl") + ":3:16: `gama' undeclared");
    EXPECT_EQ(list[0]["range"]["start"]["line"], 1); // the #include
    const std::optional<json> own = client.diagnostics(include);
    ASSERT_TRUE(own);
    EXPECT_EQ((*own)["params"]["version"], 2);
    list = (*own)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), atInclude) << list.dump();
    EXPECT_EQ(list[0]["message"], "`gama' undeclared");
    EXPECT_EQ(list[0]["severity"], 1);
    EXPECT_EQ(list[0]["range"], json::parse(R"({"start":{"line":2,"character":15},"end":{"line":2,"character":19}})"));
    ASSERT_EQ(list[0]["relatedInformation"].size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["uri"], top);
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["range"]["start"]["line"], 1);
    EXPECT_EQ(list[0]["relatedInformation"][0]["message"], "included from here");

    change(include, good, 3);
    EXPECT_EQ(diagnosticsOf(top), json::array());
    EXPECT_EQ(diagnosticsOf(include), json::array());

    client.send(notification("textDocument/didClose", {{"textDocument", {{"uri", top}}}}));
    EXPECT_EQ(diagnosticsOf(top), json::array());
    list = diagnosticsOf(include);
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["severity"], 4);

    const std::string sections = fileUri(dir.file("notes.glsl"));
    open(sections, "--notes\nnothing to build here\n");
    list = diagnosticsOf(sections);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back()["severity"], 1) << list.dump();
    EXPECT_EQ(list.back()["message"].get<std::string>().rfind("no stage section", 0), 0u) << list.dump();
}

// Through two levels of includes, all three open: an error in the deepest
// file shows in it with both #include lines on the way, and the middle file,
// which has no stage of its own, shows nothing.
TEST_F(LanguageServer, AnErrorTwoIncludesDeepShowsInItsOwnBufferWithTheChain)
{
    ASSERT_TRUE(client.initialize({{"rootUri", fileUri(dir.path().string())}}));
    const std::string top = fileUri(dir.file("lit.frag"));
    const std::string middle = fileUri(dir.file("shade.glsl"));
    const std::string deep = fileUri(dir.file("noise.glsl"));
    open(middle, "// shading\n#include \"noise.glsl\"\nvec3 shade(vec3 c) { return c * noise(); }\n");
    open(deep, "float noise()\n{\n    return fract(sed);\n}\n");
    open(top, "#version 330 core\nout vec4 colour;\n#include \"shade.glsl\"\n"
              "void main() { colour = vec4(shade(vec3(1.0)), 1.0); }\n");
    // The last publication of each, once the includer's check is in.
    std::map<std::string, json> last;
    while (last.count(top) == 0 || last.count(deep) == 0 || last.count(middle) == 0 || last[deep].empty() ||
           !last[middle].empty()) {
        const std::optional<json> m = client.receiveUntil(
            [](const json& j) { return j.value("method", "") == "textDocument/publishDiagnostics"; });
        ASSERT_TRUE(m) << json(last).dump();
        last[(*m)["params"]["uri"].get<std::string>()] = (*m)["params"]["diagnostics"];
    }
    const json& list = last[deep];
    ASSERT_GE(list.size(), 1u) << list.dump(); // Mesa's errors that follow from it too
    EXPECT_EQ(list[0]["message"], "`sed' undeclared");
    EXPECT_EQ(list[0]["range"]["start"]["line"], 2);
    ASSERT_EQ(list[0]["relatedInformation"].size(), 2u) << list.dump();
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["uri"], middle);
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["range"]["start"]["line"], 1);
    EXPECT_EQ(list[0]["relatedInformation"][1]["location"]["uri"], top);
    EXPECT_EQ(list[0]["relatedInformation"][1]["location"]["range"]["start"]["line"], 2);
    ASSERT_EQ(last[top].size(), list.size()) << last[top].dump();
    EXPECT_EQ(last[top][0]["range"]["start"]["line"], 2);
}

// Ten megabytes of comments around one error: checked, the error on its
// line, and the server goes on.
TEST_F(LanguageServer, AHugeDocumentIsChecked)
{
    ASSERT_TRUE(client.initialize());
    std::string text = "--vertex\n#version 330 core\n";
    const std::string comment = "// " + std::string(96, 'x') + "\n";
    int lines = 2;
    while (text.size() < (std::size_t{10} << 20)) {
        text += comment;
        ++lines;
    }
    text += "void main() { gl_Position = vec4(big); }\n";
    const std::string uri = fileUri(dir.file("huge.glsl"));
    open(uri, text);
    const std::optional<json> published = client.diagnostics(uri, 120);
    ASSERT_TRUE(published);
    const json& list = (*published)["params"]["diagnostics"];
    ASSERT_GE(list.size(), 1u);
    EXPECT_EQ(list[0]["range"]["start"]["line"], lines);
    client.send(request(2, "shutdown"));
    EXPECT_TRUE(client.response(2));
}

} // namespace
