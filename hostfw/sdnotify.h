#pragma once
// Tells the service manager how the server stands: one datagram of
// "NAME=value" lines to the socket NOTIFY_SOCKET names, as sd_notify(3)
// describes ("READY=1" once it listens, "STATUS=..." for `systemctl status`,
// "STOPPING=1" when it begins to end). Without NOTIFY_SOCKET nothing is sent.
//
// Written by hand rather than taken from libsystemd: the protocol is one
// datagram on a Unix socket, and the servers then need no library a system
// without systemd lacks. Called on the user-interface thread; never blocks
// (a service manager that does not read loses the message, the server goes
// on).
#include <QByteArray>

namespace hostfw {

// Sends `state` ("READY=1\nSTATUS=..."). True when it was sent; false when
// NOTIFY_SOCKET is not set or the socket does not take it.
bool NotifyServiceManager(const QByteArray& state);

}  // namespace hostfw
