#include "graph/GraphLayout.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cstdio>
#include <map>
#include <memory>

extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace {

/// text as a DOT string's contents: quotes and backslashes escaped, a line
/// break as DOT's \n, other control bytes (which a database's names may
/// hold) as blanks.
std::string DotEscaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    }
    return out;
}

std::string Number(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return buf;
}

/// The column a node is in: callers at negative depths, callees positive.
int Column(const CallGraphNode& node)
{
    return node.side == GraphSide::Callers ? -node.depth : node.side == GraphSide::Centre ? 0 : node.depth;
}

std::string NodeId(std::uint32_t i)
{
    return "n" + std::to_string(i);
}

/// One Graphviz context for the process, with two plugins built in: dot's
/// layout and the core renderers (SVG, DOT, plain). No others are loaded,
/// the text layout by Pango (and so fontconfig) among them: Graphviz then
/// sizes text from its own font metrics, so the layout and the drawing are
/// the same on every machine, whatever fonts it has.
GVC_t* Context()
{
    static const lt_symlist_t builtins[] = {
        {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
        {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
        {nullptr, nullptr},
    };
    static GVC_t* context = gvContextPlugins(builtins, 0);
    return context;
}

using GraphPtr = std::unique_ptr<Agraph_t, int (*)(Agraph_t*)>;

GraphPtr ReadDot(const std::string& dot, std::string& error)
{
    GraphPtr graph(agmemread(dot.c_str()), agclose);
    if (!graph)
        error = "the DOT text does not parse";
    return graph;
}

} // namespace

std::string NodeLabel(const CallGraph& graph, std::uint32_t i, const std::vector<std::string>& paths)
{
    const CallGraphNode& node = graph.nodes[i];
    if (node.IsMore())
        return MoreText(node);
    if (node.file >= paths.size())
        return node.name;
    const std::string& path = paths[node.file];
    return node.name + "\n" + path.substr(path.rfind('/') + 1);
}

std::string CallGraphDot(const CallGraph& graph, const std::vector<std::string>& paths, const std::vector<GraphSize>& sizes)
{
    // Courier: Graphviz sizes text by its own metrics of the PostScript
    // fonts (see Context), and the names read best in a fixed pitch.
    std::string dot = "digraph calls {\n"
                      "  graph [rankdir=LR, nodesep=0.2, ranksep=0.7];\n"
                      "  node [shape=box, style=rounded, fontname=\"Courier\", fontsize=10];\n"
                      "  edge [fontname=\"Courier\", fontsize=9];\n";
    for (std::uint32_t i = 0; i < graph.nodes.size(); ++i) {
        const CallGraphNode& node = graph.nodes[i];
        // A box of a fixed size holds a text its window draws.
        const bool fixed = i < sizes.size();
        dot += "  " + NodeId(i) + " [label=\"" + (fixed ? std::string() : DotEscaped(NodeLabel(graph, i, paths))) + "\"";
        if (node.side == GraphSide::Centre)
            dot += ", style=\"rounded,bold\"";
        else if (node.IsMore())
            dot += ", style=\"rounded,dashed\"";
        if ((node.recursive || node.inCycle) && !fixed)
            dot += ", peripheries=2";
        if (fixed)
            dot += ", fixedsize=true, width=" + Number(sizes[i].width / 72) + ", height=" + Number(sizes[i].height / 72);
        dot += "];\n";
    }
    // Each depth a column: callers left of the centre, callees right.
    std::map<int, std::string> columns;
    for (std::uint32_t i = 0; i < graph.nodes.size(); ++i)
        columns[Column(graph.nodes[i])] += " " + NodeId(i) + ";";
    for (const auto& [column, ids] : columns)
        dot += "  { rank=same;" + ids + " }\n";
    for (const CallGraphEdge& edge : graph.edges) {
        // Only calls from one column to the next place the columns; calls
        // back or within a column are drawn, not ranked. Their counts are
        // external labels: a label on such an edge makes Graphviz 2.43's dot
        // free its layout twice.
        const bool ranked = Column(graph.nodes[edge.from]) < Column(graph.nodes[edge.to]);
        dot += "  " + NodeId(edge.from) + " -> " + NodeId(edge.to) + (ranked ? " [label=\"" : " [xlabel=\"")
               + std::to_string(edge.count) + "\"";
        if (!ranked)
            dot += ", constraint=false";
        if (edge.cycle)
            dot += ", style=bold";
        dot += "];\n";
    }
    return dot + "}\n";
}

bool LayOutCallGraph(const CallGraph& graph, const std::vector<std::string>& paths, const std::vector<GraphSize>& sizes,
                     GraphLayout& layout, std::string& error)
{
    GraphPtr g = ReadDot(CallGraphDot(graph, paths, sizes), error);
    if (!g)
        return false;
    if (gvLayout(Context(), g.get(), "dot") != 0) {
        error = "Graphviz could not lay the graph out";
        return false;
    }
    const boxf bb = GD_bb(g.get());
    auto point = [&](pointf p) { return GraphPoint{p.x - bb.LL.x, bb.UR.y - p.y}; };
    layout = GraphLayout{};
    layout.size = {bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y};
    std::vector<Agnode_t*> nodes;
    for (std::uint32_t i = 0; i < graph.nodes.size(); ++i) {
        Agnode_t* n = agnode(g.get(), const_cast<char*>(NodeId(i).c_str()), 0);
        nodes.push_back(n);
        layout.centres.push_back(n ? point(ND_coord(n)) : GraphPoint{});
        layout.boxes.push_back(n ? GraphSize{ND_width(n) * 72, ND_height(n) * 72} : GraphSize{});
    }
    for (const CallGraphEdge& edge : graph.edges) {
        LaidOutEdge out;
        Agedge_t* e = nodes[edge.from] && nodes[edge.to] ? agedge(g.get(), nodes[edge.from], nodes[edge.to], nullptr, 0) : nullptr;
        if (e && ED_spl(e) && ED_spl(e)->size > 0) {
            const bezier& bz = ED_spl(e)->list[0];
            for (int k = 0; k < bz.size; ++k)
                out.curve.push_back(point(bz.list[k]));
            out.hasArrow = bz.eflag != 0;
            if (out.hasArrow)
                out.arrowTip = point(bz.ep);
        }
        if (e && ED_label(e))
            out.label = point(ED_label(e)->pos);
        else if (e && ED_xlabel(e))
            out.label = point(ED_xlabel(e)->pos);
        layout.edges.push_back(std::move(out));
    }
    gvFreeLayout(Context(), g.get());
    return true;
}

bool RenderDot(const std::string& dot, const char* format, std::string& out, std::string& error)
{
    GraphPtr g = ReadDot(dot, error);
    if (!g)
        return false;
    if (gvLayout(Context(), g.get(), "dot") != 0) {
        error = "Graphviz could not lay the graph out";
        return false;
    }
    char* data = nullptr;
    unsigned int length = 0;
    const int status = gvRenderData(Context(), g.get(), format, &data, &length);
    if (status == 0 && data)
        out.assign(data, length);
    else
        error = std::string("Graphviz cannot render ") + format;
    if (data)
        gvFreeRenderData(data);
    gvFreeLayout(Context(), g.get());
    return status == 0;
}
