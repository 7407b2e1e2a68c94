/*
 * Builds the argument list that starts an editor on a file at a line. DetectTemplate makes a
 * template from the environment or a table of known editors, and BuildArgv splits it and fills in
 * the path and line. Because the template is split again later, a program name put into it must be
 * quoted in the form SplitWords undoes. FileForProgram separately checks a stored path and makes
 * it absolute.
 */
#include "viewer/EditorCommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace editorcmd {

// Quoted and bare pieces that touch form one word: a'b c'd gives "ab cd". Inside single quotes a
// backslash is an ordinary character, and one at the very end of the text stands for itself.
std::vector<std::string> SplitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < text.size())
                word.push_back(text[++i]);
            else
                word.push_back(c);
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::exchange(word, {}));
            inWord = false;
        } else {
            // Set by the opening quote too, so that '' yields an empty word instead of none.
            inWord = true;
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '\\' && i + 1 < text.size())
                word.push_back(text[++i]);
            else
                word.push_back(c);
        }
    }
    if (quote)
        return {};
    if (inWord)
        words.push_back(word);
    return words;
}

namespace {

void ReplaceAll(std::string& word, std::string_view key, const std::string& value)
{
    // The search resumes after the inserted value. A value that holds the key, such as a path
    // containing "{file}", would otherwise be replaced without end.
    for (std::size_t at = word.find(key); at != std::string::npos; at = word.find(key, at + value.size()))
        word.replace(at, key.size(), value);
}

struct KnownEditor {
    const char* name;
    const char* arguments; ///< after the program: how it takes a file and a line
    bool terminal;         ///< runs in a terminal
};

// The order matters for the graphical editors: DetectTemplate takes the first one found. Names are
// compared whole with the program's base name. The array size must match the entries, since a
// spare one would have a null name.
constexpr std::array<KnownEditor, 16> KNOWN = {{
    {"vim", "+{line} {file}", true},       {"vi", "+{line} {file}", true},
    {"nvim", "+{line} {file}", true},      {"nano", "+{line} {file}", true},
    {"emacs", "+{line} {file}", true},     {"micro", "{file}:{line}", true},
    {"hx", "{file}:{line}", true},         {"kak", "+{line} {file}", true},
    {"mcedit", "+{line} {file}", true},    {"gvim", "+{line} {file}", false},
    {"code", "--goto {file}:{line}", false}, {"codium", "--goto {file}:{line}", false},
    {"kate", "-l {line} {file}", false},   {"gedit", "+{line} {file}", false},
    {"gnome-text-editor", "+{line} {file}", false}, {"mousepad", "--line {line} {file}", false},
}};

/// The program of an editor variable: its first word, and that word's base name.
std::pair<std::string, std::string> ProgramOf(const char* value)
{
    // An unset variable (null) is read as empty text and gives an empty pair, as does one with an
    // open quote.
    std::vector<std::string> words = SplitWords(value ? value : "");
    if (words.empty())
        return {};
    const std::string& program = words.front();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is the name.
    // "/usr/bin/vim -u x" gives "/usr/bin/vim" and "vim"; the later words are dropped.
    return {program, program.substr(program.rfind('/') + 1)};
}

/// A word quoted so that SplitWords gives it back unchanged.
std::string Quoted(const std::string& word)
{
    // A single quote inside closes the quoting, follows escaped, and opens it again: it's becomes
    // 'it'\''s', which SplitWords joins into one word.
    std::string out = "'";
    for (char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::vector<std::string> BuildArgv(std::string_view templ, const std::string& path, std::int64_t line)
{
    std::vector<std::string> words = SplitWords(templ);
    const std::string lineText = std::to_string(line);
    for (std::string& word : words) {
        // {line} first: a path may itself hold the text "{line}".
        ReplaceAll(word, "{line}", lineText);
        ReplaceAll(word, "{file}", path);
    }
    return words;
}

std::string FileForProgram(const std::string& path, std::string* why)
{
    auto refuse = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return std::string();
    };
    if (path.empty())
        return refuse("it has no name");
    std::string absolute = path;
    if (path.front() != '/') {
        std::error_code error;
        // The error_code form does not throw; on failure it returns an empty path, and the check
        // below refuses the result. The parts are only joined: "-x.c" in /home becomes
        // "/home/-x.c", and any ".." stays.
        absolute = (std::filesystem::current_path(error) / path).string();
        if (error || absolute.empty() || absolute.front() != '/')
            return refuse("its place is not known");
    }
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes and the link's own path is
    // returned.
    if (::stat(absolute.c_str(), &st) != 0)
        return refuse(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    return absolute;
}

std::string DetectTemplate(const EnvFn& env, const FindProgramFn& found)
{
    // The first variable that yields a program decides, even if the editor is unknown; EDITOR is
    // read only when VISUAL yields none.
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        auto [program, name] = ProgramOf(env(variable));
        if (program.empty())
            continue;
        for (const KnownEditor& editor : KNOWN) {
            if (name != editor.name)
                continue;
            // For /usr/bin/nano the result is x-terminal-emulator -e '/usr/bin/nano' +{line}
            // {file}.
            std::string command = Quoted(program) + " " + editor.arguments;
            return editor.terminal ? "x-terminal-emulator -e " + command : command;
        }
        // An editor we do not know: the file alone, in a terminal.
        return "x-terminal-emulator -e " + Quoted(program) + " {file}";
    }
    // Reached only when neither variable names a program. Terminal editors are passed over here.
    for (const KnownEditor& editor : KNOWN)
        if (!editor.terminal && found(editor.name))
            return std::string(editor.name) + " " + editor.arguments;
    return {};
}

} // namespace editorcmd
