// The shell's open command between instances: a running instance listens on
// a per-user local socket and opens the paths it is sent; "tessaly -e PATH"
// hands its path to that instance (see DdeCommand.h for the protocol).
//
// Only the user who started the instance can reach it: the socket file lives
// in the user's runtime directory with user-only access, and a peer of
// another user id is refused.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

enum class DdeSendResult {
    Accepted,   ///< a running instance took the command
    NoInstance, ///< nobody listens: the caller should carry it out itself
    Refused,    ///< the path cannot be sent, or the instance refused it
};

class CDdeServer : public QObject {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const std::string& path)>;

    explicit CDdeServer(OpenHandler open, QObject* parent = nullptr);
    ~CDdeServer() override;

    /// Starts listening; a socket left behind by an instance that is gone is
    /// replaced. False when the name is held by a live instance or cannot be used.
    bool Listen(const QString& name = DefaultName());
    bool IsListening() const;

    /// "<runtime dir>/tessaly-<uid>.socket".
    static QString DefaultName();
    /// Hands an open of path (absolute) to the instance listening on name.
    static DdeSendResult SendOpen(const std::string& path, const QString& name = DefaultName(),
                                  int timeoutMs = 5000);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);

    OpenHandler m_open;
    QLocalServer* m_pServer;
};
