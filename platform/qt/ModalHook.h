// Every modal dialog of the program runs through RunModal, so that tests can
// answer it synchronously: with a hook installed, RunModal hands the dialog
// to the hook (which may inspect it, fill fields, press buttons) and returns
// what the hook returns, instead of running the dialog's own event loop.
#pragma once

#include <functional>

class QDialog;

/// Receives the dialog that would be executed; returns its result code
/// (QDialog::Accepted / Rejected, or a QMessageBox::StandardButton for a
/// message box, exactly what exec() would have returned).
using ModalHook = std::function<int(QDialog& dlg)>;

/// dlg.exec(), or the installed hook.
int RunModal(QDialog& dlg);

/// Installs hook (empty: none) and returns the previous one.
ModalHook SetModalHook(ModalHook hook);

/// Installs a hook for one scope and restores the previous one at its end.
class CScopedModalHook {
public:
    explicit CScopedModalHook(ModalHook hook) : m_previous(SetModalHook(std::move(hook))) {}
    ~CScopedModalHook() { SetModalHook(std::move(m_previous)); }
    CScopedModalHook(const CScopedModalHook&) = delete;
    CScopedModalHook& operator=(const CScopedModalHook&) = delete;

private:
    ModalHook m_previous;
};
