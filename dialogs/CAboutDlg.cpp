/*
 * Builds the whole dialog in its constructor: the widgets are children of the dialog, which
 * deletes them, and a grid places them and gives the size.
 */
#include "dialogs/CAboutDlg.h"

#include "resources/Resources.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8(LoadString(IDS_ABOUT_CAPTION).data()));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    // Through QIcon, which takes tessaly@2x.png on a screen at 200%.
    icon->setPixmap(QIcon(QStringLiteral(":/icons/tessaly.png")).pixmap(QSize(48, 48)));
    auto* version = new QLabel(QString::fromUtf8(LoadString(IDS_ABOUT_VERSION).data()), this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(version, 0, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Spans both columns, so OK is centred under the icon and text together.
    layout->addWidget(ok, 1, 0, 1, 2, Qt::AlignCenter);
    // Must come last: the hint is computed from what the grid holds by now.
    setFixedSize(sizeHint());
}
