// The help call the system is written against (window, help file, command,
// key). It hands the request to the help engine the program installed, so
// that the platform knows nothing of the help window that answers it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

enum HelpCommand : unsigned {
    HELP_PARTIALKEY = 0x0105, ///< search the index for keywords beginning with the key
};

/// Runs command on helpFile for key; window is the asking window (parent of
/// the chooser). False, after a message to the user, when the file cannot be
/// read; false as well when no help engine is installed.
bool WinHelp(QWidget* window, const QString& helpFile, HelpCommand command, const QString& key);

/// Answers a partial-key search of helpFile for word (see WinHelp).
using PartialKeyHandler = std::function<bool(QWidget* window, const QString& helpFile, const QString& word)>;
/// Installs the engine WinHelp calls; returns the one installed before.
PartialKeyHandler SetPartialKeyHandler(PartialKeyHandler handler);
