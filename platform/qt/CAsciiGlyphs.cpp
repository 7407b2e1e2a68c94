#include "platform/qt/CAsciiGlyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
bool s_bUsed = true;
}

void CAsciiGlyphs::SetUsed(bool used)
{
    s_bUsed = used;
}

const CAsciiGlyphs* CAsciiGlyphs::Of(const QFont& font)
{
    if (!s_bUsed)
        return nullptr;
    // The fonts tried so far, the last one used first: a font is chosen far
    // less often than a row is drawn, and trying one shapes some 9,000
    // characters.
    static std::vector<std::unique_ptr<CAsciiGlyphs>> tried;
    auto it = std::find_if(tried.begin(), tried.end(), [&](const auto& g) { return g->m_font == font; });
    if (it == tried.end()) {
        constexpr std::size_t KEPT = 16;
        if (tried.size() == KEPT)
            tried.pop_back();
        tried.insert(tried.begin(), std::make_unique<CAsciiGlyphs>(font));
        it = tried.begin();
    } else if (it != tried.begin()) {
        std::rotate(tried.begin(), it, it + 1);
        it = tried.begin();
    }
    return (*it)->m_bPlain ? it->get() : nullptr;
}

CAsciiGlyphs::CAsciiGlyphs(const QFont& font) : m_font(font)
{
    // A decoration runs under or through the spaces as well, which a run
    // of the glyphs alone would not: such a font is drawn the usual way.
    m_bPlain = !font.underline() && !font.strikeOut() && !font.overline() && Probe();
}

bool CAsciiGlyphs::Probe()
{
    // Every ordered pair of printable characters, in a text that holds each
    // pair once (a de Bruijn sequence: each character, then it before every
    // later one in turn): a kerning pair, a ligature or a contextual form
    // among them shows as a glyph or an advance that differs from the same
    // character's elsewhere.
    QString text;
    text.reserve(COUNT * COUNT + 1);
    for (char16_t a = FIRST; a <= LAST; ++a) {
        text.append(QChar(a));
        for (char16_t b = a + 1; b <= LAST; ++b) {
            text.append(QChar(a));
            text.append(QChar(b));
        }
    }
    text.append(QChar(FIRST)); // the last character before the first
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid() || line.textLength() != text.size())
        return false;
    // The layout cuts a long text into runs of a few thousand glyphs: in
    // one font, they are one line of glyphs.
    const QList<QGlyphRun> runs = line.glyphRuns();
    if (runs.isEmpty())
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const QGlyphRun& run : runs) {
        if (run.rawFont() != runs.front().rawFont()) // a character from a fallback font
            return false;
        glyphs.append(run.glyphIndexes());
        positions.append(run.positions());
    }
    if (glyphs.size() != text.size() || positions.size() != text.size())
        return false;
    const qreal end = line.horizontalAdvance();
    std::array<bool, COUNT> seen{};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::size_t c = text.at(i).unicode() - FIRST;
        const qreal advance = (i + 1 < text.size() ? positions[i + 1].x() : end) - positions[i].x();
        if (positions[i].y() != positions.front().y())
            return false;
        if (!seen[c]) {
            seen[c] = true;
            m_glyph[c] = glyphs[i];
            m_advance[c] = advance;
        } else if (m_glyph[c] != glyphs[i] || m_advance[c] != advance) {
            return false;
        }
    }
    m_raw = runs.front().rawFont();
    return m_raw.isValid();
}

bool CAsciiGlyphs::IsPlain(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() < FIRST || c.unicode() > LAST)
            return false;
    return true;
}

int CAsciiGlyphs::Width(QStringView text) const
{
    qreal width = 0; // advances are whole 64ths of a pixel: the sum is exact
    for (const QChar c : text)
        width += m_advance[c.unicode() - FIRST];
    return static_cast<int>(std::floor(width + 0.5));
}

void CAsciiGlyphs::Draw(QPainter& painter, int x, int y, QStringView text) const
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal at = x;
    for (const QChar c : text) {
        const std::size_t i = c.unicode() - FIRST;
        if (c != QLatin1Char(' ')) {
            glyphs.push_back(m_glyph[i]);
            positions.push_back(QPointF(at, 0));
        }
        at += m_advance[i];
    }
    if (glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(0, y), run);
}
