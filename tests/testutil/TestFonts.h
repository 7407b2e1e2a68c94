// The fonts the window tests see. Rendering, cell sizes and the font dialog
// depend on which fonts the machine has and on what fontconfig makes of
// "monospace"; the tests run against a set they name themselves, so that the
// suite gives the same result on any desktop.
#pragma once

#include <string>

namespace testutil {

enum class FontSet {
    Controlled, ///< DejaVu and Liberation only; "monospace" is DejaVu Sans Mono
    Desktop,    ///< as Controlled plus Noto, with "monospace" the proportional-spaced Noto Sans Mono
    System,     ///< the machine's own configuration, untouched
};

/// The set TESSALY_TEST_FONTS names ("desktop", "system"); Controlled otherwise.
FontSet FontSetFromEnvironment();
/// Points fontconfig at a configuration of set written under dir (which must
/// outlive the run); call before the first font is made. System does nothing.
void UseFontSet(FontSet set, const std::string& dir);

} // namespace testutil
