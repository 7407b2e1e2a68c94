#include "platform/qt/ModalHook.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>

#include <set>
#include <utility>

namespace {

ModalHook& Hook()
{
    static ModalHook hook;
    return hook;
}

/// Keeps the keys that closed a dialog from acting in the window behind it.
///
/// A dialog closes on a key press (Return, Escape); the key's release then
/// goes to the widget that has the focus once the dialog is gone, and a
/// widget that acts on a release (the viewer's word lookup on Return) would
/// act on a key the user meant for the dialog. While the dialog runs the
/// guard notes every key pressed in it and not yet released there; after the
/// dialog it swallows the release of each of those keys once. A new press of
/// such a key, anywhere, means its release was missed: it is forgotten.
class CDialogKeyGuard : public QObject {
public:
    explicit CDialogKeyGuard(QDialog& dlg) : m_pDialog(&dlg) { qApp->installEventFilter(this); }
    ~CDialogKeyGuard() override { qApp->removeEventFilter(this); }

    /// The dialog is done; the guard deletes itself once no key is left.
    void DialogClosed()
    {
        m_pDialog = nullptr;
        if (m_keys.empty())
            delete this;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->isAutoRepeat())
            return type == QEvent::KeyRelease && !m_pDialog && m_keys.contains(key->key());
        if (m_pDialog) {
            if (InDialog(static_cast<QWidget*>(watched))) {
                if (type == QEvent::KeyPress)
                    m_keys.insert(key->key());
                else
                    m_keys.erase(key->key());
            }
            return false;
        }
        const bool swallow = type == QEvent::KeyRelease && m_keys.contains(key->key());
        m_keys.erase(key->key());
        if (m_keys.empty())
            deleteLater();
        return swallow;
    }

private:
    bool InDialog(const QWidget* widget) const
    {
        return widget == m_pDialog || m_pDialog->isAncestorOf(widget);
    }

    QPointer<QDialog> m_pDialog;
    std::set<int> m_keys; ///< Qt::Key values pressed in the dialog, not yet released
};

} // namespace

int RunModal(QDialog& dlg)
{
    auto* guard = new CDialogKeyGuard(dlg);
    const int result = Hook() ? Hook()(dlg) : dlg.exec();
    guard->DialogClosed();
    return result;
}

ModalHook SetModalHook(ModalHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}
