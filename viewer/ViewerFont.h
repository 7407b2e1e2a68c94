// The one font of the viewer and the three lists (windows side).
//
// g_fontView lives for the whole run. Panes keep the pointer returned by
// Font(): it stays valid for the program's lifetime, and after the Font
// command it describes the new font, so every pane draws with the font in
// effect from its next paint and none ever draws with a released one.
#pragma once

#include <QFont>

class CFont {
public:
    /// The font in effect; never null, stable address.
    const QFont* Font() const { return &m_font; }
    void Set(const QFont& font) { m_font = font; }

private:
    QFont m_font;
};

extern CFont g_fontView;
