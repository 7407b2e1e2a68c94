#include "platform/qt/ModalHook.h"

#include <QDialog>

#include <utility>

namespace {
ModalHook& Hook()
{
    static ModalHook hook;
    return hook;
}
} // namespace

int RunModal(QDialog& dlg)
{
    if (Hook())
        return Hook()(dlg);
    return dlg.exec();
}

ModalHook SetModalHook(ModalHook hook)
{
    return std::exchange(Hook(), std::move(hook));
}
