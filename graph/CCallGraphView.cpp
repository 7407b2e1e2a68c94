/*
 * Shows a call graph as a zoomable drawing beside a list of its functions, and exports it as SVG
 * or PNG. A name and two depths go through Rebuild, which builds m_graph from the host's queries,
 * and then through Draw, which lays the graph out and fills both the scene and the list. A node's
 * index in m_graph is its identity throughout: in the layout, in the data of its box and as its
 * row in the list. Clicks and list rows come back as such an index, to show a place, expand a node
 * or choose a new centre. The index holds until the next Rebuild.
 */
#include "graph/CCallGraphView.h"

#include "platform/core/MessageBox.h"
#include "platform/qt/ModalHook.h"
#include "query/CNameQueries.h"

#include <QFileDialog>
#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <fstream>

/// The drawing: clicks and double clicks on nodes go to the view, the rest
/// pans; the wheel with Ctrl and the keys +, - and 0 zoom.
class CGraphCanvas : public QGraphicsView {
public:
    explicit CGraphCanvas(QWidget* parent) : QGraphicsView(parent)
    {
        setDragMode(QGraphicsView::ScrollHandDrag);
        setRenderHint(QPainter::Antialiasing);
        // Scaling keeps the scene point under the mouse where it is, so zooming goes toward what
        // the user points at.
        setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
        setFocusPolicy(Qt::StrongFocus);
    }

    std::function<void(std::uint32_t)> onClick, onDoubleClick;

    /// The node drawn at a viewport point, if any.
    std::optional<std::uint32_t> NodeAt(QPoint point) const
    {
        // A hit may land on a line of text, which is a child of its box and carries no data, so
        // the inner loop climbs to the parent. Edges and their counts have neither data nor a
        // parent and are passed over.
        for (QGraphicsItem* item : items(point))
            for (; item; item = item->parentItem())
                if (item->data(0).isValid())
                    return item->data(0).toUInt();
        return std::nullopt;
    }

    // scale() multiplies the current transform, so the clamped target is divided by the present
    // zoom. At 7.0 a factor of 1.25 would give 8.75; it is held at 8.0 and the view is scaled by
    // 8/7.
    void ZoomBy(double factor)
    {
        const double now = transform().m11();
        const double next = std::clamp(now * factor, 0.1, 8.0);
        scale(next / now, next / now);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            if (std::optional<std::uint32_t> node = NodeAt(event->pos())) {
                if (onClick)
                    onClick(*node);
                // The base class is not called for a hit on a node, or the press would start a
                // hand drag. Only the index is kept, as the callback may clear the scene and
                // delete the item that was hit.
                event->accept();
                return;
            }
        QGraphicsView::mousePressEvent(event);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        // The first press of a double click has already run onClick, which may have redrawn the
        // scene, so the node is looked up again in the drawing as it now stands.
        if (event->button() == Qt::LeftButton)
            if (std::optional<std::uint32_t> node = NodeAt(event->pos())) {
                if (onDoubleClick)
                    onDoubleClick(*node);
                event->accept();
                return;
            }
        QGraphicsView::mouseDoubleClickEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            // The exponent makes zoom proportional to the turn: a usual notch of 120 gives about
            // 1.2, one of -120 about 0.84, and many small steps multiply to the same result as one
            // large one.
            ZoomBy(std::pow(1.0015, event->angleDelta().y()));
            event->accept();
            return;
        }
        QGraphicsView::wheelEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Plus:
        // 1.25 and 0.8 are reciprocals, so one step in and one step out return to the same zoom
        // unless the clamp cut one of them.
        case Qt::Key_Equal: ZoomBy(1.25); return;
        case Qt::Key_Minus: ZoomBy(0.8); return;
        case Qt::Key_0: resetTransform(); return;
        default: QGraphicsView::keyPressEvent(event); // the arrows pan
        }
    }
};

namespace {

constexpr double PAD = 6; ///< around a node's text, in scene units

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// a blended toward b by t (0 to 1): a colour between the text's and the background's.
QColor Blend(const QColor& a, const QColor& b, double t)
{
    // Each channel moves linearly from a at t = 0 to b at t = 1: black toward white by 0.35 gives
    // 0.35 in all three. Alpha is not carried over.
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// One line of text for node i, used for its list row and its tooltip. A node that stands for more
// functions has just its own text, without side, depth or calls; a label of several lines is
// joined with commas.
QString RowText(const CallGraph& g, std::uint32_t i, const std::vector<std::string>& paths)
{
    const CallGraphNode& n = g.nodes[i];
    if (n.IsMore())
        return FromUtf8(MoreText(n));
    const char* side = n.side == GraphSide::Callers ? "caller" : n.side == GraphSide::Centre ? "centre" : "callee";
    QString row = FromUtf8(NodeLabel(g, i, paths)).replace('\n', QLatin1String(", "));
    row += QStringLiteral(" (%1, depth %2, %3 calls)").arg(QLatin1String(side)).arg(n.depth).arg(n.calls);
    if (n.recursive)
        row += QLatin1String(", recursive");
    if (n.inCycle)
        row += QLatin1String(", in a cycle");
    return row;
}

} // namespace

CCallGraphView::CCallGraphView(Host host, QWidget* parent) : QWidget(parent), m_host(std::move(host))
{
    setWindowTitle(QStringLiteral("Call Graph"));
    m_caption = new QLabel(this);
    m_caption->setWordWrap(true);
    m_canvas = new CGraphCanvas(this);
    m_scene = new QGraphicsScene(this);
    m_canvas->setScene(m_scene);
    m_canvas->setAccessibleName(QStringLiteral("Call graph drawing"));
    m_canvas->onClick = [this](std::uint32_t i) { ActivateNode(i); };
    m_canvas->onDoubleClick = [this](std::uint32_t i) { RecentreOn(i); };
    m_list = new QListWidget(this);
    m_list->setAccessibleName(QStringLiteral("Functions in call order"));
    // Draw adds the rows in node order, so a row number is a node index.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { ActivateNode(static_cast<std::uint32_t>(m_list->row(item))); });

    auto* svg = new QPushButton(QStringLiteral("Export &SVG..."), this);
    auto* png = new QPushButton(QStringLiteral("Export &PNG..."), this);
    connect(svg, &QPushButton::clicked, this, [this] { AskAndExport(true); });
    connect(png, &QPushButton::clicked, this, [this] { AskAndExport(false); });
    // Creates the spin box into the member passed by reference and returns its label. The value is
    // set before the signal is connected, so the initial 1 starts no rebuild.
    auto depth = [this](const char* text, QSpinBox*& box) {
        box = new QSpinBox(this);
        box->setRange(0, 10);
        box->setValue(1);
        box->setAccessibleName(QString::fromLatin1(text));
        auto* label = new QLabel(QString::fromLatin1(text), this);
        label->setBuddy(box);
        connect(box, &QSpinBox::valueChanged, this, [this] {
            if (!m_name.empty())
                ShowGraphOf(m_name);
        });
        return label;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_caption, 1);
    // The label must come first: this call creates m_callers, which the next line adds. The same
    // holds for m_callees.
    buttons->addWidget(depth("Ca&llers:", m_callers));
    buttons->addWidget(m_callers);
    buttons->addWidget(depth("Call&ees:", m_callees));
    buttons->addWidget(m_callees);
    buttons->addWidget(svg);
    buttons->addWidget(png);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_canvas);
    split->addWidget(m_list);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    resize(900, 600);
}

CCallGraphView::~CCallGraphView() = default;

// Starts from fresh options, so earlier expansions are dropped; Reload keeps them. The name is
// copied before Rebuild because RecentreOn passes a reference into m_graph, which Rebuild
// replaces.
void CCallGraphView::ShowGraphOf(const std::string& name)
{
    m_name = name;
    m_options = CallGraphOptions{};
    m_options.callers = m_callers->value();
    m_options.callees = m_callees->value();
    Rebuild();
}

void CCallGraphView::Reload()
{
    if (!m_name.empty())
        Rebuild();
}

void CCallGraphView::SetDepths(int callers, int callees)
{
    // With signals on, each changed box would start its own rebuild, the first with one old depth.
    // Blocked, both are set and the graph is built once. The boxes hold the values to 0 to 10.
    const QSignalBlocker quiet(m_callers), quietToo(m_callees);
    m_callers->setValue(callers);
    m_callees->setValue(callees);
    if (!m_name.empty())
        ShowGraphOf(m_name);
}

void CCallGraphView::Rebuild()
{
    const CNameQueries& queries = m_host.queries();
    m_graph = BuildCallGraph(queries, m_name, m_options);
    Draw();
}

// Draws m_graph as it stands without building it again, so a change of font or colours can call
// this alone. Sizes and texts are filled in node order and share the node's index.
void CCallGraphView::Draw()
{
    const std::vector<std::string>& paths = m_host.queries().Paths();
    const QFont plain = font();
    QFont bold = plain;
    bold.setBold(true);
    const QFontMetricsF plainMetrics(plain), boldMetrics(bold);

    // Each box fits its text in the window's font, so a larger font (or a
    // screen at 200%) gets larger boxes, laid out again.
    std::vector<GraphSize> sizes;
    std::vector<QStringList> texts;
    for (std::uint32_t i = 0; i < m_graph.nodes.size(); ++i) {
        texts.push_back(FromUtf8(NodeLabel(m_graph, i, paths)).split('\n'));
        double width = 0;
        // The first line is measured in bold, as it is drawn, so that it does not run out of its
        // box.
        for (int k = 0; k < texts.back().size(); ++k)
            width = std::max(width, (k == 0 ? boldMetrics : plainMetrics).horizontalAdvance(texts.back()[k]));
        // With a widest line of 80 and two lines spaced 15 apart, the box is 92 by 42.
        sizes.push_back({width + 2 * PAD, texts.back().size() * plainMetrics.lineSpacing() + 2 * PAD});
    }
    std::string error;
    if (!LayOutCallGraph(m_graph, paths, sizes, m_layout, error)) {
        // An empty layout makes both drawing loops below do nothing, so the error stands in the
        // caption over an empty scene. The list is still filled from m_graph.
        m_layout = GraphLayout{};
        m_caption->setText(FromUtf8(error));
    } else {
        m_caption->setText(FromUtf8(m_graph.Caption()));
    }

    const QPalette& p = palette();
    const QColor text = p.color(QPalette::Text), base = p.color(QPalette::Base);
    const QColor line = Blend(text, base, 0.35), faint = Blend(text, base, 0.5);
    m_scene->clear();
    m_scene->setBackgroundBrush(base);
    for (std::size_t e = 0; e < m_layout.edges.size(); ++e) {
        // Laid-out edges share their index with m_graph.edges, which supplies the count and the
        // cycle mark.
        const LaidOutEdge& edge = m_layout.edges[e];
        if (edge.curve.empty())
            continue;
        const QColor colour = m_graph.edges[e].cycle ? p.color(QPalette::Link) : line;
        QPainterPath path(QPointF(edge.curve[0].x, edge.curve[0].y));
        // The curve is a start point followed by groups of three: two control points and an end.
        // Seven points give two segments, at k = 1 and k = 4; an incomplete last group is left
        // out.
        for (std::size_t k = 1; k + 2 < edge.curve.size(); k += 3)
            path.cubicTo(edge.curve[k].x, edge.curve[k].y, edge.curve[k + 1].x, edge.curve[k + 1].y, edge.curve[k + 2].x,
                         edge.curve[k + 2].y);
        m_scene->addPath(path, QPen(colour, m_graph.edges[e].cycle ? 2.0 : 1.2));
        if (edge.hasArrow) {
            const QPointF tip(edge.arrowTip.x, edge.arrowTip.y), from(edge.curve.back().x, edge.curve.back().y);
            const QPointF d = tip - from;
            // d turned a quarter and halved, so the arrowhead's base is as wide as the head is
            // long. From (0,0) to a tip at (0,10), side is (-5,0) and the base corners are (-5,0)
            // and (5,0).
            const QPointF side(-d.y() * 0.5, d.x() * 0.5);
            m_scene->addPolygon(QPolygonF({tip, from + side, from - side}), QPen(colour), QBrush(colour));
        }
        auto* count = m_scene->addSimpleText(QString::number(m_graph.edges[e].count), plain);
        count->setBrush(text);
        const QRectF r = count->boundingRect();
        count->setPos(edge.label.x - r.width() / 2, edge.label.y - r.height() / 2);
    }
    for (std::uint32_t i = 0; i < m_layout.centres.size(); ++i) {
        const CallGraphNode& node = m_graph.nodes[i];
        const bool centre = node.side == GraphSide::Centre;
        const QRectF box(m_layout.centres[i].x - m_layout.boxes[i].width / 2, m_layout.centres[i].y - m_layout.boxes[i].height / 2,
                         m_layout.boxes[i].width, m_layout.boxes[i].height);
        QPainterPath shape;
        shape.addRoundedRect(box, 5, 5);
        QPen border(node.IsMore() ? faint : text, centre || node.recursive || node.inCycle ? 2.0 : 1.0,
                    node.IsMore() ? Qt::DashLine : Qt::SolidLine);
        auto* item = m_scene->addPath(shape, border, QBrush(centre ? p.color(QPalette::Highlight) : p.color(QPalette::AlternateBase)));
        // This is the mark NodeAt looks for; without it the box would not react to clicks.
        item->setData(0, i);
        item->setToolTip(RowText(m_graph, i, paths));
        item->setCursor(Qt::PointingHandCursor);
        const QColor ink = centre ? p.color(QPalette::HighlightedText) : node.IsMore() ? faint : text;
        double y = box.top() + PAD;
        for (int k = 0; k < texts[i].size(); ++k) {
            auto* t = new QGraphicsSimpleTextItem(texts[i][k], item);
            t->setFont(k == 0 && !node.IsMore() ? bold : plain);
            t->setBrush(ink);
            // The box item itself stays at the scene's origin and its path holds scene
            // coordinates, so a child's position can be given in scene coordinates too.
            t->setPos(box.left() + PAD, y);
            y += plainMetrics.lineSpacing();
        }
    }
    // Set anew each time, since a scene's automatic rectangle grows but never shrinks after a
    // larger graph. ExportPng also takes its area from here, margin included.
    m_scene->setSceneRect(m_scene->itemsBoundingRect().adjusted(-20, -20, 20, 20));
    // After a failed layout there are no centres to index, hence the test.
    m_canvas->centerOn(m_layout.centres.empty() ? QPointF() : QPointF(m_layout.centres[m_graph.Centre()].x,
                                                                        m_layout.centres[m_graph.Centre()].y));

    m_list->clear();
    for (std::uint32_t i = 0; i < m_graph.nodes.size(); ++i)
        m_list->addItem(RowText(m_graph, i, paths));
    m_list->setCurrentRow(static_cast<int>(m_graph.Centre()));
}

QString CCallGraphView::Caption() const
{
    return m_caption->text();
}

QStringList CCallGraphView::NodeRows() const
{
    QStringList rows;
    for (int k = 0; k < m_list->count(); ++k)
        rows << m_list->item(k)->text();
    return rows;
}

// The result is in the canvas viewport's coordinates and changes with zoom and scrolling. An index
// without a laid-out box gives the point (0,0).
QPoint CCallGraphView::NodePoint(std::uint32_t i) const
{
    if (i >= m_layout.centres.size())
        return {};
    return m_canvas->mapFromScene(QPointF(m_layout.centres[i].x, m_layout.centres[i].y));
}

QWidget* CCallGraphView::Canvas() const
{
    return m_canvas;
}

double CCallGraphView::Zoom() const
{
    return m_canvas->transform().m11();
}

// A node that stands for more functions is expanded by noting its parents in m_options and
// rebuilding. They are noted by name and file, since indexes hold only for the present graph.
// Other nodes are selected in the list, and the host shows their place if they are defined.
void CCallGraphView::ActivateNode(std::uint32_t i)
{
    if (i >= m_graph.nodes.size())
        return;
    const CallGraphNode node = m_graph.nodes[i];
    if (node.IsMore()) {
        // Each function it stands for gets the whole bound again.
        for (std::uint32_t parent : node.parents)
            m_options.expanded.push_back({m_graph.nodes[parent].name, m_graph.nodes[parent].file, node.side});
        Rebuild();
        return;
    }
    m_list->setCurrentRow(static_cast<int>(i));
    if (node.defined)
        m_host.showPlace(node.file, node.line, node.name);
}

void CCallGraphView::RecentreOn(std::uint32_t i)
{
    if (i < m_graph.nodes.size() && !m_graph.nodes[i].IsMore())
        ShowGraphOf(m_graph.nodes[i].name);
}

// Rendered afresh from m_graph rather than from the scene, so the canvas's zoom and colours do not
// enter into it.
bool CCallGraphView::ExportSvg(const QString& path)
{
    std::string svg, error;
    if (!RenderDot(CallGraphDot(m_graph, m_host.queries().Paths()), "svg", svg, error)) {
        ShowMessage(error);
        return false;
    }
    std::ofstream out(path.toStdString(), std::ios::binary | std::ios::trunc);
    out.write(svg.data(), static_cast<std::streamsize>(svg.size()));
    out.close();
    // Tested after close, which flushes, so a failed open, a failed write and a disk that fills up
    // at the end are all caught here.
    if (!out) {
        ShowMessage("Cannot write " + path.toStdString());
        return false;
    }
    return true;
}

bool CCallGraphView::ExportPng(const QString& path)
{
    // At twice the drawing's size, so that it stays sharp on a dense screen.
    const QRectF area = m_scene->sceneRect();
    // An area of 400 by 300 units gives an image of 800 by 600 pixels; the empty target rectangle
    // below makes render fill the whole image.
    QImage image((area.size() * 2).toSize(), QImage::Format_ARGB32);
    image.fill(palette().color(QPalette::Base));
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_scene->render(&painter, QRectF(), area);
    }
    if (!image.save(path, "PNG")) {
        ShowMessage("Cannot write " + path.toStdString());
        return false;
    }
    return true;
}

void CCallGraphView::AskAndExport(bool svg)
{
    QFileDialog dialog(this, svg ? QStringLiteral("Export as SVG") : QStringLiteral("Export as PNG"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(svg ? QStringLiteral("SVG pictures (*.svg)") : QStringLiteral("PNG pictures (*.png)"));
    // Added when the user types a name without a suffix.
    dialog.setDefaultSuffix(svg ? QStringLiteral("svg") : QStringLiteral("png"));
    dialog.selectFile(FromUtf8(m_name) + (svg ? QStringLiteral(".svg") : QStringLiteral(".png")));
    if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().front();
    if (svg)
        ExportSvg(path);
    else
        ExportPng(path);
}

void CCallGraphView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The palette's colours, light or dark, and the font's size: drawn again.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) && !m_name.empty())
        Draw();
}
