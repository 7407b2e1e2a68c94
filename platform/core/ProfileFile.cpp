#include "platform/core/ProfileFile.h"

#include "platform/core/RegularFile.h"
#include "platform/core/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
// values keep their case. Names are looked up by their folded form.
std::string Folded(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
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
    Clear();
    m_loadError.clear();
    // Until the file is read, Save must not replace it.
    m_bUnreadable = true;
    auto fail = [this](const std::string& why) {
        m_loadError = "The settings file " + m_path + " " + why + "; it is left as it is and not written.";
        return false;
    };
    // A FIFO planted at the name must not hang the start.
    std::string reason;
    const int fd = OpenRegularFile(m_path.c_str(), &reason);
    if (fd < 0) {
        if (errno == ENOENT) {
            m_bUnreadable = false;
            return true; // missing: an empty profile
        }
        return fail("cannot be read: " + reason);
    }
    std::string text;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    int code = errno;
    if (ok && static_cast<std::uintmax_t>(st.st_size) > MAX_FILE_BYTES) {
        ::close(fd);
        return fail("is larger than " + std::to_string(MAX_FILE_BYTES / (1024 * 1024)) + " MB");
    }
    if (ok) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // The file may change while it is read: never more than the bound.
        while (ok) {
            if (got == text.size()) {
                if (text.size() > MAX_FILE_BYTES)
                    break;
                text.resize(std::min<std::size_t>(text.size() + 4096, MAX_FILE_BYTES + 1));
            }
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n == 0)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            code = errno;
            if (ok)
                got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    if (!ok)
        return fail(std::string("cannot be read: ") + std::strerror(code));
    if (text.size() > MAX_FILE_BYTES)
        return fail("is larger than " + std::to_string(MAX_FILE_BYTES / (1024 * 1024)) + " MB");
    Parse(text);
    m_bUnreadable = false;
    return true;
}

CProfileFile::Section& CProfileFile::SectionFor(std::string_view name)
{
    auto [it, added] = m_sectionIndex.try_emplace(Folded(name), m_sections.size());
    if (added)
        m_sections.push_back({std::string(name), {}, {}});
    return m_sections[it->second];
}

const CProfileFile::Entry* CProfileFile::Find(std::string_view section, std::string_view key) const
{
    auto s = m_sectionIndex.find(Folded(section));
    if (s == m_sectionIndex.end())
        return nullptr;
    const Section& found = m_sections[s->second];
    auto e = found.index.find(Folded(key));
    return e == found.index.end() ? nullptr : &found.entries[e->second];
}

void CProfileFile::Set(Section& section, std::string_view key, std::string_view value)
{
    // A key given twice keeps its first place and spelling and its last value.
    auto [it, added] = section.index.try_emplace(Folded(key), section.entries.size());
    if (added)
        section.entries.push_back({std::string(key), std::string(value)});
    else
        section.entries[it->second].value = std::string(value);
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
            current = &SectionFor(Trim(line.substr(1, close - 1)));
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string_view::npos || !current)
            continue;
        Set(*current, Trim(line.substr(0, eq)), Unquoted(Trim(line.substr(eq + 1))));
    }
}

std::string CProfileFile::Serialize() const
{
    std::string out;
    for (const auto& s : m_sections) {
        if (!out.empty())
            out += '\n';
        out += '[';
        out += s.name;
        out += "]\n";
        for (const auto& e : s.entries) {
            out += e.key;
            out += '=';
            out += Quoted(e.value);
            out += '\n';
        }
    }
    return out;
}

bool CProfileFile::Save(std::string* error) const
{
    if (m_bUnreadable) {
        if (error)
            *error = m_loadError.empty() ? "the settings file could not be read at start" : m_loadError;
        return false;
    }
    auto slash = m_path.find_last_of('/');
    if (slash != std::string::npos && !MakeDirs(m_path.substr(0, slash))) {
        if (error)
            *error = "Cannot save \"" + m_path + "\": its folder cannot be made";
        return false;
    }
    const std::string text = Serialize();
    // The settings name files the user opened: a new profile is the user's alone.
    return SaveFileSafely(
        m_path, [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }, error,
        nullptr, 0600);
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
    const Entry* entry = Find(section, key);
    return entry ? entry->value : std::string(def);
}

bool CProfileFile::HasKey(std::string_view section, std::string_view key) const
{
    return Find(section, key) != nullptr;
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
    Set(SectionFor(section), key, value);
    return true;
}

void CProfileFile::Clear()
{
    m_sections.clear();
    m_sectionIndex.clear();
}
