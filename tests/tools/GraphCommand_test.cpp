// vxr graph over a classic database of a small corpus: the JSON's nodes and
// edges, DOT that Graphviz reads back, Graphviz's SVG, and the usage errors.
#include "tools/VxrCommands.h"

#include "graph/GraphLayout.h"
#include "testutil/TestUtil.h"
#include "tools/RunCommand.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Each test gets its own directory and a freshly indexed database. The expected line numbers and
// call counts below follow from the four one-line functions written here, so a change to their
// order or calls changes those results.
class GraphCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testutil::WriteFile(dir.File("a.c"), "int leaf(int v) { return v; }\n"
                                             "int mid(int v) { return leaf(v) + leaf(1); }\n"
                                             "int top(void) { return mid(2); }\n"
                                             "int lonely(void) { return 0; }\n");
        // A fatal failure in SetUp keeps the test body from running against a database that was
        // not made.
        ASSERT_EQ(RunCommand(RunIndex, {"index", "-o", db, dir.File("a.c")}).status, EXIT_OK);
    }

    // Must stay declared before db, whose initializer calls dir.File.
    testutil::TempDir dir;
    std::string db = dir.File("a.vxr");
};

TEST_F(GraphCommandTest, JsonHasTheNodesAndEdges)
{
    // Asks for two levels of callers, yet only top appears, since nothing calls top.
    CommandResult r = RunCommand(RunGraph, {"graph", "--format=json", "--callers", "2", db, "mid"});
    ASSERT_EQ(r.status, EXIT_OK) << r.err;
    const nlohmann::json g = nlohmann::json::parse(r.out);
    // The caption counts calls, not functions: mid calls leaf twice in one line, so it makes 2
    // calls though it has a single callee.
    EXPECT_EQ(g["caption"], "Call graph of mid: 1 call from 1 function; it makes 2 calls");
    std::vector<std::string> nodes, edges;
    for (const auto& n : g["nodes"])
        nodes.push_back(n["name"].get<std::string>() + " " + n["side"].get<std::string>() + " line "
                        + std::to_string(n["line"].get<int>()));
    // An edge's from and to are indexes into the nodes array, so they are turned into names before
    // comparing. The two calls from mid to leaf come as one edge with count 2.
    for (const auto& e : g["edges"])
        edges.push_back(g["nodes"][e["from"].get<int>()]["name"].get<std::string>() + "->"
                        + g["nodes"][e["to"].get<int>()]["name"].get<std::string>() + " "
                        + std::to_string(e["count"].get<int>()));
    EXPECT_EQ(nodes, (std::vector<std::string>{"top callers line 3", "mid centre line 2", "leaf callees line 1"}));
    EXPECT_EQ(edges, (std::vector<std::string>{"top->mid 1", "mid->leaf 2"}));
    EXPECT_EQ(g["nodes"][0]["path"], dir.File("a.c"));
}

TEST_F(GraphCommandTest, DotReadsBackAndSvgIsGraphvizs)
{
    CommandResult dot = RunCommand(RunGraph, {"graph", db, "mid"});
    ASSERT_EQ(dot.status, EXIT_OK) << dot.err;
    std::string plain, error;
    ASSERT_TRUE(RenderDot(dot.out, "plain", plain, error)) << error << dot.out;
    // The label is searched for as Graphviz writes it in plain output, with a backslash and an n
    // between the function and its file, not a real line break.
    EXPECT_NE(plain.find("\"mid\\na.c\""), std::string::npos) << plain;
    // And Graphviz's own dot program, as a user pipes it.
    const std::string dotFile = dir.File("mid.dot"), svgFile = dir.File("mid.svg");
    testutil::WriteFile(dotFile, dot.out);
    // Needs the dot program on the PATH; the single quotes keep the shell from splitting the file
    // names.
    ASSERT_EQ(std::system(("dot -Tsvg -o '" + svgFile + "' '" + dotFile + "'").c_str()), 0);
    EXPECT_NE(testutil::ReadFile(svgFile).find("leaf"), std::string::npos);

    CommandResult svg = RunCommand(RunGraph, {"graph", "--format", "svg", "--max-nodes", "5", db, "mid"});
    ASSERT_EQ(svg.status, EXIT_OK) << svg.err;
    EXPECT_NE(svg.out.find("<svg"), std::string::npos);
    EXPECT_NE(svg.out.find("leaf"), std::string::npos);
}

TEST_F(GraphCommandTest, NoCallsIsSaidAndBadUsageIsStatusTwo)
{
    // A function without calls is still a successful run; the remark goes to standard error, where
    // it does not mix with the graph.
    CommandResult lonely = RunCommand(RunGraph, {"graph", db, "lonely"});
    EXPECT_EQ(lonely.status, EXIT_OK);
    EXPECT_EQ(lonely.err, "vxr graph: No function calls lonely, and it calls nothing\n");

    // In turn: an unknown format, a count that is not a number, a node limit of zero, an option
    // without its value, no function name, and an unknown option.
    for (std::vector<std::string> args : {std::vector<std::string>{"graph", "--format", "png", db, "mid"},
                                          {"graph", "--callers", "two", db, "mid"},
                                          {"graph", "--max-nodes", "0", db, "mid"},
                                          {"graph", "--callees"},
                                          {"graph", db},
                                          {"graph", "--colour", db, "mid"}}) {
        CommandResult r = RunCommand(RunGraph, args);
        // Every case has at least two words, so args[1] exists to name the one that failed.
        EXPECT_EQ(r.status, EXIT_USAGE) << args[1];
        EXPECT_NE(r.err.find("usage: vxr graph"), std::string::npos);
    }
    // A database that cannot be opened is a failure of the run, not bad usage, and so has a
    // different status.
    CommandResult missing = RunCommand(RunGraph, {"graph", dir.File("none.vxr"), "mid"});
    EXPECT_EQ(missing.status, EXIT_FAILED);
    EXPECT_NE(missing.err.find("vxr graph: "), std::string::npos);
}

} // namespace
