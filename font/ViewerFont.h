// The one font of the viewer and the three lists (windows side).
//
// g_fontView lives for the whole run. Panes keep the pointer returned by
// Font(): it stays valid for the program's lifetime, and after the Font
// command it describes the new font, so every pane draws with the font in
// effect from its next paint and none ever draws with a released one.
#pragma once

#include "font/LogFont.h"

#include <QFont>

class CFont {
public:
    /// The font in effect; never null, stable address.
    const QFont* Font() const { return &m_font; }
    void Set(const QFont& font) { m_font = font; }
    /// Makes the font described by lf the one in effect.
    void CreateFontIndirect(const LOGFONT& lf);

private:
    QFont m_font;
};

extern CFont g_fontView;
extern LOGFONT g_lfView;      ///< the description of the font in effect
extern LOGFONT g_lfViewSaved; ///< the description as it stood after start-up

/// The QFont that lf describes. A face the system does not have (the old
/// default "System", for one) gives SystemFixedFont(), so the
/// character grid always gets a monospaced font.
QFont FontFromLogFont(const LOGFONT& lf);
/// The description of font, as the font dialog reports a choice: height as
/// a negative pixel size, weight 1..1000, the face name cut to 31 bytes.
/// Fields the conversion does not know (width, character set, ...) are taken from base.
LOGFONT LogFontFromFont(const QFont& font, const LOGFONT& base = {});
/// The desktop's fixed font when Qt takes it for fixed pitch; else the same
/// size and style in the first fixed-pitch family the system has.
QFont SystemFixedFont();
/// True when family is one the viewer's grid can use: fixed pitch by name,
/// and the font it resolves to is fixed pitch as well (a generic alias such
/// as "Monospace" may resolve to one that is not).
bool IsFixedPitchFamily(const QString& family);
/// SystemFixedFont() as a description (the stock font).
LOGFONT SystemFixedLogFont();
