// The command that opens a file at a line in the user's editor. A template is
// split into words like a command line (blanks separate words, single and
// double quotes group them, a backslash takes the next character as it is);
// then {file} and {line} in each word are replaced by the path and the line
// (from 1). The path is inserted into a word after the split, so nothing in
// it (blanks, quotes, $, ;) is ever read as part of the command: the words
// are the program and its arguments, run without a shell.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace editorcmd {

/// The template's words; empty when a quote is left open.
std::vector<std::string> SplitWords(std::string_view text);

/// The program and arguments for path and line; empty for an empty or
/// unreadable template.
std::vector<std::string> BuildArgv(std::string_view templ, const std::string& path, std::int64_t line);

/// The path to hand to a program for a stored path (from a database, so
/// from anyone): made absolute against the current directory, so that no
/// leading '-' or '+' can be read as an option or a command, and only when
/// it names an existing regular file. Empty, with why set (when given), otherwise.
std::string FileForProgram(const std::string& path, std::string* why);

/// Reads an environment variable (getenv in the program, a table in tests).
using EnvFn = std::function<const char*(const char*)>;
/// Tells whether a program is found in PATH.
using FindProgramFn = std::function<bool(const std::string&)>;

/// A template for the editor named by $VISUAL or $EDITOR (terminal editors
/// run in the terminal emulator), else for the first known graphical editor
/// found; empty when there is none (the desktop's default application then).
std::string DetectTemplate(const EnvFn& env, const FindProgramFn& found);

} // namespace editorcmd
