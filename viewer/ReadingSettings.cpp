/*
 * Carries the reading settings between the profile and memory. Load fills the struct and also sets
 * the scanner's header flag; Save compares the struct with a copy of what Load found to choose the
 * keys to write.
 */
#include "viewer/ReadingSettings.h"

#include "platform/core/ProfileFile.h"
#include "scanner/Scanner.h"

#include <algorithm>

CReadingSettings g_reading;

namespace {
constexpr const char* SECTION = "Tessaly";
constexpr int MAX_TAB_WIDTH = 32;
}

void CReadingSettings::Load(const CProfileFile& profile)
{
    // The member's present value is the fallback, so an absent key keeps it; 0 becomes 1 and 100
    // becomes 32.
    tabWidth = std::clamp(profile.GetInt(SECTION, "TabWidth", tabWidth), 1, MAX_TAB_WIDTH);
    lineNumbers = profile.GetInt(SECTION, "LineNumbers", lineNumbers ? 1 : 0) != 0;
    editorCommand = profile.GetString(SECTION, "EditorCommand", editorCommand);
    watchFiles = profile.GetInt(SECTION, "WatchFiles", watchFiles ? 1 : 0) != 0;
    // Set by hand, never written: how the scanner reads .h files, for every
    // database this program indexes or refreshes and for the viewer's colours.
    g_bHeadersAreCpp = profile.GetInt(SECTION, "HeadersAreCpp", 0) != 0;
}

void CReadingSettings::Save(CProfileFile& profile, const CReadingSettings& loaded) const
{
    // An unchanged value adds no key, but an existing key is rewritten: a TabWidth of 100, loaded
    // as 32, is saved as 32.
    if (tabWidth != loaded.tabWidth || profile.HasKey(SECTION, "TabWidth"))
        profile.WriteInt(SECTION, "TabWidth", tabWidth);
    if (lineNumbers != loaded.lineNumbers || profile.HasKey(SECTION, "LineNumbers"))
        profile.WriteInt(SECTION, "LineNumbers", lineNumbers ? 1 : 0);
    if (editorCommand != loaded.editorCommand || profile.HasKey(SECTION, "EditorCommand"))
        profile.WriteString(SECTION, "EditorCommand", editorCommand);
    if (watchFiles != loaded.watchFiles || profile.HasKey(SECTION, "WatchFiles"))
        profile.WriteInt(SECTION, "WatchFiles", watchFiles ? 1 : 0);
}
