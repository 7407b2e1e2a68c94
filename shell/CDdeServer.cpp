/*
 * Wraps the instance listener in a QObject: a path received on the listener's thread is queued to
 * this object's thread, where the open handler runs, while the static functions find the socket
 * and form the sending side. Names pass through QFile's encoding, so that they keep the file
 * system's bytes.
 */
#include "shell/CDdeServer.h"

#include "platform/core/DdeCommand.h"

#include <QFile>
#include <QMetaObject>

CDdeServer::CDdeServer(OpenHandler open, QObject* parent)
    : QObject(parent), m_open(std::move(open))
{
    m_pListener = std::make_unique<CInstanceListener>([this](const std::string& path) {
        // From the listener's thread into this object's: the sender already has its answer.
        QMetaObject::invokeMethod(this, [this, path] { m_open(path); }, Qt::QueuedConnection);
    });
}

CDdeServer::~CDdeServer()
{
    m_pListener.reset(); // joins the thread before this object goes; queued opens die with it
}

QString CDdeServer::DefaultName()
{
    return QFile::decodeName(QByteArray::fromStdString(InstanceSocketPath()));
}

std::string CDdeServer::DefaultNameError()
{
    std::string error;
    InstanceSocketPath(&error);
    return error;
}

bool CDdeServer::Listen(const QString& name)
{
    m_error.clear();
    return m_pListener->Listen(QFile::encodeName(name).toStdString(), &m_error);
}

bool CDdeServer::IsListening() const
{
    return m_pListener->IsListening();
}

DdeSendResult CDdeServer::SendOpen(const std::string& path, const QString& name, int timeoutMs)
{
    // A path that cannot be put into a message is refused before the name is looked at, so it
    // gives Refused even when the name is empty.
    std::optional<std::string> message = FormatDdeOpen(path);
    if (!message)
        return DdeSendResult::Refused;
    if (name.isEmpty())
        return DdeSendResult::NoInstance;
    return SendToInstance(QFile::encodeName(name).toStdString(), *message, timeoutMs);
}
