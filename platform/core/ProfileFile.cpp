#include "platform/core/ProfileFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A value enclosed in a pair of equal quotes is read without them, by the INI
// convention that lets a value keep blanks at its ends. The writer encloses every value that reading would
// change otherwise: one with blanks at either end (which Trim takes away) or
// one that is itself enclosed in quotes.
bool IsQuoted(std::string_view s)
{
    return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

std::string_view Unquoted(std::string_view s)
{
    return IsQuoted(s) ? s.substr(1, s.size() - 2) : s;
}

std::string Quoted(const std::string& value)
{
    if (value != Trim(value) || IsQuoted(value))
        return '"' + value + '"';
    return value;
}

// Section and key names compare without regard to ASCII case, by the INI
// convention (a file edited by hand as "[font]" is still the Font section);
// values keep their case.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

bool MakeDirs(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash)))
        return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

CProfileFile& CProfileFile::App()
{
    static CProfileFile profile = [] {
        CProfileFile p(DefaultPath());
        p.Load();
        return p;
    }();
    return profile;
}

std::string CProfileFile::DefaultPath()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = ".";
    return base + "/tessaly/tessaly.ini";
}

bool CProfileFile::Load()
{
    m_sections.clear();
    // Until the file is read, Save must not replace it.
    m_bUnreadable = true;
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0) {
        m_bUnreadable = errno != ENOENT;
        return !m_bUnreadable; // missing: an empty profile
    }
    if (!S_ISREG(st.st_mode))
        return false; // a directory opens as a stream but holds no profile
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    Parse(text.str());
    m_bUnreadable = false;
    return true;
}

void CProfileFile::Parse(std::string_view text)
{
    Section* current = nullptr;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = Trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            auto close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            std::string_view name = Trim(line.substr(1, close - 1));
            current = nullptr;
            for (auto& s : m_sections)
                if (SameName(s.name, name))
                    current = &s;
            if (!current) {
                m_sections.push_back({std::string(name), {}});
                current = &m_sections.back();
            }
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos || !current)
            continue;
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Unquoted(Trim(line.substr(eq + 1)));
        bool replaced = false;
        for (auto& e : current->entries)
            if (SameName(e.key, key)) {
                e.value = std::string(value);
                replaced = true;
            }
        if (!replaced)
            current->entries.push_back({std::string(key), std::string(value)});
    }
}

std::string CProfileFile::Serialize() const
{
    std::string out;
    for (const auto& s : m_sections) {
        if (!out.empty())
            out += '\n';
        out += '[' + s.name + "]\n";
        for (const auto& e : s.entries)
            out += e.key + '=' + Quoted(e.value) + '\n';
    }
    return out;
}

bool CProfileFile::Save() const
{
    if (m_bUnreadable)
        return false;
    auto slash = m_path.find_last_of('/');
    if (slash != std::string::npos && !MakeDirs(m_path.substr(0, slash)))
        return false;
    std::string tmp = m_path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    std::string text = Serialize();
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), m_path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

int CProfileFile::GetInt(std::string_view section, std::string_view key, int def) const
{
    if (!HasKey(section, key))
        return def;
    std::string value = GetString(section, key, "");
    // Like the old profile call: leading digits (with sign) count, anything
    // else gives 0; a number too large for an int is held at its limit.
    long n = std::strtol(value.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, INT_MIN, INT_MAX));
}

std::string CProfileFile::GetString(std::string_view section, std::string_view key, std::string_view def) const
{
    for (const auto& s : m_sections)
        if (SameName(s.name, section))
            for (const auto& e : s.entries)
                if (SameName(e.key, key))
                    return e.value;
    return std::string(def);
}

bool CProfileFile::HasKey(std::string_view section, std::string_view key) const
{
    for (const auto& s : m_sections)
        if (SameName(s.name, section))
            for (const auto& e : s.entries)
                if (SameName(e.key, key))
                    return true;
    return false;
}

bool CProfileFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool CProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // A line break would split the entry and let the rest of the text pose as
    // other keys or sections at the next start.
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)
        || key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos)
        return false;
    Section* target = nullptr;
    for (auto& s : m_sections)
        if (SameName(s.name, section))
            target = &s;
    if (!target) {
        m_sections.push_back({std::string(section), {}});
        target = &m_sections.back();
    }
    for (auto& e : target->entries)
        if (SameName(e.key, key)) {
            e.value = std::string(value);
            return true;
        }
    target->entries.push_back({std::string(key), std::string(value)});
    return true;
}

void CProfileFile::Clear()
{
    m_sections.clear();
}
