/*
 * Writes a small fontconfig configuration into a directory the caller names and makes the process
 * use it through an environment variable. One function picks the font set from the environment and
 * another installs a given set; neither calls the other, so the caller passes the result along.
 * The system set leaves the environment and the disk as they are.
 */
#include "testutil/TestFonts.h"

#include "testutil/TestUtil.h"

#include <cstdlib>
#include <string_view>

namespace testutil {

namespace {

/// Font folders of the packages scripts/install-deps installs.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu";       // fonts-dejavu-core, -extra
constexpr const char* kLiberation = "/usr/share/fonts/truetype/liberation"; // fonts-liberation
constexpr const char* kNoto = "/usr/share/fonts/truetype/noto";           // fonts-noto-mono

// The binding "same" makes the preferred family match as strongly as the generic name asked for,
// so a weaker default does not win over it.
std::string Alias(const char* generic, const char* family)
{
    return std::string("  <alias binding=\"same\"><family>") + generic + "</family><prefer><family>" + family
           + "</family></prefer></alias>\n";
}

std::string Configuration(FontSet set, const std::string& dir)
{
    std::string conf = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    for (const char* fonts : {kDejaVu, kLiberation})
        conf += std::string("  <dir>") + fonts + "</dir>\n";
    if (set == FontSet::Desktop)
        conf += std::string("  <dir>") + kNoto + "</dir>\n";
    // Keeps fontconfig's cache beside the configuration, apart from the user's own cache.
    conf += "  <cachedir>" + dir + "/cache</cachedir>\n";
    // Noto Sans Mono has no spacing in fontconfig, so Qt does not take it for
    // fixed pitch: the desktop's "monospace" that is not.
    conf += Alias("monospace", set == FontSet::Desktop ? "Noto Sans Mono" : "DejaVu Sans Mono");
    conf += Alias("sans-serif", "DejaVu Sans");
    conf += Alias("serif", "DejaVu Serif");
    conf += "</fontconfig>\n";
    return conf;
}

} // namespace

FontSet FontSetFromEnvironment()
{
    const char* name = std::getenv("TESSALY_TEST_FONTS");
    // An unset variable reads as empty, and so ends at Controlled like an unknown name.
    const std::string_view set = name ? name : "";
    if (set == "desktop")
        return FontSet::Desktop;
    if (set == "system")
        return FontSet::System;
    return FontSet::Controlled;
}

void UseFontSet(FontSet set, const std::string& dir)
{
    if (set == FontSet::System)
        return;
    const std::string file = dir + "/fonts.conf";
    WriteFile(file, Configuration(set, dir));
    setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

} // namespace testutil
