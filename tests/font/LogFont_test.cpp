// Reading and writing the viewer font's description in section "Font".
#include "font/LogFont.h"

#include "platform/core/ProfileFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LOGFONT Stock()
{
    LOGFONT lf;
    lf.lfHeight = -15;
    lf.lfWidth = 9; // a field the profile never holds: only the stock font fills it
    lf.lfWeight = 400;
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    SetFaceName(lf, "Stock Mono");
    return lf;
}

class LogFontTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetStockFixedFontHook(&Stock); }
    void TearDown() override { SetStockFixedFontHook(std::move(m_previous)); }
    StockFontHook m_previous;
};

LOGFONT Font(int height, int weight, int italic, int underline, int pitch, const char* face)
{
    LOGFONT lf;
    lf.lfHeight = static_cast<std::int16_t>(height);
    lf.lfWeight = static_cast<std::int16_t>(weight);
    lf.lfItalic = static_cast<std::uint8_t>(italic);
    lf.lfUnderline = static_cast<std::uint8_t>(underline);
    lf.lfPitchAndFamily = static_cast<std::uint8_t>(pitch);
    SetFaceName(lf, face);
    return lf;
}

} // namespace

TEST_F(LogFontTest, LoadFontFromProfileContents)
{
    struct Case {
        const char* profile;
        LOGFONT expected;
    } cases[] = {
        // First start: no section at all gives the stock fixed-pitch font.
        {"", Stock()},
        // "Height" 0 means no font stored: the other keys are not read.
        {"[Font]\nHeight=0\nWeight=700\nFaceName=Courier\n", Stock()},
        {"[Font]\nWeight=700\nFaceName=Courier\n", Stock()},
        // A stored "Height" with no "FaceName" gives "System"; missing numbers give 0.
        {"[Font]\nHeight=-16\n", Font(-16, 0, 0, 0, 0, "System")},
        {"[Font]\nHeight=-16\nWeight=700\nItalic=1\nUnderline=1\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n",
         Font(-16, 700, 1, 1, 49, "DejaVu Sans Mono")},
        // The 8-bit fields keep the low 8 bits of what is stored.
        {"[Font]\nHeight=12\nItalic=257\nPitchAndFamily=305\n", Font(12, 0, 1, 0, 49, "System")},
        // A face name longer than 31 bytes is cut to 31.
        {"[Font]\nHeight=-13\nFaceName=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n",
         Font(-13, 0, 0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234")},
    };
    for (const auto& c : cases) {
        CProfileFile profile;
        profile.Parse(c.profile);
        LOGFONT lf;
        LoadFont(profile, "Font", lf);
        EXPECT_EQ(lf, c.expected) << c.profile << "\ngot face " << lf.lfFaceName << " height " << lf.lfHeight;
        EXPECT_EQ(lf.lfFaceName[LF_FACESIZE - 1], '\0');
    }
}

TEST_F(LogFontTest, SaveFontWritesAChangedFontWhole)
{
    const LOGFONT stock = Stock();
    LOGFONT otherFace = stock;
    SetFaceName(otherFace, "DejaVu Sans Mono");
    LOGFONT boldItalic = stock;
    boldItalic.lfWeight = 700;
    boldItalic.lfItalic = 255;
    LOGFONT faceCase = stock;
    SetFaceName(faceCase, "stock mono");
    LOGFONT otherWidth = stock;
    otherWidth.lfWidth = 3; // a field the profile does not hold

    struct Case {
        const char* name;
        LOGFONT lf, saved;
        const char* written; // the whole profile afterwards
    } cases[] = {
        {"unchanged font writes nothing", stock, stock, ""},
        {"a field the profile does not hold writes nothing", otherWidth, stock, ""},
        {"same height, other face", otherFace, stock,
         "[Font]\nHeight=-15\nWeight=400\nItalic=0\nUnderline=0\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n"},
        {"bold italic of the same height", boldItalic, stock,
         "[Font]\nHeight=-15\nWeight=700\nItalic=255\nUnderline=0\nPitchAndFamily=49\nFaceName=Stock Mono\n"},
        {"face names compare case-sensitively", faceCase, stock,
         "[Font]\nHeight=-15\nWeight=400\nItalic=0\nUnderline=0\nPitchAndFamily=49\nFaceName=stock mono\n"},
        {"height 0 writes only Height", Font(0, 700, 1, 0, 0, "X"), stock, "[Font]\nHeight=0\n"},
    };
    for (const auto& c : cases) {
        CProfileFile profile;
        LOGFONT saved = c.saved;
        SaveFont(profile, "Font", c.lf, saved);
        EXPECT_EQ(profile.Serialize(), c.written) << c.name;
        EXPECT_EQ(saved, c.lf) << c.name << ": saved takes the font in effect";
    }
}

TEST_F(LogFontTest, SaveFontNeverDeletesAKey)
{
    CProfileFile profile;
    profile.Parse("[Font]\nHeight=-13\nWeight=700\nFaceName=Old\nColour=3\n");
    LOGFONT saved;
    LoadFont(profile, "Font", saved);
    LOGFONT lf = saved;
    SetFaceName(lf, "New");
    SaveFont(profile, "Font", lf, saved);
    EXPECT_EQ(profile.Serialize(),
              "[Font]\nHeight=-13\nWeight=700\nFaceName=New\nColour=3\nItalic=0\nUnderline=0\nPitchAndFamily=0\n");
}

TEST_F(LogFontTest, ChosenFontComesBackAtTheNextStart)
{
    // Each run starts from the profile, changes the font, and saves at exit;
    // the next start must find exactly that font, whatever earlier runs left.
    struct Case {
        const char* name;
        const char* profile; // left by earlier runs
        LOGFONT chosen;
    } cases[] = {
        {"other face at the stock font's height", "", Font(-15, 400, 0, 0, 49, "DejaVu Sans Mono")},
        {"italic at the stock font's height", "", Font(-15, 400, 1, 0, 49, "Stock Mono")},
        {"a stale Italic key does not apply to a regular choice", "[Font]\nItalic=1\nWeight=700\n",
         Font(-20, 400, 0, 0, 49, "Liberation Mono")},
        {"a stored bold font changed to regular", "[Font]\nHeight=-20\nWeight=700\nFaceName=Old Mono\n",
         Font(-20, 400, 0, 0, 49, "Old Mono")},
    };
    for (const auto& c : cases) {
        CProfileFile profile;
        profile.Parse(c.profile);
        LOGFONT lf, saved;
        LoadFont(profile, "Font", lf);
        saved = lf;
        lf = c.chosen;
        SaveFont(profile, "Font", lf, saved);

        LOGFONT next;
        LoadFont(profile, "Font", next);
        EXPECT_EQ(next, c.chosen) << c.name << "\n" << profile.Serialize();
    }
}

TEST(LogFont, BuiltInStockFontWithoutAHook)
{
    auto previous = SetStockFixedFontHook({});
    LOGFONT lf = GetStockFixedFont();
    SetStockFixedFontHook(std::move(previous));
    EXPECT_NE(lf.lfHeight, 0) << "a stock font must have a height, or SaveFont could not see a change";
    EXPECT_EQ(lf.lfPitchAndFamily & 0x03, FIXED_PITCH);
    EXPECT_STRNE(lf.lfFaceName, "");
}
