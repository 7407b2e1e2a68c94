#include "query/CCallGraph.h"

#include "query/CNameQueries.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

/// A function by name and the file its body is in. The name views the
/// queries' text or the builder's own copies, which outlive the build.
struct NodeKey {
    std::string_view name;
    std::uint32_t file = NO_GRAPH_FILE;
    /// The name's number, where the uses tell it (BodyUse::functionName):
    /// then keys of one level are told apart by numbers, not texts. Not
    /// part of the key's order.
    std::uint32_t number = BodyUse::NO_FUNCTION_NAME;
    friend bool operator==(const NodeKey& a, const NodeKey& b)
    {
        return a.file == b.file && a.number == b.number
               && (a.number != BodyUse::NO_FUNCTION_NAME || a.name == b.name);
    }
    friend auto operator<=>(const NodeKey& a, const NodeKey& b)
    {
        return std::tie(a.name, a.file) <=> std::tie(b.name, b.file);
    }
};

struct NodeKeyHash {
    // Not noexcept: so libstdc++ keeps each node's hash, where it would
    // otherwise work it out again at every rehash and every step along a
    // bucket (NULL's callers are some 100,000 keys).
    std::size_t operator()(const NodeKey& key) const
    {
        const std::size_t name = key.number != BodyUse::NO_FUNCTION_NAME ? std::hash<std::uint32_t>()(key.number)
                                                                          : std::hash<std::string_view>()(key.name);
        return name * 31 + key.file;
    }
};

/// node -> call sites to or from it: one for most functions (each of
/// NULL's 100,000 callers is a caller of the centre alone), so that one is
/// kept in place and only more go to the heap.
class Parents {
public:
    using Entry = std::pair<std::uint32_t, std::uint64_t>;

    Entry* begin() { return m_more.empty() ? &m_one : m_more.data(); }
    Entry* end() { return m_more.empty() ? &m_one + m_count : m_more.data() + m_more.size(); }
    const Entry* begin() const { return const_cast<Parents*>(this)->begin(); }
    const Entry* end() const { return const_cast<Parents*>(this)->end(); }

    void Add(std::uint32_t node, std::uint64_t sites)
    {
        for (auto& [parent, count] : *this)
            if (parent == node) {
                count += sites;
                return;
            }
        if (m_count++ == 0) {
            m_one = {node, sites};
            return;
        }
        if (m_more.empty())
            m_more.push_back(m_one);
        m_more.emplace_back(node, sites);
    }

private:
    Entry m_one{};
    std::size_t m_count = 0;
    std::vector<Entry> m_more; ///< every entry, once there are two
};

/// The functions one level out by key: the nodes each joins and the call sites to or from each.
using Found = std::unordered_map<NodeKey, Parents, NodeKeyHash>;

/// A function one level out, not yet a node: the nodes it would join and
/// the call sites to or from each.
struct Candidate {
    NodeKey key;
    std::uint64_t calls = 0;
    Parents parents;
};

class CGraphBuilder {
public:
    CGraphBuilder(const CNameQueries& queries, std::string_view name, const CallGraphOptions& options)
        : m_queries(queries), m_options(options)
    {
        m_graph.name = name;
    }

    CallGraph Build()
    {
        const std::vector<QueryPlace>& defs = Definitions(m_graph.name);
        for (const QueryPlace& def : defs)
            m_centreFiles.insert(def.file);
        // Not a function: defined or declared, but never as a function.
        std::vector<QueryPlace> declared = m_queries.Definitions(m_graph.name, true);
        m_graph.function = declared.empty() || std::any_of(declared.begin(), declared.end(), [](const QueryPlace& p) {
                               return p.defKind == DK_FUNCTION;
                           });
        AddCentre();

        std::vector<std::uint32_t> callers{0}, callees{0};
        const int calleeDepth = m_graph.function ? m_options.callees : 0;
        for (int depth = 1; depth <= std::max(m_options.callers, calleeDepth); ++depth) {
            std::vector<Candidate> up, down;
            if (depth <= m_options.callers)
                up = Collect(callers, GraphSide::Callers, depth == 1);
            if (depth <= calleeDepth)
                down = Collect(callees, GraphSide::Callees, depth == 1);
            // A fair share of the nodes left for each level still to come;
            // what one side of this depth does not need, the other may use.
            const int later = std::max(0, m_options.callers - depth) + std::max(0, calleeDepth - depth);
            const int now = (depth <= m_options.callers) + (depth <= calleeDepth);
            const std::size_t used = m_graph.nodes.size();
            const std::size_t free = m_options.maxNodes > used ? m_options.maxNodes - used : 0;
            const std::size_t fair = free / static_cast<std::size_t>(now + later);
            std::size_t upShare = fair, downShare = fair;
            if (down.size() < fair)
                upShare = free - fair * static_cast<std::size_t>(later) - (downShare = down.size());
            else if (up.size() < fair)
                downShare = free - fair * static_cast<std::size_t>(later) - (upShare = up.size());
            if (depth <= m_options.callers)
                callers = Choose(std::move(up), GraphSide::Callers, depth, upShare);
            if (depth <= calleeDepth)
                callees = Choose(std::move(down), GraphSide::Callees, depth, downShare);
        }
        // The calls among the farthest nodes, so that a cycle closing there is seen.
        Collect(callers, GraphSide::Callers, false);
        if (calleeDepth > 0)
            Collect(callees, GraphSide::Callees, false);
        m_graph.known = !declared.empty() || m_graph.nodes.size() > 1;
        MarkCycles();
        PutInCallOrder();
        return std::move(m_graph);
    }

private:
    /// name, in storage of the builder's own that outlives the build.
    std::string_view Kept(std::string_view name)
    {
        return m_names.emplace_back(name);
    }

    const std::vector<QueryPlace>& Definitions(std::string_view name)
    {
        auto it = m_definitions.find(name);
        if (it == m_definitions.end())
            it = m_definitions.emplace(Kept(name), m_queries.Definitions(name)).first;
        return it->second;
    }

    /// name as a key of m_definitions: a view that outlives the build.
    std::string_view Interned(std::string_view name)
    {
        Definitions(name);
        return m_definitions.find(name)->first;
    }

    /// The file a call of name from file resolves to.
    std::uint32_t Resolve(std::string_view name, std::uint32_t file)
    {
        const std::vector<QueryPlace>& defs = Definitions(name);
        if (defs.empty())
            return NO_GRAPH_FILE;
        for (const QueryPlace& def : defs)
            if (def.file == file)
                return file;
        return defs.front().file;
    }

    void AddCentre()
    {
        CallGraphNode centre;
        centre.name = m_graph.name;
        const std::vector<QueryPlace>& defs = Definitions(m_graph.name);
        // A function's own definition before a macro's or a type's of the same name.
        auto best = std::find_if(defs.begin(), defs.end(), [](const QueryPlace& p) { return p.defKind == DK_FUNCTION; });
        if (best == defs.end())
            best = defs.begin();
        if (best != defs.end()) {
            centre.file = best->file;
            centre.line = best->line;
            centre.defined = true;
        }
        m_graph.nodes.push_back(centre);
    }

    /// The node key names, if it is one already; the centre is every
    /// function of its name whose body is in one of its definitions' files.
    std::optional<std::uint32_t> NodeOf(const NodeKey& key) const
    {
        if (key.name == m_graph.name && (m_centreFiles.empty() || m_centreFiles.count(key.file)))
            return 0;
        auto it = m_nodes.find(key);
        if (it == m_nodes.end())
            return std::nullopt;
        return it->second;
    }

    /// The calls into (callers) or out of (callees) node p, by the function at their other end.
    void Gather(std::uint32_t p, GraphSide side, Found& found,
                bool centre)
    {
        const CallGraphNode node = m_graph.nodes[p];
        if (side == GraphSide::Callers) {
            const bool anyUse = centre && !m_graph.function;
            const std::vector<BodyUse> uses = m_queries.BodyUses(node.name);
            found.reserve(found.size() + uses.size());
            for (const BodyUse& use : uses) {
                if (!use.call && !anyUse)
                    continue;
                if (!centre && Resolve(node.name, use.file) != node.file)
                    continue;
                found[NodeKey{use.function, use.file, use.functionName}].Add(p, 1);
                if (centre)
                    ++m_graph.callerSites;
            }
            if (centre)
                m_graph.callerFunctions = found.size();
        } else {
            // Bodies are where definitions are: the centre's in every file
            // defining it, another function's in its own file.
            std::set<std::uint32_t> files;
            if (centre)
                files = m_centreFiles;
            else if (node.file != NO_GRAPH_FILE)
                files.insert(node.file);
            for (std::uint32_t file : files)
                for (const QueryPlace& call : m_queries.CalleesIn(node.name, file)) {
                    const std::string_view name = Interned(call.name);
                    found[NodeKey{name, Resolve(name, call.file)}].Add(p, 1);
                    if (centre)
                        ++m_graph.calleeSites;
                }
        }
    }

    /// An edge may be found from both ends (as a callee's caller and as a
    /// caller's callee): the same call sites, counted once.
    void AddEdge(std::uint32_t caller, std::uint32_t callee, std::uint64_t count)
    {
        std::uint64_t& sites = m_edges[{caller, callee}];
        sites = std::max(sites, count);
    }

    void Connect(std::uint32_t node, std::uint32_t parent, GraphSide side, std::uint64_t count)
    {
        if (side == GraphSide::Callers)
            AddEdge(node, parent, count);
        else
            AddEdge(parent, node, count);
    }

    /// How many times the reader expanded node p's callers (or callees).
    std::size_t Expansions(std::uint32_t p, GraphSide side) const
    {
        const CallGraphNode& node = m_graph.nodes[p];
        return static_cast<std::size_t>(std::count_if(m_options.expanded.begin(), m_options.expanded.end(), [&](const CallGraphExpansion& e) {
            return e.side == side && e.name == node.name && (p == 0 || e.file == node.file);
        }));
    }

    std::uint32_t AddNode(const NodeKey& key, GraphSide side, int depth, std::uint64_t calls)
    {
        CallGraphNode node;
        node.name = key.name;
        node.file = key.file;
        node.side = side;
        node.depth = depth;
        node.calls = calls;
        for (const QueryPlace& def : Definitions(key.name))
            if (def.file == key.file) {
                node.line = def.line;
                node.defined = true;
                break;
            }
        const auto index = static_cast<std::uint32_t>(m_graph.nodes.size());
        m_graph.nodes.push_back(std::move(node));
        m_nodes.emplace(NodeKey{Kept(key.name), key.file}, index);
        return index;
    }

    /// The functions one level out from frontier that are not nodes yet;
    /// the calls between frontier and the nodes there are already become edges.
    std::vector<Candidate> Collect(const std::vector<std::uint32_t>& frontier, GraphSide side, bool centre)
    {
        Found found;
        for (std::uint32_t p : frontier)
            Gather(p, side, found, centre);
        std::vector<Candidate> candidates;
        candidates.reserve(found.size());
        for (auto& [key, parents] : found) {
            if (std::optional<std::uint32_t> node = NodeOf(key)) {
                for (auto [parent, count] : parents)
                    Connect(*node, parent, side, count);
                continue;
            }
            Candidate c{key, 0, std::move(parents)};
            for (auto [parent, count] : c.parents)
                c.calls += count;
            candidates.push_back(std::move(c));
        }
        return candidates;
    }

    /// Makes nodes of the most-called candidates, as many as share allows
    /// with the "+ N more" nodes for the rest (those of an expanded parent:
    /// the whole bound more for each expansion);
    /// returns the new nodes.
    std::vector<std::uint32_t> Choose(std::vector<Candidate> all, GraphSide side, int depth, std::size_t share)
    {
        std::vector<Candidate> candidates, forced;
        candidates.reserve(all.size());
        std::size_t expansions = 0;
        for (Candidate& c : all) {
            std::size_t times = 0;
            for (const auto& parent : c.parents)
                times = std::max(times, Expansions(parent.first, side));
            expansions = std::max(expansions, times);
            (times > 0 ? forced : candidates).push_back(std::move(c));
        }
        std::vector<std::uint32_t> next;
        Keep(std::move(forced), side, depth, share + m_options.maxNodes * expansions, next);
        Keep(std::move(candidates), side, depth, share, next);
        return next;
    }

    /// Keeps the most-called k candidates such that they and one "+ N more"
    /// node for each parent that loses some fit the share. When that would
    /// be mostly "+ N more" nodes (many parents, each losing some), one such
    /// node stands for all that the level loses instead.
    void Keep(std::vector<Candidate> candidates, GraphSide side, int depth, std::size_t share,
              std::vector<std::uint32_t>& next)
    {
        auto mostCalled = [](const Candidate& a, const Candidate& b) {
            return std::tie(b.calls, a.key) < std::tie(a.calls, b.key);
        };
        // Only the share's most-called need an order (NULL has some 100,000 candidates).
        std::size_t keep = std::min(candidates.size(), share);
        const auto kept = candidates.begin() + static_cast<std::ptrdiff_t>(keep);
        std::nth_element(candidates.begin(), kept, candidates.end(), mostCalled);
        std::sort(candidates.begin(), kept, mostCalled);
        std::set<std::uint32_t> losing;
        for (auto c = kept; c != candidates.end(); ++c)
            for (const auto& parent : c->parents)
                losing.insert(parent.first);
        while (keep > 0 && keep + losing.size() > share) {
            --keep;
            for (const auto& parent : candidates[keep].parents)
                losing.insert(parent.first);
        }
        const bool oneForAll = losing.size() > std::max<std::size_t>(1, share / 4);
        if (oneForAll)
            keep = std::min(candidates.size(), share > 0 ? share - 1 : 0);

        for (std::size_t k = 0; k < keep; ++k) {
            const Candidate& c = candidates[k];
            // A callee may have become a caller on this depth's other side.
            std::optional<std::uint32_t> node = NodeOf(c.key);
            if (!node) {
                node = AddNode(c.key, side, depth, c.calls);
                next.push_back(*node);
            }
            for (auto [parent, count] : c.parents)
                Connect(*node, parent, side, count);
        }
        // parent -> (functions, call sites) lost; for one node for all, under NO_NODE.
        constexpr std::uint32_t NO_NODE = 0xFFFFFFFFu;
        std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> lost;
        std::map<std::uint32_t, std::map<std::uint32_t, std::uint64_t>> sites; // more node's key -> parent -> sites
        for (std::size_t k = keep; k < candidates.size(); ++k)
            for (auto [parent, count] : candidates[k].parents) {
                const std::uint32_t key = oneForAll ? NO_NODE : parent;
                sites[key][parent] += count;
                lost[key].second += count;
            }
        for (std::size_t k = keep; k < candidates.size(); ++k) {
            if (oneForAll)
                ++lost[NO_NODE].first;
            else
                for (const auto& parent : candidates[k].parents)
                    ++lost[parent.first].first;
        }
        for (auto [key, count] : lost) {
            CallGraphNode more;
            more.side = side;
            more.depth = depth;
            more.more = count.first;
            more.calls = count.second;
            const auto index = static_cast<std::uint32_t>(m_graph.nodes.size());
            for (auto [parent, n] : sites[key]) {
                more.parents.push_back(parent);
                Connect(index, parent, side, n);
            }
            m_graph.nodes.push_back(std::move(more));
        }
    }

    /// Tarjan's strongly connected components over the edges.
    void MarkCycles()
    {
        const std::size_t n = m_graph.nodes.size();
        std::vector<std::vector<std::uint32_t>> out(n);
        for (auto& [ends, count] : m_edges)
            out[ends.first].push_back(ends.second);
        std::vector<int> index(n, -1), low(n, 0), component(n, -1);
        std::vector<bool> onStack(n, false);
        std::vector<std::uint32_t> stack;
        int counter = 0, components = 0;
        std::function<void(std::uint32_t)> visit = [&](std::uint32_t v) {
            index[v] = low[v] = counter++;
            stack.push_back(v);
            onStack[v] = true;
            for (std::uint32_t w : out[v]) {
                if (index[w] < 0) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
            if (low[v] == index[v]) {
                std::uint32_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = components;
                } while (w != v);
                ++components;
            }
        };
        for (std::uint32_t v = 0; v < n; ++v)
            if (index[v] < 0)
                visit(v);
        std::vector<int> size(static_cast<std::size_t>(components), 0);
        for (int c : component)
            ++size[static_cast<std::size_t>(c)];
        for (auto& [ends, count] : m_edges) {
            CallGraphEdge edge{ends.first, ends.second, count, false};
            if (edge.from == edge.to) {
                m_graph.nodes[edge.from].recursive = true;
                edge.cycle = true;
            } else if (component[edge.from] == component[edge.to]) {
                m_graph.nodes[edge.from].inCycle = m_graph.nodes[edge.to].inCycle = true;
                edge.cycle = true;
            }
            m_graph.edges.push_back(edge);
        }
    }

    void PutInCallOrder()
    {
        auto rank = [](const CallGraphNode& n) {
            return n.side == GraphSide::Callers ? -n.depth : n.side == GraphSide::Centre ? 0 : n.depth;
        };
        std::vector<std::uint32_t> order(m_graph.nodes.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        const std::vector<CallGraphNode>& nodes = m_graph.nodes;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const CallGraphNode &x = nodes[a], &y = nodes[b];
            return std::make_tuple(rank(x), x.IsMore(), -static_cast<std::int64_t>(x.calls), std::cref(x.name), x.file)
                   < std::make_tuple(rank(y), y.IsMore(), -static_cast<std::int64_t>(y.calls), std::cref(y.name), y.file);
        });
        std::vector<std::uint32_t> position(order.size());
        std::vector<CallGraphNode> sorted;
        sorted.reserve(order.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            position[order[i]] = i;
            sorted.push_back(std::move(m_graph.nodes[order[i]]));
        }
        for (CallGraphNode& node : sorted)
            for (std::uint32_t& parent : node.parents)
                parent = position[parent];
        for (CallGraphEdge& edge : m_graph.edges) {
            edge.from = position[edge.from];
            edge.to = position[edge.to];
        }
        std::sort(m_graph.edges.begin(), m_graph.edges.end(),
                  [](const CallGraphEdge& a, const CallGraphEdge& b) { return std::tie(a.from, a.to) < std::tie(b.from, b.to); });
        m_graph.nodes = std::move(sorted);
    }

    const CNameQueries& m_queries;
    const CallGraphOptions& m_options;
    CallGraph m_graph;
    std::set<std::uint32_t> m_centreFiles;
    std::map<NodeKey, std::uint32_t> m_nodes;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint64_t> m_edges;
    std::unordered_map<std::string_view, std::vector<QueryPlace>> m_definitions; ///< keys in m_names
    std::deque<std::string> m_names; ///< names the keys view, beyond the queries' own text
};

std::string Counted(std::uint64_t n, const char* one, const char* many)
{
    return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::uint32_t CallGraph::Centre() const
{
    for (std::uint32_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].side == GraphSide::Centre)
            return i;
    return 0;
}

std::string CallGraph::Caption() const
{
    if (!known)
        return "No function uses or defines " + name;
    if (!function)
        return callerSites == 0 ? name + " is not a function, and no function body uses it"
                                : name + " is not a function: the functions using it ("
                                      + Counted(callerSites, "use", "uses") + " in "
                                      + Counted(callerFunctions, "function", "functions") + ")";
    if (callerSites == 0 && calleeSites == 0)
        return "No function calls " + name + ", and it calls nothing";
    return "Call graph of " + name + ": " + Counted(callerSites, "call", "calls") + " from "
           + Counted(callerFunctions, "function", "functions") + "; it makes " + Counted(calleeSites, "call", "calls");
}

CallGraph BuildCallGraph(const CNameQueries& queries, std::string_view name, const CallGraphOptions& options)
{
    return CGraphBuilder(queries, name, options).Build();
}

std::string GroupedNumber(std::uint64_t n)
{
    std::string digits = std::to_string(n);
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, ",");
    return digits;
}

std::string MoreText(const CallGraphNode& node)
{
    const bool one = node.more == 1;
    return "+ " + GroupedNumber(node.more) + " more "
           + (node.side == GraphSide::Callers ? (one ? "caller" : "callers") : (one ? "callee" : "callees"));
}
