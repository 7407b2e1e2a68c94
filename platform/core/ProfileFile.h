// The application's profile file: an INI file read once at start-up and
// written at exit, with sections and keys exactly as the system names them
// ("Font", "Help File", "Recent File List"; keys such as "Current Index" keep
// their blank). A person can read and edit it.
//
// Location: $XDG_CONFIG_HOME/tessaly/tessaly.ini, or ~/.config/tessaly/tessaly.ini.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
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

    /// Files above this size are refused (a profile holds a few dozen lines).
    static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

    /// Reads the file at the path given; a missing file gives an empty profile
    /// (true). False, with LoadError() saying why, when the file exists but
    /// cannot be read, is not a regular file or is larger than MAX_FILE_BYTES;
    /// the file is then never written over.
    bool Load();
    const std::string& LoadError() const { return m_loadError; }
    /// Parses INI text (used by Load and by tests and the fuzz target).
    void Parse(std::string_view text);
    /// Writes the whole profile the way a database is saved (SafeSave.h:
    /// an exclusive temporary file beside it, the old permissions kept,
    /// synced, renamed; writers serialised by the lock); false with error
    /// (if given) on failure, and false without writing after a Load that
    /// failed: a file that exists but could not be read still holds the
    /// user's settings.
    bool Save(std::string* error = nullptr) const;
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
    struct Section {
        std::string name;
        std::vector<Entry> entries;                        ///< file order
        std::unordered_map<std::string, std::size_t> index; ///< folded key -> entry
    };
    Section& SectionFor(std::string_view name); ///< made when missing
    const Entry* Find(std::string_view section, std::string_view key) const;
    static void Set(Section& section, std::string_view key, std::string_view value);

    std::string m_path;
    std::vector<Section> m_sections; ///< file order kept, so rewriting keeps a person's layout
    std::unordered_map<std::string, std::size_t> m_sectionIndex; ///< folded name -> section
    bool m_bUnreadable = false;      ///< the last Load found the file but could not read it
    std::string m_loadError;
};
