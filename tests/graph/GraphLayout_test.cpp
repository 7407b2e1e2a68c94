// The call graph's DOT read back by Graphviz, and dot's layout: callers left
// of the centre, callees right, the boxes of the sizes asked for, every edge
// a curve with its count placed.
#include "graph/GraphLayout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

CallGraphNode Node(const char* name, std::uint32_t file, GraphSide side, int depth)
{
    CallGraphNode node;
    node.name = name;
    node.file = file;
    node.side = side;
    node.depth = depth;
    return node;
}

/// main and "odd\"name\\" call centre, which calls leaf and itself; a
/// "+ 3 more callers" node stands for the rest; main calls odd"name\ too
/// (within a column: its count an external label).
CallGraph SmallGraph()
{
    CallGraph g;
    g.name = "centre";
    g.nodes = {Node("main", 0, GraphSide::Callers, 1), Node("odd\"name\\", 1, GraphSide::Callers, 1),
               Node("", NO_GRAPH_FILE, GraphSide::Callers, 1), Node("centre", 0, GraphSide::Centre, 0),
               Node("leaf", NO_GRAPH_FILE, GraphSide::Callees, 1)};
    g.nodes[2].more = 3;
    g.nodes[2].parents = {3};
    g.nodes[3].recursive = true;
    g.edges = {{0, 3, 2, false}, {1, 3, 1, false}, {2, 3, 7, false}, {3, 3, 1, true}, {3, 4, 5, false}, {0, 1, 4, false}};
    return g;
}

const std::vector<std::string> PATHS = {"/src/a.c", "/src/lib/b.c"};

TEST(GraphLayout, TheDotParsesBackWithEveryNodeEdgeAndLabel)
{
    const CallGraph g = SmallGraph();
    std::string plain, error;
    ASSERT_TRUE(RenderDot(CallGraphDot(g, PATHS), "plain", plain, error)) << error;
    // plain: "node NAME X Y W H LABEL ...", "edge TAIL HEAD ...".
    std::vector<std::string> edges;
    std::size_t nodes = 0;
    std::istringstream lines(plain);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, tail, head;
        fields >> word >> tail >> head;
        nodes += word == "node";
        if (word == "edge")
            edges.push_back(tail + "->" + head);
    }
    EXPECT_EQ(nodes, 5u);
    EXPECT_NE(plain.find("\"main\\na.c\""), std::string::npos) << plain;
    EXPECT_NE(plain.find("\"odd\\\"name\\\\\\nb.c\""), std::string::npos) << plain;
    EXPECT_NE(plain.find("\"+ 3 more callers\""), std::string::npos) << plain;
    EXPECT_NE(plain.find(" leaf "), std::string::npos) << plain; // no file: the name alone
    EXPECT_EQ(edges, (std::vector<std::string>{"n0->n1", "n0->n3", "n1->n3", "n2->n3", "n3->n3", "n3->n4"}));
    EXPECT_NE(CallGraphDot(g, PATHS).find("n0 -> n1 [xlabel=\"4\", constraint=false]"), std::string::npos);

    // And the SVG Graphviz draws of it.
    std::string svg;
    ASSERT_TRUE(RenderDot(CallGraphDot(g, PATHS), "svg", svg, error)) << error;
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("more callers"), std::string::npos);
}

TEST(GraphLayout, CallersLeftCalleesRightInBoxesOfTheSizesAsked)
{
    const CallGraph g = SmallGraph();
    std::vector<GraphSize> sizes(g.nodes.size(), GraphSize{90, 30});
    sizes[3] = {144, 36};
    GraphLayout layout;
    std::string error;
    ASSERT_TRUE(LayOutCallGraph(g, PATHS, sizes, layout, error)) << error;
    ASSERT_EQ(layout.centres.size(), 5u);
    for (std::uint32_t caller : {0u, 1u, 2u})
        EXPECT_LT(layout.centres[caller].x, layout.centres[3].x);
    EXPECT_LT(layout.centres[3].x, layout.centres[4].x);
    EXPECT_DOUBLE_EQ(layout.boxes[3].width, 144);
    EXPECT_DOUBLE_EQ(layout.boxes[3].height, 36);
    EXPECT_DOUBLE_EQ(layout.boxes[0].width, 90);
    ASSERT_EQ(layout.edges.size(), g.edges.size());
    for (const LaidOutEdge& edge : layout.edges) {
        ASSERT_GE(edge.curve.size(), 4u);
        EXPECT_EQ((edge.curve.size() - 1) % 3, 0u);
        EXPECT_GE(edge.label.x, 0);
        EXPECT_LE(edge.label.x, layout.size.width);
        EXPECT_GE(edge.label.y, 0);
        EXPECT_LE(edge.label.y, layout.size.height);
    }
    EXPECT_GT(layout.edges[5].label.x + layout.edges[5].label.y, 0); // the external label read back too
    // The call into leaf ends at leaf's box, left side (y grows downward).
    const LaidOutEdge& toLeaf = layout.edges[4];
    ASSERT_TRUE(toLeaf.hasArrow);
    EXPECT_NEAR(toLeaf.arrowTip.x, layout.centres[4].x - 45, 2.0);
}

} // namespace
