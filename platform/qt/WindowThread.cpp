/*
 * Swaps in a poster that queues each call, even one posted from the window's own thread.
 */
#include "platform/qt/WindowThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <utility>

CWindowThreadPoster::CWindowThreadPoster()
{
    m_previous = SetWindowThreadPoster([](std::function<void()> call) {
        // Queued to the application object's thread, the window's.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
    });
}

CWindowThreadPoster::~CWindowThreadPoster()
{
    // Nested instances must end in reverse order, or an outdated poster is reinstalled.
    SetWindowThreadPoster(std::move(m_previous));
}
