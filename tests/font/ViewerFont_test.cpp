// The viewer font on the windows side: LOGFONT <-> QFont, and start-up and
// shut-down through the application's profile.
#include "font/ViewerFont.h"
#include "font/ViewerSettings.h"

#include "platform/core/ProfileFile.h"
#include "testutil/TestFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

/// Keeps the application's profile as it was around one test.
class AppProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile is one object shared by the whole process, so its text is kept here and the
        // test starts from an empty one, as at a first start.
        m_saved = CProfileFile::App().Serialize();
        CProfileFile::App().Clear();
    }
    void TearDown() override
    {
        // Cleared before the saved text is parsed back, so that no key the test wrote stays beside
        // the restored ones.
        CProfileFile::App().Clear();
        CProfileFile::App().Parse(m_saved);
    }
    std::string m_saved;
};

// A fixed-pitch description; fields not set here keep the defaults of LOGFONT, so two results
// differ only by the arguments.
LOGFONT Described(const char* face, int height, int weight = FW_NORMAL)
{
    LOGFONT lf;
    lf.lfHeight = static_cast<std::int16_t>(height);
    lf.lfWeight = static_cast<std::int16_t>(weight);
    lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    SetFaceName(lf, face);
    return lf;
}

} // namespace

TEST(ViewerFont, UnknownFaceBecomesTheSystemFixedFont)
{
    // Compared through QFontInfo, which gives the family actually resolved; the family a QFont
    // asks for may be only an alias.
    const QString fixedFamily = QFontInfo(SystemFixedFont()).family();
    // "System" is also the face LoadFont gives when a height is stored without a face name.
    for (const char* face : {"System", "", "No Such Font 123"}) {
        const QFont font = FontFromLogFont(Described(face, -14));
        const QFontInfo info(font);
        EXPECT_TRUE(info.fixedPitch()) << face;
        EXPECT_EQ(info.family(), fixedFamily) << face;
        EXPECT_EQ(font.pixelSize(), 14) << face;
    }
}

// In a font set like a desktop's whose "monospace" Qt takes for
// proportional: the stock font and an unknown face still get a fixed-pitch
// family (the first of the preference list the set has).
TEST(DesktopFonts, FixedFontThatIsNotFixedPitchGivesAFixedPitchFamily)
{
    if (testutil::FontSetFromEnvironment() != testutil::FontSet::Desktop)
        GTEST_SKIP() << "runs in the desktop-like font set: TESSALY_TEST_FONTS=desktop (ctest sets it)";
    const QFontInfo desktop(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The precondition of the test: if the desktop's fixed font were truly fixed-pitch, the
    // fallback below would not be exercised.
    ASSERT_FALSE(desktop.fixedPitch()) << desktop.family().toStdString();

    const QFontInfo unknown(FontFromLogFont(Described("No Such Font 123", -14)));
    EXPECT_TRUE(unknown.fixedPitch());
    EXPECT_EQ(unknown.family(), "DejaVu Sans Mono");
    const LOGFONT stock = SystemFixedLogFont();
    EXPECT_STREQ(stock.lfFaceName, "DejaVu Sans Mono");
    EXPECT_EQ(stock.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
    EXPECT_EQ(stock.lfHeight, -QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).pixelSize())
        << "the desktop's size stays";
}

TEST(ViewerFont, ConversionKeepsWhatTheDescriptionSays)
{
    LOGFONT lf = Described("DejaVu Sans Mono", -16, FW_BOLD);
    lf.lfItalic = 1;
    lf.lfUnderline = 1;
    // QFont has no field for this value, so it survives the round trip below only because lf is
    // also passed as the base.
    lf.lfCharSet = 7; // not known to the conversion: taken from the base
    const QFont font = FontFromLogFont(lf);
    EXPECT_EQ(font.family(), "DejaVu Sans Mono");
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());

    EXPECT_EQ(LogFontFromFont(font, lf), lf);
}

TEST(ViewerFont, PointSizedFontsGetANegativePixelHeight)
{
    QFont font("DejaVu Sans Mono");
    font.setPointSize(12); // what the font dialog hands back
    const LOGFONT lf = LogFontFromFont(font);
    EXPECT_LT(lf.lfHeight, 0);
    // With a point size set, QFont::pixelSize() is -1, so the height has to come from the resolved
    // font; converting back must give the same number of pixels.
    EXPECT_EQ(FontFromLogFont(lf).pixelSize(), -lf.lfHeight);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans Mono");
    EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
}

TEST(ViewerFont, LongFamilyIsCutAtACharacterBoundary)
{
    // 30 ASCII bytes then a two-byte character: byte 31 would split it.
    QFont font(QString(30, QChar('a')) + QString::fromUtf8("\xc3\xa9xyz"));
    const LOGFONT lf = LogFontFromFont(font);
    EXPECT_LE(std::strlen(lf.lfFaceName), std::size_t{31});
    // Decoding a lone lead byte would give U+FFFD, so its absence shows the two-byte character was
    // dropped whole.
    EXPECT_FALSE(QString::fromUtf8(lf.lfFaceName).contains(QChar::ReplacementCharacter));
}

TEST_F(AppProfileTest, FirstStartUsesTheSystemFixedFontAndWritesNothing)
{
    LoadViewerSettings();
    EXPECT_EQ(g_lfView, SystemFixedLogFont());
    // Equal copies are what make the save below see no change.
    EXPECT_EQ(g_lfViewSaved, g_lfView);
    EXPECT_TRUE(QFontInfo(*g_fontView.Font()).fixedPitch());

    SaveViewerSettings();
    // Without a stored height the next start takes the system font again, even if that has changed
    // meanwhile.
    EXPECT_FALSE(CProfileFile::App().HasKey("Font", "Height"));
    EXPECT_EQ(CProfileFile::App().Serialize(), "");
}

TEST_F(AppProfileTest, StoredFontComesBackAndAChangeIsWrittenAtExit)
{
    CProfileFile::App().Parse("[Font]\nHeight=-18\nWeight=400\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\n");
    // Taken before loading: the load must change this QFont in place, since a replaced object
    // would leave holders with a stale pointer.
    const QFont* const font = g_fontView.Font();
    LoadViewerSettings();
    EXPECT_EQ(g_fontView.Font(), font) << "panes keep this pointer for the whole run";
    EXPECT_EQ(font->pixelSize(), 18);
    EXPECT_EQ(font->family(), "DejaVu Sans Mono");

    // Only the current font is changed; saving compares it with g_lfViewSaved, finds weight 700
    // against 400 and writes the whole description.
    g_lfView.lfWeight = FW_BOLD;
    SaveViewerSettings();
    // Keys already present keep their position, and Italic and Underline, missing from the parsed
    // text, are appended.
    EXPECT_EQ(CProfileFile::App().Serialize(),
              "[Font]\nHeight=-18\nWeight=700\nPitchAndFamily=49\nFaceName=DejaVu Sans Mono\nItalic=0\nUnderline=0\n");
    // The saved copy follows the write, so another save without a change has nothing to write.
    EXPECT_EQ(g_lfViewSaved, g_lfView);
}
