// The call graph of a small corpus with known calls, over its files
// classified afresh (a classic database) and over a large database built from
// them: recursion, mutual recursion, a function called from two files, a
// macro calling a function; the bound and its "+ N more" nodes.
#include "query/CCallGraph.h"

#include "indexer/ParallelIndex.h"
#include "query/CNameQueries.h"
#include "store/CLargeBuilder.h"
#include "store/CLargeDatabase.h"
#include "store/CLargeWriter.h"
#include "testutil/TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const char A_C[] = "#include \"b.h\"\n"
                   "#define CALL_HELPER(x) helper(x)\n"
                   "static int fact(int n) { return n ? n * fact(n - 1) : 1; }\n"
                   "int even(int n);\n"
                   "int odd(int n) { return n ? even(n - 1) : 0; }\n"
                   "int even(int n) { return n ? odd(n - 1) : 1; }\n"
                   "int helper(int v) { return v + 1; }\n"
                   "int main(void) {\n"
                   "  helper(1);\n"
                   "  helper(2);\n"
                   "  return CALL_HELPER(fact(3)) + odd(4) + SIZE;\n"
                   "}\n";
// SIZE and unused_t are names that are not functions, one used in two function bodies and one in
// none. The declaration of helper here must not displace its definition in a.c as the node's
// place.
const char B_H[] = "#define SIZE 4\nint helper(int v);\nstruct point { int x; };\ntypedef int unused_t;\n";
// This fact has the same name as the one in a.c but is static and calls nothing, so a graph that
// joined functions by name alone would show wrong edges.
const char B_C[] = "#include \"b.h\"\n"
                   "static int fact(int n) { return n; }\n"
                   "int other(void) { struct point p = {SIZE}; return helper(fact(p.x)); }\n";

/// One line per node ("callers 1 main@a.c:7 calls 2"), then one per edge.
std::string Describe(const CallGraph& g, const std::vector<std::string>& paths)
{
    // A node's file is an index into paths, so paths must be the list the queries were built from,
    // in the same order. NO_GRAPH_FILE is tested first because it is no valid index. Only the part
    // after the last slash is kept, since the temporary directory is no part of the expected text.
    auto base = [&](std::uint32_t f) {
        return f == NO_GRAPH_FILE ? std::string("?") : paths[f].substr(paths[f].rfind('/') + 1);
    };
    // A "+ N more" node stands for several functions and so prints its own text instead of one
    // name and place. For the others, the line is added only when a definition is known;
    // "recursive" marks a function calling itself, "cycle" one that is part of a longer loop such
    // as odd and even.
    auto nodeText = [&](const CallGraphNode& n) {
        if (n.IsMore())
            return MoreText(n);
        return n.name + "@" + base(n.file) + (n.defined ? ":" + std::to_string(n.line) : std::string())
               + (n.recursive ? " recursive" : "") + (n.inCycle ? " cycle" : "");
    };
    std::string out;
    // Nodes and edges are printed in the order the graph holds them, without sorting, so the tests
    // pin that order as well as the contents.
    for (const CallGraphNode& n : g.nodes) {
        const char* side = n.side == GraphSide::Callers ? "callers" : n.side == GraphSide::Centre ? "centre" : "callees";
        out += std::string(side) + " " + std::to_string(n.depth) + " " + nodeText(n) + "\n";
    }
    // Edges refer to nodes by index into g.nodes. Both ends are printed in full, which lets the
    // text tell two functions of one name apart.
    for (const CallGraphEdge& e : g.edges)
        out += nodeText(g.nodes[e.from]) + " -> " + nodeText(g.nodes[e.to]) + " x" + std::to_string(e.count)
               + (e.cycle ? " (cycle)" : "") + "\n";
    return out;
}

// The parameter picks the source of the queries: false classifies the files on the spot, true goes
// through a saved large database. Both runs compare against the same strings, so the two sources
// must give identical graphs.
class CallGraphTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The order sets the file indices: a.c is 0, b.c is 1 and b.h is 2. The files must be
        // written before Queries, which reads them.
        paths = {dir.File("a.c"), dir.File("b.c"), dir.File("b.h")};
        testutil::WriteFile(paths[0], A_C);
        testutil::WriteFile(paths[1], B_C);
        testutil::WriteFile(paths[2], B_H);
        queries = Queries(paths);
    }

    /// The queries of the parameter's kind over files.
    std::unique_ptr<CNameQueries> Queries(const std::vector<std::string>& files)
    {
        if (!GetParam())
            return std::make_unique<CNameQueries>(files);
        CLargeBuilder builder(files.size());
        IndexFilesLarge(builder, files, 1);
        CLargeWriter writer;
        builder.Finish(writer, 1);
        // The counter gives every build its own file name. A test may call Queries again after
        // SetUp, when large still holds the database opened from the previous file.
        const std::string path = dir.File("db" + std::to_string(++built) + ".vxr");
        EXPECT_TRUE(writer.Save(path.c_str()));
        std::string error;
        large = CLargeDatabase::Open(path.c_str(), error);
        EXPECT_TRUE(large) << error;
        return std::make_unique<CNameQueries>(*large);
    }

    // callers and callees say how many levels to follow on either side of the centre; 0 leaves
    // that side out. The default of 200 nodes is far above what the small corpus yields, so no "+
    // N more" node appears unless a test sets a lower bound.
    std::string Graph(const char* name, int callers, int callees, std::size_t maxNodes = 200)
    {
        CallGraphOptions options;
        options.callers = callers;
        options.callees = callees;
        options.maxNodes = maxNodes;
        return Describe(BuildCallGraph(*queries, name, options), paths);
    }

    // Members are destroyed in reverse order: the queries go first, then the database they were
    // made from, and the directory holding the files last. Keep this order when adding members.
    testutil::TempDir dir;
    // A test that replaces paths must rebuild queries too, or Describe would look up file indices
    // in the wrong list.
    std::vector<std::string> paths;
    std::unique_ptr<CLargeDatabase> large;
    std::unique_ptr<CNameQueries> queries;
    int built = 0;
};

// main reaches helper both directly and through CALL_HELPER, yet appears once, at its shorter
// distance of 1, with an edge for either way. The edge from main to the macro is kept although
// both are at depth 1.
TEST_P(CallGraphTest, CallersFromTwoFilesAndThroughAMacro)
{
    // helper is called twice by main, once by other in b.c, once by the
    // macro's body; main calls the macro.
    EXPECT_EQ(Graph("helper", 2, 1), "callers 1 main@a.c:7\n"
                                     "callers 1 CALL_HELPER@a.c:1\n"
                                     "callers 1 other@b.c:2\n"
                                     "centre 0 helper@a.c:6\n"
                                     "main@a.c:7 -> CALL_HELPER@a.c:1 x1\n"
                                     "main@a.c:7 -> helper@a.c:6 x2\n"
                                     "CALL_HELPER@a.c:1 -> helper@a.c:6 x1\n"
                                     "other@b.c:2 -> helper@a.c:6 x1\n");
}

// even both calls odd and is called by it, so it is listed once, among the callers, with an edge
// in each direction. main calls into the loop without being part of it, hence no mark on it or on
// its edge.
TEST_P(CallGraphTest, RecursionAndMutualRecursionAreMarked)
{
    // fact in a.c calls itself; the static fact of b.c is another function.
    EXPECT_EQ(Graph("odd", 1, 1), "callers 1 even@a.c:5 cycle\n"
                                  "callers 1 main@a.c:7\n"
                                  "centre 0 odd@a.c:4 cycle\n"
                                  "even@a.c:5 cycle -> odd@a.c:4 cycle x1 (cycle)\n"
                                  "main@a.c:7 -> odd@a.c:4 cycle x1\n"
                                  "odd@a.c:4 cycle -> even@a.c:5 cycle x1 (cycle)\n");
    // With two levels of callees, even is found through odd at depth 2, and its call back to odd
    // is an edge to a node already present, not a new node. SIZE, used in main's body, is not
    // listed as a callee.
    EXPECT_EQ(Graph("main", 0, 2), "centre 0 main@a.c:7\n"
                                   "callees 1 helper@a.c:6\n"
                                   "callees 1 CALL_HELPER@a.c:1\n"
                                   "callees 1 fact@a.c:2 recursive\n"
                                   "callees 1 odd@a.c:4 cycle\n"
                                   "callees 2 even@a.c:5 cycle\n"
                                   "main@a.c:7 -> helper@a.c:6 x2\n"
                                   "main@a.c:7 -> CALL_HELPER@a.c:1 x1\n"
                                   "main@a.c:7 -> fact@a.c:2 recursive x1\n"
                                   "main@a.c:7 -> odd@a.c:4 cycle x1\n"
                                   "CALL_HELPER@a.c:1 -> helper@a.c:6 x1\n"
                                   "fact@a.c:2 recursive -> fact@a.c:2 recursive x1 (cycle)\n"
                                   "odd@a.c:4 cycle -> even@a.c:5 cycle x1 (cycle)\n"
                                   "even@a.c:5 cycle -> odd@a.c:4 cycle x1 (cycle)\n");
}

// The centre is the macro's definition in b.h and the edge counts are uses, not calls. The
// captions cover four cases: used but no function, defined but unused, unknown, and a function.
// For helper the 4 calls are 2 from main, 1 from CALL_HELPER and 1 from other.
TEST_P(CallGraphTest, ANameThatIsNotAFunctionHasItsUsesFunctionsAsCallers)
{
    CallGraphOptions options;
    const CallGraph g = BuildCallGraph(*queries, "SIZE", options);
    EXPECT_FALSE(g.function);
    EXPECT_EQ(Describe(g, paths), "callers 1 main@a.c:7\n"
                                  "callers 1 other@b.c:2\n"
                                  "centre 0 SIZE@b.h:0\n"
                                  "main@a.c:7 -> SIZE@b.h:0 x1\n"
                                  "other@b.c:2 -> SIZE@b.h:0 x1\n");
    EXPECT_EQ(g.Caption(), "SIZE is not a function: the functions using it (2 uses in 2 functions)");
    EXPECT_EQ(BuildCallGraph(*queries, "unused_t", options).Caption(), "unused_t is not a function, and no function body uses it");
    EXPECT_EQ(BuildCallGraph(*queries, "nowhere", options).Caption(), "No function uses or defines nowhere");
    EXPECT_EQ(BuildCallGraph(*queries, "helper", options).Caption(),
              "Call graph of helper: 4 calls from 3 functions; it makes 0 calls");
}

TEST_P(CallGraphTest, TheBoundKeepsTheMostCalledAndSummarisesTheRest)
{
    // target is called i times by caller_i (1 to 30) and calls leaf and
    // mid once each; mid calls leaf.
    std::string text = "int leaf(void) { return 0; }\nint mid(void) { return leaf(); }\n"
                       "int target(void) { return leaf() + mid(); }\n";
    for (int i = 1; i <= 30; ++i) {
        text += "int caller_" + std::to_string(i) + "(void) { return 0";
        for (int k = 0; k < i; ++k)
            text += " + target()";
        text += "; }\n";
    }
    paths = {dir.File("many.c")};
    testutil::WriteFile(paths[0], text);
    queries = Queries(paths);

    // 10 nodes: the centre; the callees need 2 of their share, the callers
    // get the rest: 6 kept and one "+ 24 more callers".
    const CallGraph g = BuildCallGraph(*queries, "target", CallGraphOptions{1, 1, 10, {}});
    // The summary edge adds up the calls of the 24 callers left out: 1 + 2 + ... + 24 = 300. The
    // call from mid to leaf is shown although only one level of callees was asked for, because
    // both ends are in the graph.
    EXPECT_EQ(Describe(g, paths), "callers 1 caller_30@many.c:32\n"
                                  "callers 1 caller_29@many.c:31\n"
                                  "callers 1 caller_28@many.c:30\n"
                                  "callers 1 caller_27@many.c:29\n"
                                  "callers 1 caller_26@many.c:28\n"
                                  "callers 1 caller_25@many.c:27\n"
                                  "callers 1 + 24 more callers\n"
                                  "centre 0 target@many.c:2\n"
                                  "callees 1 leaf@many.c:0\n"
                                  "callees 1 mid@many.c:1\n"
                                  "caller_30@many.c:32 -> target@many.c:2 x30\n"
                                  "caller_29@many.c:31 -> target@many.c:2 x29\n"
                                  "caller_28@many.c:30 -> target@many.c:2 x28\n"
                                  "caller_27@many.c:29 -> target@many.c:2 x27\n"
                                  "caller_26@many.c:28 -> target@many.c:2 x26\n"
                                  "caller_25@many.c:27 -> target@many.c:2 x25\n"
                                  "+ 24 more callers -> target@many.c:2 x300\n"
                                  "target@many.c:2 -> leaf@many.c:0 x1\n"
                                  "target@many.c:2 -> mid@many.c:1 x1\n"
                                  "mid@many.c:1 -> leaf@many.c:0 x1\n");
    ASSERT_LE(g.nodes.size(), 10u);
    // Index 6 follows the six kept callers at 0 to 5. The parent of a summary node is the node
    // whose neighbours it stands for, here the centre.
    EXPECT_EQ(g.nodes[6].parents, std::vector<std::uint32_t>{g.Centre()});

    // Expanding the "+ 24 more" node gives the callers the whole bound
    // more: 16 and "+ 14 more"; three times, all 30.
    CallGraphOptions expanded{1, 1, 10, {{"target", g.nodes[g.Centre()].file, GraphSide::Callers}}};
    const CallGraph more = BuildCallGraph(*queries, "target", expanded);
    EXPECT_EQ(more.nodes.size(), 20u);
    EXPECT_EQ(MoreText(more.nodes[16]), "+ 14 more callers");
    // Repeating the same entry counts as expanding again: 6 + 3 * 10 = 36 covers the 30 callers,
    // leaving 30 + 1 + 2 = 33 nodes and no summary.
    expanded.expanded.resize(3, expanded.expanded.front());
    const CallGraph all = BuildCallGraph(*queries, "target", expanded);
    EXPECT_EQ(all.nodes.size(), 33u);
    EXPECT_TRUE(std::none_of(all.nodes.begin(), all.nodes.end(), [](const CallGraphNode& n) { return n.IsMore(); }));
}

TEST_P(CallGraphTest, OneMoreNodeStandsForALevelWhereEachParentLosesSome)
{
    // Depth 2: each of the 8 callers of target has 3 callers of its own;
    // 8 "+ N more" nodes would leave no room, so one stands for them all.
    std::string text = "int target(void) { return 0; }\n";
    for (int i = 0; i < 8; ++i) {
        const std::string caller = "c" + std::to_string(i);
        text += "int " + caller + "(void) { return target(); }\n";
        for (int k = 0; k < 3; ++k)
            text += "int " + caller + "_" + std::to_string(k) + "(void) { return " + caller + "(); }\n";
    }
    paths = {dir.File("deep.c")};
    testutil::WriteFile(paths[0], text);
    queries = Queries(paths);
    // The full graph would have 1 + 8 + 24 = 33 nodes. The centre and first level take 9 of the
    // 20, leaving 11 for the second: 10 functions and the one summary.
    const CallGraph g = BuildCallGraph(*queries, "target", CallGraphOptions{2, 0, 20, {}});
    ASSERT_LE(g.nodes.size(), 20u);
    std::vector<const CallGraphNode*> more;
    for (const CallGraphNode& n : g.nodes)
        if (n.IsMore())
            more.push_back(&n);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]->depth, 2);
    // 10 kept of the 24 (c0_*, c1_*, c2_*, c3_0); the other 14 are of c3 to c7.
    EXPECT_EQ(g.nodes.size(), 20u);
    EXPECT_EQ(more[0]->more, 14u);
    // Only callers that lost some of their own callers are parents of the summary: c3 lost two, c4
    // to c7 three each, which gives 2 + 12 = 14.
    EXPECT_EQ(more[0]->parents.size(), 5u);
}

// Bool() runs each test with false and then true; the lambda turns these into readable suffixes
// for the test names.
INSTANTIATE_TEST_SUITE_P(ClassifiedAndLarge, CallGraphTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Large" : "Classified"; });

// The values sit on both sides of the first separator, and 1234567 needs two. A count of one takes
// the singular, and the side chooses between caller and callee.
TEST(CallGraphText, NumbersAreGroupedByThousands)
{
    EXPECT_EQ(GroupedNumber(0), "0");
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1234), "1,234");
    EXPECT_EQ(GroupedNumber(1234567), "1,234,567");
    CallGraphNode one;
    one.more = 1;
    one.side = GraphSide::Callees;
    EXPECT_EQ(MoreText(one), "+ 1 more callee");
}

} // namespace
