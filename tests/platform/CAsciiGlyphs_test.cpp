// Printable ASCII drawn as glyphs without shaping must be what drawText
// draws and horizontalAdvance measures, pixel for pixel, in every font it
// takes; a font with kerning or a decoration must be left to the shaper.
#include "platform/qt/CAsciiGlyphs.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <string>

namespace {

// Draws the same string twice into images of equal size, once through CAsciiGlyphs and once
// through QPainter::drawText, and compares the images and the widths. The first test walks a table
// of fonts, checks which of them qualify, and puts the texts that IsPlain accepts through those
// that do; Picture picks the way of drawing by whether it is handed a glyphs object. The second
// test covers what is turned away: underlined and struck out fonts by Of, and strings with
// characters outside space to tilde by IsPlain.
QFont Font(const char* family, qreal points, bool bold = false, bool italic = false)
{
    QFont font(QString::fromLatin1(family));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

/// text drawn at (x, y) on white, by drawText or by glyphs.
QImage Picture(const QFont& font, const QString& text, int x, int y, const CAsciiGlyphs* glyphs)
{
    // The size depends on the font, text and position alone, so both ways of drawing get equal
    // images. The 8 spare pixels leave some room for a glyph that reaches past its advance, and
    // keep the image valid for the empty text at x 0, which is 0 + 0 + 8 pixels wide.
    QImage image(QFontMetrics(font).horizontalAdvance(text) + 2 * x + 8, QFontMetrics(font).height() + 2 * y,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(QColor(0x20, 0x40, 0x90));
    if (glyphs)
        glyphs->Draw(painter, x, y, text);
    else
        painter.drawText(x, y, text);
    return image;
}

// The line with "fi fl ffi" holds pairs that a shaper may join or kern, where drawing one glyph at
// a time would show a difference.
const char* const kTexts[] = {
    "mutex_lock",
    "arch/x86/kernel/cpu/common.c:1234 \tstatic void __init early_identify_cpu(struct cpuinfo_x86 *c)",
    " leading and trailing spaces  ",
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    "fi fl ffi -> != == <= >= === AV To Wa",
    "",
};

struct FontCase {
    const char* name;
    QFont font;
    bool plain; ///< expected to be drawn without shaping
};

TEST(AsciiGlyphs, DrawsAndMeasuresAsTheShaperDoesInEveryFontItTakes)
{
    const FontCase fonts[] = {
        {"DejaVu Sans Mono 10", Font("DejaVu Sans Mono", 10), true},
        {"DejaVu Sans Mono 10.5 bold", Font("DejaVu Sans Mono", 10.5, true), true},
        {"DejaVu Sans Mono 13 italic", Font("DejaVu Sans Mono", 13, false, true), true},
        {"Liberation Mono 11", Font("Liberation Mono", 11), true},
        {"DejaVu Sans 10 (kerning)", Font("DejaVu Sans", 10), false},
        {"Liberation Serif 12 (kerning)", Font("Liberation Serif", 12), false},
    };
    for (const FontCase& f : fonts) {
        const CAsciiGlyphs glyphs(f.font);
        EXPECT_EQ(glyphs.Qualifies(), f.plain) << f.name;
        // Of must reach the same verdict as the object built directly from the font.
        EXPECT_EQ(CAsciiGlyphs::Of(f.font) != nullptr, f.plain) << f.name << ", tried once for the run";
        if (!glyphs.Qualifies())
            continue;
        for (const char* text : kTexts) {
            const QString s = QString::fromLatin1(text);
            // The tab is not printable: a caller never hands it over.
            if (!CAsciiGlyphs::IsPlain(s))
                continue;
            EXPECT_EQ(glyphs.Width(s), QFontMetrics(f.font).horizontalAdvance(s)) << f.name << ": " << text;
            for (const int x : {0, 3, 17}) {
                // drawText takes y as the baseline, so the ascent plus 1 keeps the top of the text
                // inside the image.
                const int y = QFontMetrics(f.font).ascent() + 1;
                EXPECT_EQ(Picture(f.font, s, x, y, &glyphs), Picture(f.font, s, x, y, nullptr))
                    << f.name << " at x " << x << ": " << text;
            }
        }
    }
}

TEST(AsciiGlyphs, LeavesDecoratedFontsAndOtherCharactersToTheShaper)
{
    QFont underlined = Font("DejaVu Sans Mono", 10);
    underlined.setUnderline(true);
    EXPECT_EQ(CAsciiGlyphs::Of(underlined), nullptr);
    QFont struck = Font("DejaVu Sans Mono", 10);
    struck.setStrikeOut(true);
    EXPECT_EQ(CAsciiGlyphs::Of(struck), nullptr);
    // Same family and size as the two refused fonts, so a verdict remembered for those must not be
    // given to this one.
    EXPECT_NE(CAsciiGlyphs::Of(Font("DejaVu Sans Mono", 10)), nullptr) << "the plain font, after its decorated forms";

    for (const char* text : {"a\tb", "caf\xC3\xA9", "\x7F", "line\n"})
        EXPECT_FALSE(CAsciiGlyphs::IsPlain(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(CAsciiGlyphs::IsPlain(QString::fromLatin1(" ~")));
    EXPECT_TRUE(CAsciiGlyphs::IsPlain(QString()));
}

} // namespace
