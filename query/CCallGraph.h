// The call graph around a name: who calls it, to a depth, and what it
// calls, to a depth, from the classification of each use (the enclosing
// function, and whether a '(' follows). Built over a CNameQueries, so a
// classic database is classified first as the other questions about a name
// are, and a large one answers from what it stores.
//
// A node is a function (or a function-like macro, whose body calls what it
// names) and the file its body is in: static functions of one name in two
// files are two nodes. A call resolves to a definition of the name in the
// calling file when there is one, else to the first definition elsewhere
// (file order); a name defined nowhere in the database resolves to no file.
//
// The graph is bounded: each level (callers at depth 1, callees at depth 1,
// callers at depth 2, ...) gets an equal share of the nodes still free, its
// most-called candidates are kept and the rest of each parent's candidates
// become one "+ N more callers" (or callees) node (one for the whole level
// when one for each would crowd out the functions). Only kept nodes are
// followed further. Edges count call sites; an edge inside a cycle (a
// strongly connected set of nodes) is marked, a function calling itself is
// marked recursive.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CNameQueries;

/// The node's file when the name is defined nowhere in the database.
constexpr std::uint32_t NO_GRAPH_FILE = 0xFFFFFFFFu;

enum class GraphSide : std::uint8_t { Centre, Callers, Callees };

struct CallGraphNode {
    std::string name;                   ///< the function; empty for a "+ N more" node
    std::uint32_t file = NO_GRAPH_FILE; ///< the file its body (definition) is in
    std::uint64_t line = 0;             ///< its definition's line (0-based), when defined
    bool defined = false;               ///< line names a definition in file
    GraphSide side = GraphSide::Centre;
    int depth = 0;                      ///< 0 for the centre, then 1, 2, ... away from it
    std::uint64_t calls = 0;            ///< call sites on the edges that brought it in (the sort key)
    bool recursive = false;             ///< it calls itself
    bool inCycle = false;               ///< in a cycle of two or more functions
    std::uint64_t more = 0;             ///< a "+ N more" node: how many functions it stands for
    /// A "+ N more" node: the nodes whose callers or callees they are (one,
    /// or all that lost some on its level when one node stands for them all).
    std::vector<std::uint32_t> parents;

    bool IsMore() const { return more > 0; }
};

struct CallGraphEdge {
    std::uint32_t from = 0; ///< the caller's node
    std::uint32_t to = 0;   ///< the callee's node
    std::uint64_t count = 0; ///< call sites (for a "+ N more" node, those of the functions it stands for)
    bool cycle = false;     ///< both ends in one cycle (a recursive call included)
};

/// A node to follow past the bound, as a reader expanding its "+ N more"
/// node asks: its callers (or callees) get the whole bound more than their
/// share, once for each time it is listed.
struct CallGraphExpansion {
    std::string name;
    std::uint32_t file = NO_GRAPH_FILE;
    GraphSide side = GraphSide::Callers;
    friend bool operator==(const CallGraphExpansion&, const CallGraphExpansion&) = default;
};

struct CallGraphOptions {
    int callers = 1;            ///< depth of callers
    int callees = 1;            ///< depth of callees
    std::size_t maxNodes = 200; ///< the bound, "+ N more" nodes included
    std::vector<CallGraphExpansion> expanded;
};

struct CallGraph {
    /// Nodes in call order: the farthest callers first, the centre, then the
    /// callees by depth; within a level the most-called first. Node 0 is not
    /// necessarily the centre: see Centre().
    std::vector<CallGraphNode> nodes;
    std::vector<CallGraphEdge> edges;
    std::string name;           ///< the centre's name
    bool known = false;         ///< the name is in the database
    bool function = true;       ///< false: a macro, type, variable...: its uses' functions as callers, no callees
    std::uint64_t callerSites = 0; ///< uses of the centre in bodies (calls only, for a function)
    std::uint64_t callerFunctions = 0; ///< the functions those are in
    std::uint64_t calleeSites = 0; ///< calls in the centre's bodies

    std::uint32_t Centre() const;
    /// One line saying what the graph shows, or that there is nothing to show.
    std::string Caption() const;
};

CallGraph BuildCallGraph(const CNameQueries& queries, std::string_view name, const CallGraphOptions& options = {});

/// "+ 1,234 more callers": a "+ N more" node's text.
std::string MoreText(const CallGraphNode& node);
/// n with a comma between each three digits: 1234567 is "1,234,567".
std::string GroupedNumber(std::uint64_t n);
