// vxr graph: the call graph around a name, as DOT, as SVG drawn by Graphviz,
// or as JSON with its nodes and edges.
#include "tools/VxrCommands.h"

#include "graph/GraphLayout.h"
#include "query/CCallGraph.h"
#include "query/CNameQueries.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

const char GRAPH_USAGE[] =
    "usage: vxr graph [--callers N] [--callees M] [--max-nodes K] [--format dot|svg|json] DB.vxr NAME\n\n"
    "Prints the call graph around NAME: the functions calling it to depth N\n"
    "(default 1), the functions it calls to depth M (default 1), each edge with\n"
    "its count of call sites. At most K nodes (default 200): the most-called are\n"
    "kept, the rest of each function's callers or callees become one \"+ N more\n"
    "callers\" node. A name that is not a function (a macro, a type) gets the\n"
    "functions using it as callers and no callees. --format dot (the default)\n"
    "prints DOT for Graphviz's dot, svg the drawing Graphviz makes of it, json\n"
    "one object with the caption, the nodes (name, path, line from 1, side,\n"
    "depth, recursive, cycle; more and parents for a \"+ N more\" node) and the\n"
    "edges (from, to, count, cycle). The caption goes to standard error when\n"
    "the graph has no calls.\n"
    "Exit status: 0 success, 1 a damaged or unreadable database or a drawing\n"
    "Graphviz could not make, 2 bad usage.\n";

struct GraphArgs {
    CallGraphOptions options;
    std::string format = "dot";
    std::vector<std::string> args;
};

bool ParseCount(std::string_view text, long long max, long long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 && value <= max;
}

int Usage(const char* problem, const char* what = "")
{
    std::fprintf(stderr, "vxr graph: %s%s\n%s", problem, what, GRAPH_USAGE);
    return EXIT_USAGE;
}

/// -1 when the arguments fit, otherwise the exit status.
int Parse(int argc, char** argv, GraphArgs& parsed)
{
    bool onlyArgs = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (onlyArgs || arg.size() < 2 || arg[0] != '-') {
            parsed.args.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyArgs = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(GRAPH_USAGE, stdout);
            return EXIT_OK;
        }
        // --option VALUE or --option=VALUE
        std::string_view name = arg.substr(0, arg.find('='));
        std::string_view value;
        if (name.size() < arg.size())
            value = arg.substr(name.size() + 1);
        else if (name == "--callers" || name == "--callees" || name == "--max-nodes" || name == "--format") {
            if (i + 1 >= argc)
                return Usage(argv[i], " needs a value");
            value = argv[++i];
        }
        long long n = 0;
        if (name == "--format") {
            if (value != "dot" && value != "svg" && value != "json")
                return Usage("--format is dot, svg or json, not ", std::string(value).c_str());
            parsed.format = value;
        } else if (name == "--callers" || name == "--callees") {
            if (!ParseCount(value, 100, n))
                return Usage(std::string(name).c_str(), " is a depth from 0 to 100");
            (name == "--callers" ? parsed.options.callers : parsed.options.callees) = static_cast<int>(n);
        } else if (name == "--max-nodes") {
            if (!ParseCount(value, 1000000, n) || n < 1)
                return Usage("--max-nodes is a count from 1 to 1000000");
            parsed.options.maxNodes = static_cast<std::size_t>(n);
        } else {
            return Usage("unknown option ", argv[i]);
        }
    }
    if (parsed.args.size() != 2)
        return Usage(parsed.args.size() > 2 ? "too many arguments" : "missing arguments");
    return -1;
}

const char* SideName(GraphSide side)
{
    return side == GraphSide::Callers ? "callers" : side == GraphSide::Centre ? "centre" : "callees";
}

std::string Json(const CallGraph& g, const std::vector<std::string>& paths)
{
    nlohmann::ordered_json nodes = nlohmann::ordered_json::array();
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
        node["path"] = n.file < paths.size() ? nlohmann::ordered_json(paths[n.file]) : nlohmann::ordered_json();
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

int RunGraph(int argc, char** argv)
{
    GraphArgs parsed;
    if (int status = Parse(argc, argv, parsed); status >= 0)
        return status;
    std::unique_ptr<CNameQueries> queries = Classify("graph", parsed.args[0]);
    if (!queries)
        return EXIT_FAILED;
    const CallGraph graph = BuildCallGraph(*queries, parsed.args[1], parsed.options);
    if (graph.edges.empty())
        std::fprintf(stderr, "vxr graph: %s\n", Printable(graph.Caption()).c_str());
    if (parsed.format == "json") {
        std::fputs(Json(graph, queries->Paths()).c_str(), stdout);
        return EXIT_OK;
    }
    const std::string dot = CallGraphDot(graph, queries->Paths());
    if (parsed.format == "dot") {
        std::fputs(dot.c_str(), stdout);
        return EXIT_OK;
    }
    std::string svg, error;
    if (!RenderDot(dot, "svg", svg, error)) {
        std::fprintf(stderr, "vxr graph: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    return EXIT_OK;
}
