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

void SaveFont(CProfileFile& profile, std::string_view section, const LOGFONT& lf, LOGFONT& saved)
{
    if (lf.lfHeight != saved.lfHeight)
        profile.WriteInt(section, "Height", lf.lfHeight);
    if (lf.lfHeight != 0) {
        if (lf.lfWeight != saved.lfWeight)
            profile.WriteInt(section, "Weight", lf.lfWeight);
        if (lf.lfItalic != saved.lfItalic)
            profile.WriteInt(section, "Italic", lf.lfItalic);
        if (lf.lfUnderline != saved.lfUnderline)
            profile.WriteInt(section, "Underline", lf.lfUnderline);
        if (lf.lfPitchAndFamily != saved.lfPitchAndFamily)
            profile.WriteInt(section, "PitchAndFamily", lf.lfPitchAndFamily);
        if (std::strncmp(lf.lfFaceName, saved.lfFaceName, LF_FACESIZE) != 0)
            profile.WriteString(section, "FaceName", lf.lfFaceName);
    }
    saved = lf;
}

void SaveFont(std::string_view section, const LOGFONT& lf, LOGFONT& saved)
{
    SaveFont(CProfileFile::App(), section, lf, saved);
}
