// A font description (the LOGFONT fields: sizes, weight, style bytes, pitch
// and family, a face name of at most 31 bytes), and reading and writing one to a section of the profile file. Core side: no Qt here; the
// windows side converts it to and from QFont (ViewerFont.h) and supplies the
// system's stock fixed-pitch font through SetStockFixedFontHook.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

class CProfileFile;

constexpr int LF_FACESIZE = 32;

/// Pitch (low two bits) and family (high four bits) of lfPitchAndFamily.
enum : std::uint8_t {
    DEFAULT_PITCH = 0,
    FIXED_PITCH = 1,
    VARIABLE_PITCH = 2,
    FF_MODERN = 0x30, ///< constant stroke width, with or without serifs
};

/// Font weights as stored in lfWeight (0 = don't care).
enum : std::int16_t { FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700 };

struct LOGFONT {
    std::int16_t lfHeight = 0;  ///< < 0: character height in pixels; > 0: cell height; 0: no font stored
    std::int16_t lfWidth = 0;
    std::int16_t lfEscapement = 0;
    std::int16_t lfOrientation = 0;
    std::int16_t lfWeight = 0;  ///< 0..1000, 400 normal, 700 bold
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {}; ///< always NUL-terminated

    bool operator==(const LOGFONT&) const = default;
};
static_assert(sizeof(LOGFONT) == 50, "the fields keep their widths and order, without padding");

/// Copies at most 31 bytes of name into lf.lfFaceName and terminates it.
void SetFaceName(LOGFONT& lf, std::string_view name);

/// Supplies the description of the system's stock fixed-pitch font.
using StockFontHook = std::function<LOGFONT()>;
/// Installs the hook and returns the previous one. Without a hook the stock
/// font is "Monospace", 13 pixels, normal weight, fixed pitch.
StockFontHook SetStockFixedFontHook(StockFontHook hook);
LOGFONT GetStockFixedFont();

/// Reads a font description from section of profile (the application's
/// profile file by default). No "Height" (or 0): the stock fixed-pitch font.
void LoadFont(const CProfileFile& profile, std::string_view section, LOGFONT& lf);
void LoadFont(std::string_view section, LOGFONT& lf);

/// Writes lf whole to section when it differs from saved in a field the
/// profile holds, then copies lf into saved. A key is never deleted; an
/// unchanged font writes nothing.
void SaveFont(CProfileFile& profile, std::string_view section, const LOGFONT& lf, LOGFONT& saved);
void SaveFont(std::string_view section, const LOGFONT& lf, LOGFONT& saved);
