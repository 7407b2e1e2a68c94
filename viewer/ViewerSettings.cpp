#include "viewer/ViewerSettings.h"

#include "platform/core/ProfileFile.h"
#include "viewer/LogFont.h"
#include "viewer/ReadingSettings.h"
#include "viewer/ViewerFont.h"

namespace {
constexpr const char* kFontSection = "Font";
CReadingSettings s_readingLoaded; ///< g_reading as read at start: only changes are written
}

void LoadViewerSettings()
{
    // The stock fixed-pitch font is the system's fixed font; the core asks for
    // it only when no font is stored.
    SetStockFixedFontHook(&SystemFixedLogFont);
    LoadFont(kFontSection, g_lfView);
    g_fontView.CreateFontIndirect(g_lfView);
    g_lfViewSaved = g_lfView;
    g_reading.Load(CProfileFile::App());
    s_readingLoaded = g_reading;
}

void SaveViewerSettings()
{
    SaveFont(kFontSection, g_lfView, g_lfViewSaved);
    g_reading.Save(CProfileFile::App(), s_readingLoaded);
}
