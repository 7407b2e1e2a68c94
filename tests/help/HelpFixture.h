// Helpers of the help window tests: the small Qt help file the build makes
// from data/clib.qhp, and a modal hook for searches that must run no dialog.
#pragma once

#include "platform/qt/ModalHook.h"

#include <QDialog>
#include <QString>
#include <gtest/gtest.h>

namespace helptest {

/// Keywords strcpy, strcat and printf, one page each.
inline const char* const kClib = TESSALY_TEST_QCH;

/// Fails the test when any dialog is run.
inline int NoDialog(QDialog& dlg)
{
    ADD_FAILURE() << "unexpected dialog " << dlg.metaObject()->className();
    return QDialog::Rejected;
}

} // namespace helptest
