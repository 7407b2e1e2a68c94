// The language server over a real large database of a few files with known
// calls: each request's answer to the letter, positions in UTF-16 units,
// the errors bad input gets, a saved edit showing in the next answer, and
// the end of a session.
#include "lsp/CLspServer.h"

#include "reliability/LargeSegments.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"
#include "tools/VxrCommands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using nlohmann::json;

namespace {

// Each test talks to a CLspServer in its own process: Ask and Tell pass JSON bodies to Handle, and
// the send hook records what comes back. The index and update commands work on the same database
// file, so a test can change it in the middle of a session.
class LspServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Write("a.c", "#include \"b.h\"\n"
                     "static int helper(int x) { return x + 1; }\n"
                     "int compute(int v)\n"
                     "{\n"
                     "    return helper(v) + twice(v);\n"
                     "}\n");
        Write("b.h", "int twice(int v);\n");
        Write("b.c", "#include \"b.h\"\n"
                     "/* \xF0\x9F\x98\x80 */ int twice(int v) { return compute(v) * 2 + twice(0); }\n");
        // If indexing fails, the ASSERT leaves SetUp and GoogleTest does not run the test body,
        // which would otherwise use a null server.
        ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, dir.File("a.c"), dir.File("b.c"),
                                        dir.File("b.h")}).status, EXIT_OK);
        CLspHooks hooks;
        // The body is stored before it is parsed, since json::parse throws on malformed text.
        hooks.send = [this](const std::string& body) {
            bodies.push_back(body);
            sent.push_back(json::parse(body));
        };
        // The command's error output is passed on even when it succeeds; only the return value
        // says whether it worked.
        hooks.refresh = [](const std::string& path, std::string& error) {
            CommandResult r = RunCommand(RunUpdate, {"update", path});
            error = r.err;
            return r.status == EXIT_OK;
        };
        server = std::make_unique<CLspServer>(std::move(hooks), db);
    }

    void Write(const std::string& name, const std::string& text) { testutil::WriteFile(dir.File(name), text); }
    // Puts the path in unescaped, which suits plain names only; the test with a blank and a
    // percent sign in a folder's name uses LspUriOfPath.
    std::string Uri(const std::string& name) const { return "file://" + dir.File(name); }

    /// The message the server sent in answer to one request.
    json Ask(const std::string& method, json params)
    {
        // Only sent is emptied, so it holds the messages of this request alone. bodies keeps
        // growing, and tests read its last entry or clear it themselves.
        sent.clear();
        EXPECT_TRUE(server->Handle(json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}}.dump()));
        for (const json& message : sent)
            if (message.contains("id") && message["id"] == id)
                return message;
        // The null returned next makes ["result"] read as null, which some tests expect, so the
        // missing answer has to be recorded as a failure here.
        ADD_FAILURE() << method << ": no answer";
        return {};
    }
    // Sends a notification: without an id there is no answer to look for. Handle returning true
    // means that the session goes on.
    void Tell(const std::string& method, json params)
    {
        EXPECT_TRUE(server->Handle(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump()));
    }
    // Does the handshake, before which a request is refused. With no capabilities given, positions
    // are in UTF-16 units.
    void Initialize(json capabilities = json::object())
    {
        json answer = Ask("initialize", {{"processId", nullptr}, {"rootUri", "file://" + dir.Path().string()},
                                         {"capabilities", capabilities}});
        ASSERT_TRUE(answer.contains("result")) << answer;
        Tell("initialized", json::object());
    }
    json At(const std::string& name, int line, int character)
    {
        return {{"textDocument", {{"uri", Uri(name)}}}, {"position", {{"line", line}, {"character", character}}}};
    }
    // A range within one line, where to is the character after the last: twice, five letters from
    // 13, gives 13 to 18.
    json Loc(const std::string& name, int line, int from, int to)
    {
        return {{"uri", Uri(name)},
                {"range", {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}}}};
    }

    // Comes before db, whose initialiser calls dir.File: members are initialised in the order they
    // are declared. They are destroyed in reverse, so the server goes before the records its hooks
    // write to and before the directory.
    testutil::TempDir dir;
    const std::string db = dir.File("db.vxr");
    std::vector<json> sent;
    std::vector<std::string> bodies; ///< what was sent, as sent
    std::unique_ptr<CLspServer> server;
    int id = 0;
};

TEST_F(LspServerTest, DefinitionsDeclarationsReferencesAndHighlights)
{
    Initialize();
    // b.c's line 1 begins with a comment holding a character outside the
    // BMP: 2 UTF-16 units and 4 bytes, so twice is at character 13 (15 bytes in).
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["result"], json::array({Loc("b.c", 1, 13, 18)}));
    EXPECT_EQ(Ask("textDocument/declaration", At("a.c", 4, 24))["result"], json::array({Loc("b.h", 0, 4, 9)}));
    EXPECT_EQ(Ask("textDocument/definition", At("b.c", 1, 36))["result"], json::array({Loc("a.c", 2, 4, 11)}));

    json refs = At("a.c", 4, 26);
    refs["context"] = {{"includeDeclaration", false}};
    EXPECT_EQ(Ask("textDocument/references", refs)["result"], json::array({Loc("a.c", 4, 23, 28), Loc("b.c", 1, 52, 57)}));
    refs["context"]["includeDeclaration"] = true;
    // The two uses above, the definition in b.c and the declaration in b.h.
    EXPECT_EQ(Ask("textDocument/references", refs)["result"].size(), 4u);

    // Only the asked document is covered: b.c has the definition and the recursive call, while the
    // places in a.c and b.h are left out. In the protocol kind 3 is a write and 2 a read.
    json highlights = Ask("textDocument/documentHighlight", At("b.c", 1, 14))["result"];
    ASSERT_EQ(highlights.size(), 2u) << highlights;
    EXPECT_EQ(highlights[0]["kind"], 3); // the definition
    EXPECT_EQ(highlights[0]["range"]["start"]["character"], 13);
    EXPECT_EQ(highlights[1]["kind"], 2);
    EXPECT_EQ(highlights[1]["range"]["start"]["character"], 52);

    std::string hover = Ask("textDocument/hover", At("a.c", 4, 12))["result"]["contents"]["value"];
    EXPECT_NE(hover.find("static int helper(int x)"), std::string::npos) << hover;
    EXPECT_NE(hover.find("function `helper`"), std::string::npos) << hover;
    EXPECT_EQ(Ask("textDocument/hover", At("a.c", 4, 4))["result"], nullptr); // return: a keyword
}

// Checks each answer twice: its bytes must be what nlohmann::json writes for the same value, which
// pins key order, escapes and spacing, and its result must be the places worked out by hand.
TEST_F(LspServerTest, ReferencesAreWrittenAsTheJsonLibraryWritesThem)
{
    // Several files, one in a folder whose name the URI escapes, occurrences
    // after characters of two and four bytes, two on one line; a string id
    // with a quote and a non-ASCII character, which the answer echoes.
    std::filesystem::create_directory(dir.File("sub dir \xC3\xA9%"));
    Write("sub dir \xC3\xA9%/one.c", "int shared_fn(int x) { return x; }\n"
                                     "/* \xC3\xA9 */ int a(void) { return shared_fn(1) + shared_fn(2); }\n");
    Write("two.c", "int shared_fn(int x);\n/* \xF0\x9F\x98\x80 */ int b(void) { return shared_fn(3); }\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, dir.File("sub dir \xC3\xA9%/one.c"),
                                    dir.File("two.c")}).status, EXIT_OK);
    Initialize();
    const std::string one = "sub dir \xC3\xA9%/one.c";
    const auto loc = [&](const std::string& name, int line, int from, int to) {
        json l = Loc(name, line, from, to);
        l["uri"] = LspUriOfPath(dir.File(name));
        return l;
    };
    json params = At("two.c", 0, 6);
    params["textDocument"]["uri"] = LspUriOfPath(dir.File("two.c"));
    for (bool declarations : {true, false}) {
        params["context"] = {{"includeDeclaration", declarations}};
        bodies.clear();
        // Built here because Ask uses numbers as ids. std::to_string makes 1 or 0 of the bool, so
        // the two rounds have different ids.
        json request = {{"jsonrpc", "2.0"}, {"id", "r\"\xC3\xA9" + std::to_string(declarations)},
                        {"method", "textDocument/references"}, {"params", params}};
        ASSERT_TRUE(server->Handle(request.dump()));
        ASSERT_EQ(bodies.size(), 1u);
        const json answer = json::parse(bodies[0]); // strictly: throws on anything that is not JSON
        // The arguments ask for no indentation and for non-ASCII characters as they are, not as
        // escapes; the handler replaces invalid UTF-8 where the default would throw.
        EXPECT_EQ(bodies[0], answer.dump(-1, ' ', false, json::error_handler_t::replace));
        EXPECT_EQ(answer["id"], request["id"]);
        json expected = json::array();
        if (declarations)
            expected.push_back(loc(one, 0, 4, 13));
        // The accented letter is one UTF-16 unit, so the first call starts at 29; the emoji in
        // two.c is two, which puts its call at 30.
        expected.push_back(loc(one, 1, 29, 38));
        expected.push_back(loc(one, 1, 44, 53));
        if (declarations)
            expected.push_back(loc("two.c", 0, 4, 13));
        expected.push_back(loc("two.c", 1, 30, 39));
        EXPECT_EQ(answer["result"], expected) << answer;
    }
    // A name no file uses, and a position on no name, as the library writes them.
    Ask("textDocument/references", At("two.c", 0, 1)); // int: a keyword, not in the database
    // Keys are in alphabetical order, as the library's default object type keeps them. A word the
    // database lacks gives an empty array, a position on no word gives null.
    EXPECT_EQ(bodies.back(), R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":[]})");
    Ask("textDocument/references", At("two.c", 1, 1));
    EXPECT_EQ(bodies.back(), R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":null})");
}

TEST_F(LspServerTest, ALongAnswerPlacedOnSeveralThreadsKeepsItsOrder)
{
    // 601 places in four files: enough for the files to be read, and the
    // answer written, in parts on several threads.
    std::vector<std::string> args{"index", "--format", "large", "-o", db};
    Write("def.c", "int shared_fn(int x) { return x; }\n");
    args.push_back(dir.File("def.c"));
    json expected = json::array({Loc("def.c", 0, 4, 13)});
    // expected grows in file, line and character order as the files are written, so parts joined
    // in another order fail the comparison. The count is 1 + 3 * 100 * 2 = 601.
    for (int f = 0; f < 3; ++f) {
        std::string text;
        for (int i = 0; i < 100; ++i) {
            char line[96];
            // i stops at 99, so %03d gives three digits each time and the calls stand at 32 and 47
            // on every line. A line is 64 bytes and a closing zero, which fits the buffer.
            std::snprintf(line, sizeof line, "/* \xC3\xA9 */ int a%03d(void) { return shared_fn(1) + shared_fn(2); }\n", i);
            text += line;
            expected.push_back(Loc("use" + std::to_string(f) + ".c", i, 32, 41));
            expected.push_back(Loc("use" + std::to_string(f) + ".c", i, 47, 56));
        }
        Write("use" + std::to_string(f) + ".c", text);
        args.push_back(dir.File("use" + std::to_string(f) + ".c"));
    }
    ASSERT_EQ(RunCommand(RunIndex, args).status, EXIT_OK);
    Initialize();
    json params = At("def.c", 0, 6);
    params["context"] = {{"includeDeclaration", true}};
    bodies.clear();
    EXPECT_EQ(Ask("textDocument/references", params)["result"], expected);
    EXPECT_EQ(bodies.back(), json::parse(bodies.back()).dump());
}

TEST_F(LspServerTest, ADatabaseReplacedOnDiskIsOpenedAgainBeforeTheNextRequest)
{
    Initialize();
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["result"], json::array({Loc("b.c", 1, 13, 18)}));
    Write("b.c", "#include \"b.h\"\n\n\n"
                 "/* \xF0\x9F\x98\x80 */ int twice(int v) { return compute(v) * 2 + twice(0); }\n");
    ASSERT_EQ(RunCommand(RunIndex, {"index", "--format", "large", "-o", db, dir.File("a.c"), dir.File("b.c"),
                                    dir.File("b.h")}).status, EXIT_OK);
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["result"], json::array({Loc("b.c", 3, 13, 18)}));
}

TEST_F(LspServerTest, ASegmentWrittenByAnotherProgramIsReadBeforeTheNextRequest)
{
    Initialize();
    // Asked first so that the server has already read the database without fresh; a first read
    // after the append would find it in any case.
    EXPECT_EQ(Ask("workspace/symbol", {{"query", "fresh"}})["result"], json::array());
    const FileIdentity base = FileIdentity::Of(db);
    Write("b.c", "int twice(int v) { return v; }\nint fresh(void) { return 0; }\n");
    testutil::AppendSegment(db); // as vxr update does: the base stays as it was
    // Makes sure the case is the intended one: with the base file's identity unchanged, comparing
    // that alone would not reveal the new segment.
    ASSERT_EQ(FileIdentity::Of(db), base);
    json symbols = Ask("workspace/symbol", {{"query", "fresh"}})["result"];
    ASSERT_EQ(symbols.size(), 1u) << symbols;
    EXPECT_EQ(symbols[0]["location"], Loc("b.c", 1, 4, 9));
}

TEST_F(LspServerTest, PositionsInBytesWhenTheClientChoosesUtf8)
{
    // The client offers both encodings, utf-8 first. The emoji is 4 bytes but 2 units, so the
    // definition at 13 to 18 is now at 15 to 20, and the call asked about below spans bytes 54 to
    // 59.
    Initialize({{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}});
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["result"], json::array({Loc("b.c", 1, 15, 20)}));
    EXPECT_EQ(Ask("textDocument/definition", At("b.c", 1, 55))["result"], json::array({Loc("b.c", 1, 15, 20)}));
}

TEST_F(LspServerTest, SymbolsOfADocumentAndOfTheWorkspace)
{
    Initialize();
    std::vector<std::string> names;
    // Kept in a variable because, before C++23, a loop straight over Ask(...)["result"] would
    // refer into a temporary that is already destroyed.
    json answer = Ask("textDocument/documentSymbol", {{"textDocument", {{"uri", Uri("a.c")}}}});
    for (const json& symbol : answer["result"])
        names.push_back(symbol["name"].get<std::string>() + ":" + std::to_string(symbol["kind"].get<int>()));
    // 12 is the protocol's symbol kind for a function.
    EXPECT_EQ(names, (std::vector<std::string>{"helper:12", "compute:12"})) << answer;

    // tw and comp begin a name; cpt finds compute by letters in order with gaps between them, and
    // HLP finds helper the same way whatever the case. An empty query finds nothing, not
    // everything.
    const struct {
        const char* query;
        std::vector<std::string> names;
    } cases[] = {{"tw", {"twice"}}, {"comp", {"compute"}}, {"cpt", {"compute"}}, {"HLP", {"helper"}}, {"", {}},
                 {"zzz", {}}};
    for (const auto& c : cases) {
        std::vector<std::string> found;
        json answer = Ask("workspace/symbol", {{"query", c.query}});
        for (const json& symbol : answer["result"])
            found.push_back(symbol["name"]);
        EXPECT_EQ(found, c.names) << c.query << answer;
    }
}

TEST_F(LspServerTest, IncomingAndOutgoingCalls)
{
    Initialize();
    json items = Ask("textDocument/prepareCallHierarchy", At("b.c", 1, 14))["result"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["name"], "twice");

    std::vector<std::string> incoming;
    const json in = Ask("callHierarchy/incomingCalls", {{"item", items[0]}});
    for (const json& call : in["result"])
        incoming.push_back(call["from"]["name"].get<std::string>() + " " + call["fromRanges"].dump());
    // twice calls itself, so it is among its own callers. The keys are sorted, hence end before
    // start and character before line.
    EXPECT_EQ(incoming, (std::vector<std::string>{
                            R"(compute [{"end":{"character":28,"line":4},"start":{"character":23,"line":4}}])",
                            R"(twice [{"end":{"character":57,"line":1},"start":{"character":52,"line":1}}])"}));

    std::vector<std::string> outgoing;
    // An item with nothing but a name is enough here. Each callee is given where it is defined, so
    // twice is in b.c, not b.h.
    const json out = Ask("callHierarchy/outgoingCalls", {{"item", {{"name", "compute"}}}});
    for (const json& call : out["result"])
        outgoing.push_back(call["to"]["name"].get<std::string>() + " " + call["to"]["uri"].get<std::string>());
    EXPECT_EQ(outgoing, (std::vector<std::string>{"helper " + Uri("a.c"), "twice " + Uri("b.c")}));
}

TEST_F(LspServerTest, BadInputGetsAnErrorAndTheServerReadsOn)
{
    const auto code = [](const json& answer) { return answer.value("error", json::object()).value("code", 0); };
    EXPECT_EQ(code(Ask("textDocument/definition", At("a.c", 0, 0))), LspError::ServerNotInitialized);
    Initialize();
    // Ask can only send valid JSON, so this goes to Handle directly and the record is cleared by
    // hand. No id can be read from the broken text, so the error carries a null one.
    sent.clear();
    EXPECT_TRUE(server->Handle("{not json"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["error"]["code"], LspError::ParseError);
    EXPECT_EQ(sent[0]["id"], nullptr);

    EXPECT_EQ(code(Ask("textDocument/frobnicate", json::object())), LspError::MethodNotFound);
    EXPECT_EQ(code(Ask("textDocument/definition", At("a.c", 99, 0))), LspError::InvalidParams);
    // A character past the line's end stands for its end, as the protocol says.
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 99))["result"], nullptr);
    EXPECT_EQ(code(Ask("textDocument/definition", {{"textDocument", {{"uri", Uri("a.c")}}}})), LspError::InvalidParams);
    EXPECT_EQ(code(Ask("textDocument/definition", {{"textDocument", {{"uri", "http://x/a.c"}}}})),
              LspError::InvalidParams);
    // Outside the database: nothing, not an error.
    Write("other.c", "int twice;\n");
    // The name twice is in the database, but other.c was not indexed, so a position in it leads
    // nowhere.
    EXPECT_EQ(Ask("textDocument/definition", At("other.c", 0, 5))["result"], nullptr);
    // A file of the database that is gone.
    std::filesystem::remove(dir.File("a.c"));
    EXPECT_EQ(code(Ask("textDocument/definition", At("a.c", 0, 0))), LspError::RequestFailed);
    // It still answers what it can.
    EXPECT_EQ(Ask("textDocument/definition", At("b.c", 1, 14))["result"].size(), 1u);
}

TEST_F(LspServerTest, ASavedEditShowsInTheNextAnswer)
{
    Initialize();
    EXPECT_EQ(Ask("workspace/symbol", {{"query", "fresh"}})["result"], json::array());
    // No index command follows in this test: bringing the database up to date is left to the
    // refresh hook from SetUp.
    Write("b.c", "int twice(int v) { return v; }\nint fresh(void) { return 0; }\n");
    // An open document is answered from the client's text, before it is saved.
    Tell("textDocument/didOpen", {{"textDocument", {{"uri", Uri("b.c")}, {"languageId", "c"}, {"version", 1},
                                                    {"text", "int twice(int v) { return v; }\nint fresh(void);\n"}}}});
    Tell("textDocument/didSave", {{"textDocument", {{"uri", Uri("b.c")}}}});
    json symbols = Ask("workspace/symbol", {{"query", "fresh"}})["result"];
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0]["location"], Loc("b.c", 1, 4, 9));
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["result"], json::array({Loc("b.c", 0, 4, 9)}));
}

TEST_F(LspServerTest, ShutdownThenExitEndsCleanlyAndExitAloneDoesNot)
{
    Initialize();
    EXPECT_EQ(Ask("shutdown", nullptr)["result"], nullptr);
    EXPECT_EQ(Ask("textDocument/definition", At("a.c", 4, 24))["error"]["code"], LspError::InvalidRequest);
    // False tells the caller to stop reading. The status is 0 because shutdown came first, as the
    // protocol has it; the server below gets exit alone and ends with 1.
    EXPECT_FALSE(server->Handle(R"({"jsonrpc":"2.0","method":"exit"})"));
    EXPECT_EQ(server->ExitStatus(), 0);

    // The other hooks can stay empty because exit is the only message this server is given.
    CLspServer abrupt(CLspHooks{[](const std::string&) {}, {}, {}}, db);
    EXPECT_FALSE(abrupt.Handle(R"({"jsonrpc":"2.0","method":"exit"})"));
    EXPECT_EQ(abrupt.ExitStatus(), 1);
}

} // namespace
