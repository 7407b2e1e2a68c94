// A call graph laid out and drawn by Graphviz (libgvc): the graph as DOT,
// dot's layout left to right (callers on the left, callees on the right,
// each depth a column), read back as boxes and edge curves for a window to
// draw, or rendered by Graphviz itself (SVG, PNG).
//
// Graphviz keeps global state and is not thread-safe: call these from one
// thread at a time.
#pragma once

#include "query/CCallGraph.h"

#include <string>
#include <vector>

/// A point in points (1/72 inch), y growing downward from the layout's top left.
struct GraphPoint {
    double x = 0;
    double y = 0;
};

struct GraphSize {
    double width = 0;
    double height = 0;
};

struct LaidOutEdge {
    /// A cubic B-spline as Graphviz gives it: the first point, then three
    /// points for each further segment (control, control, end).
    std::vector<GraphPoint> curve;
    /// Where the arrow head ends (on the callee's box); the curve stops short of it.
    GraphPoint arrowTip;
    bool hasArrow = false;
    GraphPoint label; ///< the centre of the count's text
};

struct GraphLayout {
    GraphSize size;
    std::vector<GraphPoint> centres; ///< each node's centre, in the graph's node order
    std::vector<GraphSize> boxes;    ///< each node's size
    std::vector<LaidOutEdge> edges;  ///< in the graph's edge order
};

/// What a node's box says: the function and the base name of its file on a
/// second line ("+ N more callers" for such a node).
std::string NodeLabel(const CallGraph& graph, std::uint32_t node, const std::vector<std::string>& paths);

/// The graph as DOT: one node per function with its label, one edge per
/// caller and callee with its count. sizes (in points, one per node), when
/// given, fix the boxes' sizes, as a window that measures its own text needs.
std::string CallGraphDot(const CallGraph& graph, const std::vector<std::string>& paths,
                         const std::vector<GraphSize>& sizes = {});

/// Lays the graph out with dot, each node's box of the size given (points).
/// False with error set when Graphviz fails.
bool LayOutCallGraph(const CallGraph& graph, const std::vector<std::string>& paths, const std::vector<GraphSize>& sizes,
                     GraphLayout& layout, std::string& error);

/// DOT text laid out by dot and rendered in format ("svg", "png", "dot",
/// ...). False with error set when the text does not parse or Graphviz
/// cannot render it.
bool RenderDot(const std::string& dot, const char* format, std::string& out, std::string& error);
