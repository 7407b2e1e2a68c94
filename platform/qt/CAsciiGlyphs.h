// Printable ASCII text drawn without shaping. In a font where every
// printable ASCII character (0x20..0x7E) has a glyph of its own and no pair
// of them is shaped otherwise (no kerning, ligatures or contextual forms: a
// plain fixed-pitch font such as the panes'), a line of such characters is
// its characters' glyphs at their advances, which is what
// QPainter::drawText draws and QFontMetrics::horizontalAdvance measures,
// without the text layout that is most of what either costs.
//
// A font is tried once, when first asked for: its printable characters are
// shaped in every pair, and it qualifies only when each character came out
// as one glyph of one font, the same glyph and the same advance wherever it
// stood. Text outside printable ASCII, or a font that does not qualify, is
// the caller's to draw the usual way.
#pragma once

#include <QFont>
#include <QRawFont>

#include <array>

class QPainter;
class QStringView;

class CAsciiGlyphs {
public:
    static constexpr char16_t FIRST = 0x20; ///< the space
    static constexpr char16_t LAST = 0x7E;  ///< the tilde

    /// The glyphs of font; null when it does not qualify. Each font is tried
    /// once a run (the panes draw with a few), on the window's thread.
    static const CAsciiGlyphs* Of(const QFont& font);
    /// Off: Of gives null for every font, and all text goes to the shaper
    /// (for comparing the two ways; on at start).
    static void SetUsed(bool used);
    /// True when every character of text is printable ASCII.
    static bool IsPlain(QStringView text);

    /// Tries font; false when it does not qualify.
    explicit CAsciiGlyphs(const QFont& font);
    bool Qualifies() const { return m_bPlain; }
    /// Text's advance in whole pixels, as QFontMetrics::horizontalAdvance
    /// gives it; text plain, the font qualified.
    int Width(QStringView text) const;
    /// Draws text with the painter's pen, its left end at x and its baseline
    /// at y, as QPainter::drawText(x, y, text) does; text plain, the font
    /// qualified.
    void Draw(QPainter& painter, int x, int y, QStringView text) const;

private:
    static constexpr int COUNT = LAST - FIRST + 1;

    bool Probe();

    QFont m_font;             ///< the font tried
    bool m_bPlain = false;    ///< m_font qualified: the tables below hold
    QRawFont m_raw;           ///< the one font every character's glyph is in
    std::array<quint32, COUNT> m_glyph{};  ///< by character - FIRST
    std::array<qreal, COUNT> m_advance{};  ///< pixels, by character - FIRST
};
