// The shell's open command between instances: a running instance listens on
// the single-instance socket of its user and display and opens the paths it
// is sent; "tessaly -e PATH" hands its path to that instance (see
// platform/core/InstanceSocket.h for who can reach it, DdeCommand.h for the
// protocol).
//
// The socket is served on a thread of its own: a request is answered at once
// even while the window is busy, and the open is queued to the window's
// event loop.
#pragma once

#include "platform/core/InstanceSocket.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

/// Refused also covers a path that cannot be sent at all.
using DdeSendResult = InstanceSendResult;

class CDdeServer : public QObject {
    Q_OBJECT
public:
    using OpenHandler = std::function<void(const std::string& path)>;

    /// open: called on the thread that made the server, from its event loop.
    explicit CDdeServer(OpenHandler open, QObject* parent = nullptr);
    ~CDdeServer() override;

    /// Starts listening; a socket left behind by an instance that is gone is
    /// replaced. False (ErrorString() says why) when the name is held by a
    /// live instance or cannot be used.
    bool Listen(const QString& name = DefaultName());
    bool IsListening() const;
    const std::string& ErrorString() const { return m_error; }

    /// The single-instance socket of this user and display; empty when there
    /// is no private directory for it (DefaultNameError() says why).
    static QString DefaultName();
    static std::string DefaultNameError();
    /// Hands an open of path (absolute) to the instance listening on name.
    static DdeSendResult SendOpen(const std::string& path, const QString& name = DefaultName(),
                                  int timeoutMs = 5000);

private:
    OpenHandler m_open;
    std::unique_ptr<CInstanceListener> m_pListener;
    std::string m_error;
};
