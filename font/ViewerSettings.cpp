#include "font/ViewerSettings.h"

#include "font/LogFont.h"
#include "font/ViewerFont.h"

namespace {
constexpr const char* kFontSection = "Font";
}

void LoadViewerSettings()
{
    // The stock fixed-pitch font is the system's fixed font; the core asks for
    // it only when no font is stored.
    SetStockFixedFontHook(&SystemFixedLogFont);
    LoadFont(kFontSection, g_lfView);
    g_fontView.CreateFontIndirect(g_lfView);
    g_lfViewSaved = g_lfView;
}

void SaveViewerSettings()
{
    SaveFont(kFontSection, g_lfView, g_lfViewSaved);
}
