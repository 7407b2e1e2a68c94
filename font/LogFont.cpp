#include "font/LogFont.h"

#include "platform/core/ProfileFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace {

StockFontHook& StockHook()
{
    static StockFontHook hook;
    return hook;
}

LOGFONT BuiltInStockFont()
{
    LOGFONT lf;
    lf.lfHeight = -13;
    lf.lfWeight = FW_NORMAL;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    SetFaceName(lf, "Monospace");
    return lf;
}

} // namespace

void SetFaceName(LOGFONT& lf, std::string_view name)
{
    const std::size_t n = std::min(name.size(), std::size_t{LF_FACESIZE - 1});
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    std::memcpy(lf.lfFaceName, name.data(), n);
}

StockFontHook SetStockFixedFontHook(StockFontHook hook)
{
    return std::exchange(StockHook(), std::move(hook));
}

LOGFONT GetStockFixedFont()
{
    LOGFONT lf = StockHook() ? StockHook()() : BuiltInStockFont();
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return lf;
}

void LoadFont(const CProfileFile& profile, std::string_view section, LOGFONT& lf)
{
    const int height = profile.GetInt(section, "Height", 0);
    if (height == 0) {
        lf = GetStockFixedFont();
        return;
    }
    // The fields are 16 and 8 bits wide; the stored values keep their low bits.
    lf.lfHeight = static_cast<std::int16_t>(height);
    lf.lfWeight = static_cast<std::int16_t>(profile.GetInt(section, "Weight", 0));
    lf.lfItalic = static_cast<std::uint8_t>(profile.GetInt(section, "Italic", 0));
    lf.lfUnderline = static_cast<std::uint8_t>(profile.GetInt(section, "Underline", 0));
    lf.lfPitchAndFamily = static_cast<std::uint8_t>(profile.GetInt(section, "PitchAndFamily", 0));
    SetFaceName(lf, profile.GetString(section, "FaceName", "System"));
}

void LoadFont(std::string_view section, LOGFONT& lf)
{
    LoadFont(CProfileFile::App(), section, lf);
}

namespace {

/// The fields the profile holds: the ones a change must reach.
bool SameStoredFont(const LOGFONT& a, const LOGFONT& b)
{
    return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

} // namespace

void SaveFont(CProfileFile& profile, std::string_view section, const LOGFONT& lf, LOGFONT& saved)
{
    // A changed font is written whole: writing only the fields that differ
    // from the start-up font left "Height" out when the stock font's height
    // was kept (the next start then took the stock font again), and left
    // keys of an earlier run (an old "Italic=1") to apply to the new font.
    if (!SameStoredFont(lf, saved)) {
        profile.WriteInt(section, "Height", lf.lfHeight);
        if (lf.lfHeight != 0) {
            profile.WriteInt(section, "Weight", lf.lfWeight);
            profile.WriteInt(section, "Italic", lf.lfItalic);
            profile.WriteInt(section, "Underline", lf.lfUnderline);
            profile.WriteInt(section, "PitchAndFamily", lf.lfPitchAndFamily);
            profile.WriteString(section, "FaceName", lf.lfFaceName);
        }
    }
    saved = lf;
}

void SaveFont(std::string_view section, const LOGFONT& lf, LOGFONT& saved)
{
    SaveFont(CProfileFile::App(), section, lf, saved);
}
