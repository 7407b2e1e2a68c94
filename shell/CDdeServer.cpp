#include "shell/CDdeServer.h"

#include "shell/DdeCommand.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int PROBE_TIMEOUT_MS = 1000;
constexpr char BUFFER_PROPERTY[] = "ddeMessage";

/// The peer runs under our own user id (SO_PEERCRED).
bool IsOwnUser(const QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    const int fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == getuid();
}

bool Answers(const QString& name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(PROBE_TIMEOUT_MS);
}

} // namespace

CDdeServer::CDdeServer(OpenHandler open, QObject* parent)
    : QObject(parent), m_open(std::move(open)), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CDdeServer::OnNewConnection);
}

CDdeServer::~CDdeServer() = default;

QString CDdeServer::DefaultName()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(QStringLiteral("tessaly-%1.socket").arg(getuid()));
}

bool CDdeServer::Listen(const QString& name)
{
    // Asked first: with user-only access Qt binds elsewhere and renames the
    // socket into place, which would silently take a live instance's name.
    if (Answers(name))
        return false;
    QLocalServer::removeServer(name); // left behind by an instance that is gone
    return m_pServer->listen(name);
}

bool CDdeServer::IsListening() const
{
    return m_pServer->isListening();
}

void CDdeServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!IsOwnUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void CDdeServer::OnReadyRead(QLocalSocket* socket)
{
    QByteArray message = socket->property(BUFFER_PROPERTY).toByteArray() + socket->readAll();
    const std::string_view text(message.constData(), static_cast<std::size_t>(message.size()));
    if (!IsDdeMessageComplete(text)) {
        socket->setProperty(BUFFER_PROPERTY, message);
        return;
    }
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    std::optional<std::string> path = ParseDdeOpen(text);
    const std::string_view reply = path ? DDE_REPLY_OK : DDE_REPLY_ERROR;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->flush();
    socket->disconnectFromServer();
    if (path) {
        // Opened from the event loop: the sender has its answer before a
        // long load begins.
        QTimer::singleShot(0, this, [this, p = *path] { m_open(p); });
    }
}

DdeSendResult CDdeServer::SendOpen(const std::string& path, const QString& name, int timeoutMs)
{
    std::optional<std::string> message = FormatDdeOpen(path);
    if (!message)
        return DdeSendResult::Refused;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return DdeSendResult::NoInstance;
    socket.write(message->data(), static_cast<qint64>(message->size()));
    if (!socket.waitForBytesWritten(timeoutMs))
        return DdeSendResult::NoInstance;
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    reply += socket.readAll();
    return reply == QByteArray(DDE_REPLY_OK.data(), static_cast<qsizetype>(DDE_REPLY_OK.size()))
               ? DdeSendResult::Accepted
               : DdeSendResult::Refused;
}
