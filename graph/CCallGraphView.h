// The call graph window beside a database window: the graph of one name
// (query/CCallGraph) laid out by Graphviz (graph/GraphLayout) and drawn in
// the palette's colours, each node the function and its file, each edge its
// count. Clicking a node shows its definition (through the host), double
// clicking re-centres the graph on it, clicking a "+ N more" node expands
// it. The wheel with Ctrl, +, - and 0 zoom, dragging and the arrows pan.
// Beside the drawing, the nodes in call order as a list, for the keyboard
// and screen readers. Export as SVG (Graphviz's drawing) and PNG (this one).
//
// It knows nothing of the child window: the host gives it the queries and
// shows a place.
#pragma once

#include "graph/GraphLayout.h"
#include "query/CCallGraph.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CNameQueries;
class QGraphicsScene;
class QLabel;
class QListWidget;
class QSpinBox;
class CGraphCanvas;

class CCallGraphView : public QWidget {
    Q_OBJECT
public:
    struct Host {
        /// The queries of the database shown (a classic one classified first).
        std::function<const CNameQueries&()> queries;
        /// Shows line (0-based) of file in the viewer, as a place of the trail;
        /// name is the function defined there.
        std::function<void(std::uint32_t file, std::uint64_t line, const std::string& name)> showPlace;
    };

    CCallGraphView(Host host, QWidget* parent = nullptr);
    ~CCallGraphView() override;

    /// Draws the graph around name at the depths chosen (1 and 1 at first),
    /// forgetting what was expanded.
    void ShowGraphOf(const std::string& name);
    /// Draws the graph shown again, from the queries as they are now (the
    /// database was replaced), keeping what was expanded.
    void Reload();
    /// The depths of callers and callees (0 to 10); the graph shown is drawn again.
    void SetDepths(int callers, int callees);

    const CallGraph& Graph() const { return m_graph; }
    const GraphLayout& Layout() const { return m_layout; }
    QString Caption() const;
    /// The node list's rows, in call order (as a screen reader reads them).
    QStringList NodeRows() const;
    /// Where node i is drawn, in the canvas's viewport coordinates.
    QPoint NodePoint(std::uint32_t i) const;
    QWidget* Canvas() const;
    double Zoom() const;

    /// What a click, a double click on node i do.
    void ActivateNode(std::uint32_t i);
    void RecentreOn(std::uint32_t i);

    /// Writes Graphviz's SVG of the graph, or this drawing as PNG; false
    /// (after saying why) when it cannot be written.
    bool ExportSvg(const QString& path);
    bool ExportPng(const QString& path);

protected:
    void changeEvent(QEvent* event) override;

private:
    void Rebuild();
    void Draw();
    void AskAndExport(bool svg);

    Host m_host;
    std::string m_name;
    CallGraphOptions m_options;
    CallGraph m_graph;
    GraphLayout m_layout;
    QLabel* m_caption = nullptr;
    CGraphCanvas* m_canvas = nullptr;
    QGraphicsScene* m_scene = nullptr;
    QListWidget* m_list = nullptr;
    QSpinBox* m_callers = nullptr;
    QSpinBox* m_callees = nullptr;
};
