// What a pane may ask of the window that holds it: the few calls that pass a
// choice from one pane to the next. The panes (the token, reference and
// history lists, the viewer) know their host through this alone, never the
// child window itself, so a pane can be built and tested beside a fake host;
// the child window (shell/CSplitter) is the one real host.
#pragma once

#include <cstdint>
#include <string>

class CViewedFile;

class CPaneHost {
public:
    /// How a token list's choice relates to the one before it.
    enum class Step {
        New,      ///< a choice of its own: one place of Back and Forward
        Starts,   ///< a typed search begins: a place of its own, which its next characters revise
        Continues ///< the typed search goes on: it revises the place it chose last
    };

    /// The token list chose name position name: the reference list shows its references.
    virtual void ShowReferences(std::uint32_t name, Step step) = 0;
    /// The reference list chose a row: the viewer shows file (of the host's
    /// database, or of its own) at line (0-based), word marked (empty: none);
    /// ref is the row as one of the chosen token's references (-1: none).
    virtual void ShowSource(const CViewedFile& file, std::int32_t line, const std::string& word, std::int32_t ref) = 0;
    /// Enters the chosen token and reference into the history.
    virtual void AddToHistory() = 0;
    virtual void GoToHistoryEntry(std::int16_t k) = 0;
    virtual void RemoveHistoryEntry(std::int16_t k) = 0;
    /// The viewer looks a word up: exact search in the token list.
    virtual void FindToken(const char* text) = 0;
    /// Ctrl+click in the viewer: the word's first definition.
    virtual void GoToDefinition(const std::string& name) = 0;
    virtual void HelpOnWord(const char* text) = 0;
    /// Tab and Shift+Tab from a pane that does not take them itself.
    virtual void NextPane() = 0;
    virtual void PrevPane() = 0;
    /// True until the host's document holds anything to browse.
    virtual bool IsDocumentEmpty() const = 0;

protected:
    ~CPaneHost() = default;
};
