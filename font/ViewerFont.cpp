#include "font/ViewerFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

CFont g_fontView;
LOGFONT g_lfView;
LOGFONT g_lfViewSaved;

namespace {

/// Logical dots per inch of the screen, for turning points into pixels.
qreal ScreenDpi()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

/// The first at most 31 bytes of a UTF-8 name, not cutting a character in two.
QByteArray CutFaceName(const QString& family)
{
    QByteArray name = family.toUtf8();
    if (name.size() < LF_FACESIZE)
        return name;
    qsizetype n = LF_FACESIZE - 1;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n; // name[n] continues a character: the cut goes before its start
    return name.left(n);
}

/// Families taken, in this order, when the desktop's fixed font is not fixed
/// pitch (fontconfig gives some monospaced families no spacing, and Qt then
/// takes them for proportional): the common ones whose cells are all equal.
constexpr const char* kFixedFamilies[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Mono"};

/// The first fixed-pitch family of the preference list, else of the system's
/// families; empty when the system has none.
QString FirstFixedPitchFamily()
{
    for (const char* family : kFixedFamilies)
        if (QFontDatabase::hasFamily(family) && QFontDatabase::isFixedPitch(family))
            return family;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family))
            return family;
    return {};
}

} // namespace

QFont SystemFixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch())
        return font;
    const QString family = FirstFixedPitchFamily();
    if (!family.isEmpty())
        font.setFamilies({family}); // the desktop's size and style stay
    return font;
}

bool IsFixedPitchFamily(const QString& family)
{
    return QFontDatabase::isFixedPitch(family) && QFontInfo(QFont(family)).fixedPitch();
}

void CFont::CreateFontIndirect(const LOGFONT& lf)
{
    m_font = FontFromLogFont(lf);
}

QFont FontFromLogFont(const LOGFONT& lf)
{
    const QString family = QString::fromUtf8(lf.lfFaceName, qstrnlen(lf.lfFaceName, LF_FACESIZE));
    QFont font;
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        font = QFont(family);
    } else {
        font = SystemFixedFont();
    }
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN) {
        font.setFixedPitch(true);
        font.setStyleHint(QFont::Monospace);
    }
    // Negative heights are character heights, positive ones cell heights; a
    // pixel size is the nearest Qt has to either.
    if (lf.lfHeight != 0)
        font.setPixelSize(std::abs(int{lf.lfHeight}));
    font.setWeight(lf.lfWeight > 0 ? static_cast<QFont::Weight>(std::min(int{lf.lfWeight}, 1000))
                                   : QFont::Normal);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    return font;
}

LOGFONT LogFontFromFont(const QFont& font, const LOGFONT& base)
{
    LOGFONT lf = base;
    const QFontInfo info(font);
    int pixels = font.pixelSize();
    if (pixels <= 0 && font.pointSizeF() > 0)
        pixels = static_cast<int>(std::lround(font.pointSizeF() * ScreenDpi() / 72.0));
    if (pixels <= 0)
        pixels = info.pixelSize();
    lf.lfHeight = static_cast<std::int16_t>(-std::clamp(pixels, 1, 32767));
    lf.lfWeight = static_cast<std::int16_t>(std::clamp(static_cast<int>(font.weight()), 1, 1000));
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfPitchAndFamily = info.fixedPitch() ? (FIXED_PITCH | FF_MODERN) : VARIABLE_PITCH;
    // The family actually used, so that the face name names a font the
    // system has (the fixed font's own family may be an alias).
    SetFaceName(lf, CutFaceName(info.family()).toStdString());
    return lf;
}

LOGFONT SystemFixedLogFont()
{
    return LogFontFromFont(SystemFixedFont());
}
