// The settings of our own, kept in the profile's "Tessaly" section
// (the Parts' sections keep exactly their keys): tab stops, the line-number
// gutter, the command that opens a file in the user's editor and the watching
// of source files. Read once at start-up, written at exit. Load also reads
// "HeadersAreCpp" (set by hand) into the scanner's g_bHeadersAreCpp.
#pragma once

#include <string>

class CProfileFile;

struct CReadingSettings {
    int tabWidth = 8;           ///< "TabWidth": columns between tab stops, 1..32
    bool lineNumbers = false;   ///< "LineNumbers": the gutter is shown
    std::string editorCommand;  ///< "EditorCommand": template with {file} and {line}; empty: detected
    bool watchFiles = true;     ///< "WatchFiles": a saved source file refreshes its open databases

    void Load(const CProfileFile& profile);
    /// Writes the keys whose values differ from what Load found (or that it found).
    void Save(CProfileFile& profile, const CReadingSettings& loaded) const;
};

/// The settings of the running program.
extern CReadingSettings g_reading;
