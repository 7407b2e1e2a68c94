// vxr graph: the call graph around a name, as DOT, as SVG drawn by Graphviz,
// or as JSON with its nodes and edges.
#include "tools/VxrCommands.h"

#include "tools/CommandLine.h"

#include "graph/GraphLayout.h"
#include "query/CCallGraph.h"
#include "query/CNameQueries.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

/// A count option's value from 0 (or 1) to max; false, with nothing set, when it is not one.
bool ParseCount(const std::string& text, long long least, long long max, long long& value)
{
    // from_chars takes no leading blanks and no plus sign, and it reports an error for empty text
    // or a number too big for long long.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing text: "12x" parses as 12 but stops before the x, so it is not
    // a count. The range is tested last, with both bounds allowed.
    return error == std::errc() && end == text.data() + text.size() && value >= least && value <= max;
}

/// The options into options and format; -1 when they fit, otherwise the exit status.
int ReadOptions(const ParsedArgs& parsed, CallGraphOptions& options, std::string& format)
{
    // Shared by the three counts and read only after ParseCount has accepted one, so the casts
    // below get a value already within range.
    long long n = 0;
    for (const char* depth : {"--callers", "--callees"})
        if (parsed.Has(depth)) {
            // 0 is a valid depth, while --max-nodes starts at 1.
            if (!ParseCount(parsed.Value(depth), 0, 100, n))
                return UsageError(GRAPH_COMMAND, std::string(depth) + " is a depth from 0 to 100");
            (std::string_view(depth) == "--callers" ? options.callers : options.callees) = static_cast<int>(n);
        }
    if (parsed.Has("--max-nodes")) {
        if (!ParseCount(parsed.Value("--max-nodes"), 1, 1000000, n))
            return UsageError(GRAPH_COMMAND, "--max-nodes is a count from 1 to 1000000");
        options.maxNodes = static_cast<std::size_t>(n);
    }
    // Without the option, format keeps what the caller put in it.
    if (parsed.Has("--format")) {
        format = parsed.Value("--format");
        // RunGraph relies on this test: it compares with json and dot only and draws an SVG for
        // whatever is left.
        if (format != "dot" && format != "svg" && format != "json")
            return UsageError(GRAPH_COMMAND, "--format is dot, svg or json, not " + format);
    }
    // Exit statuses are 0 or more, so -1 can't be mistaken for one; the caller goes on only when
    // the result is negative.
    return -1;
}

const char* SideName(GraphSide side)
{
    return side == GraphSide::Callers ? "callers" : side == GraphSide::Centre ? "centre" : "callees";
}

// Builds the whole object in memory and returns it as one line of text. The ordered type keeps
// keys in the order they are added here.
std::string Json(const CallGraph& g, const std::vector<std::string>& paths)
{
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
    // A node's id is its position in g.nodes, so no node may be skipped or reordered here.
    for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
        const CallGraphNode& n = g.nodes[i];
        nlohmann::ordered_json node = {{"id", i}};
        if (n.IsMore()) {
            node["name"] = MoreText(n);
            node["more"] = n.more;
            node["parents"] = n.parents;
        } else {
            node["name"] = n.name;
        }
        // A file number outside paths gives null rather than a read past the end. The key stays,
        // so a reader finds it in every node.
        node["path"] = n.file < paths.size() ? nlohmann::ordered_json(paths[n.file]) : nlohmann::ordered_json();
        // Lines count from 0 in the graph and from 1 in the output: a stored 0 prints as 1. A name
        // with no definition gets null.
        node["line"] = n.defined ? nlohmann::ordered_json(n.line + 1) : nlohmann::ordered_json();
        node["side"] = SideName(n.side);
        node["depth"] = n.depth;
        node["recursive"] = n.recursive;
        node["cycle"] = n.inCycle;
        nodes.push_back(std::move(node));
    }
    nlohmann::ordered_json edges = nlohmann::ordered_json::array();
    for (const CallGraphEdge& e : g.edges)
        edges.push_back({{"from", e.from}, {"to", e.to}, {"count", e.count}, {"cycle", e.cycle}});
    nlohmann::ordered_json out = {{"name", g.name},  {"caption", g.Caption()}, {"function", g.function},
                                  {"nodes", nodes}, {"edges", edges}};
    // Names and paths from a database need not be UTF-8: such bytes become U+FFFD.
    return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace

// The defaults in these texts are only words: "dot" is set in RunGraph, the counts come from
// CallGraphOptions, and ReadOptions holds the ranges. A change to one needs the other.
const CommandSpec GRAPH_COMMAND = {
    "graph",
    {"[--callers N] [--callees M] [--max-nodes K] [--format dot|svg|json] DB.vxr NAME"},
    "DB.vxr NAME",
    "the call graph around NAME (DOT, SVG or JSON)",
    "Prints the call graph around NAME: the functions calling it, and what it\n"
    "calls, each edge with its count of call sites. The most-called are kept\n"
    "and the rest of each function's callers or callees become one \"+ N more\n"
    "callers\" node. A name that is not a function (a macro, a type) gets the\n"
    "functions using it as callers and no callees. The caption goes to standard\n"
    "error when the graph has no calls.\n",
    {
        {0, "callers", "N", "callers to depth N (default 1)"},
        {0, "callees", "M", "callees to depth M (default 1)"},
        {0, "max-nodes", "K", "at most K nodes, \"+ N more\" nodes included (default 200)"},
        {0, "format", "F", "dot (the default: DOT for Graphviz's dot), svg (the drawing\n"
                           "Graphviz makes of it) or json (one object: the caption, the\n"
                           "nodes with name, path, line from 1, side, depth, recursive,\n"
                           "cycle, and more and parents for a \"+ N more\" node; the\n"
                           "edges with from, to, count, cycle)"},
    },
    "Exit status: 0 success, 1 a damaged or unreadable database or a drawing\n"
    "Graphviz could not make, 2 bad usage.\n",
    2,
    2,
};

int RunGraph(int argc, char** argv)
{
    ParsedArgs parsed;
    // A successful parse must leave two arguments, since args[0] and args[1] are read below
    // without a check.
    if (int status = ParseCommandLine(GRAPH_COMMAND, argc, argv, parsed); status >= 0)
        return status;
    CallGraphOptions options;
    std::string format = "dot";
    if (int status = ReadOptions(parsed, options, format); status >= 0)
        return status;
    std::unique_ptr<CNameQueries> queries = ClassifyDatabase("graph", parsed.args[0]);
    if (!queries)
        return EXIT_FAILED;
    const CallGraph graph = BuildCallGraph(*queries, parsed.args[1], options);
    // Not a failure: the caption goes to standard error, so standard output holds only the graph,
    // which is still printed with status 0.
    if (graph.edges.empty())
        std::fprintf(stderr, "vxr graph: %s\n", Printable(graph.Caption()).c_str());
    if (format == "json") {
        std::fputs(Json(graph, queries->Paths()).c_str(), stdout);
        return EXIT_OK;
    }
    // The same DOT text is either printed or handed to Graphviz, so both formats show one graph.
    const std::string dot = CallGraphDot(graph, queries->Paths());
    if (format == "dot") {
        std::fputs(dot.c_str(), stdout);
        return EXIT_OK;
    }
    std::string svg, error;
    // The drawing is collected in svg first, so a failure leaves standard output empty.
    if (!RenderDot(dot, "svg", svg, error)) {
        std::fprintf(stderr, "vxr graph: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    return EXIT_OK;
}
