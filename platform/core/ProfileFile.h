// The application's profile file: an INI file read once at start-up and
// written at exit, with sections and keys exactly as the system names them
// ("Font", "Help File", "Recent File List"; keys such as "Current Index" keep
// their blank). A person can read and edit it.
//
// Location: $XDG_CONFIG_HOME/tessaly/tessaly.ini, or ~/.config/tessaly/tessaly.ini.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CProfileFile {
public:
    /// The one profile of the application, loaded from DefaultPath() on first use.
    static CProfileFile& App();
    /// $XDG_CONFIG_HOME/tessaly/tessaly.ini (or the ~/.config fallback).
    static std::string DefaultPath();

    CProfileFile() = default;
    explicit CProfileFile(std::string path) : m_path(std::move(path)) {}

    /// Reads the file at the path given; a missing file gives an empty profile
    /// (true). False only when the file exists but cannot be read.
    bool Load();
    /// Parses INI text (used by Load and by tests and the fuzz target).
    void Parse(std::string_view text);
    /// Writes the whole profile (temporary file, then rename); false on
    /// failure, and false without writing after a Load that failed: a file
    /// that exists but could not be read still holds the user's settings.
    bool Save() const;
    std::string Serialize() const;

    int GetInt(std::string_view section, std::string_view key, int def) const;
    std::string GetString(std::string_view section, std::string_view key, std::string_view def) const;
    bool HasKey(std::string_view section, std::string_view key) const;
    /// Sets key in section (both created as needed). False, and nothing
    /// written, for a text the file cannot hold on one line: a line break in
    /// any of the three, '=' in the key or ']' in the section name.
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    const std::string& Path() const { return m_path; }
    void SetPath(std::string path) { m_path = std::move(path); }
    /// Forgets every section (tests).
    void Clear();

private:
    struct Entry { std::string key, value; };
    struct Section { std::string name; std::vector<Entry> entries; };
    std::string m_path;
    std::vector<Section> m_sections; ///< file order kept, so rewriting keeps a person's layout
    bool m_bUnreadable = false;      ///< the last Load found the file but could not read it
};
