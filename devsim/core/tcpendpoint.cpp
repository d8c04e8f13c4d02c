/*
 * Serves the network side over one loopback TCP socket: acceptClients keeps the first connection
 * as client_ and wires its reads to received, later connections are refused, and unplug drops the
 * client and stops listening until replug calls start again.
 */
#include "core/tcpendpoint.h"

namespace devsim {

TcpEndpoint::TcpEndpoint(quint16 port, QObject* parent) : Endpoint(parent), port_(port) {
  connect(&server_, &QTcpServer::newConnection, this, &TcpEndpoint::acceptClients);
}

bool TcpEndpoint::start(QString* error) {
  if (!server_.listen(QHostAddress::LocalHost, port_)) {
    if (error) *error = QString("cannot listen on 127.0.0.1:%1: %2").arg(port_).arg(server_.errorString());
    return false;
  }
  // With port 0 the system picks a free port; storing it makes the start line show it and a replug
  // listen on the same one.
  port_ = server_.serverPort();
  return true;
}

void TcpEndpoint::acceptClients() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    const QString peer = QString("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
    if (client_) {
      emit remark(QString("refused a second client %1 (one at a time)").arg(peer));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    client_ = socket;
    emit remark(QString("client %1 connected").arg(peer));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      const QByteArray bytes = socket->readAll();
      if (!bytes.isEmpty()) emit received(bytes);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, peer] {
      if (client_ == socket) {
        emit remark(QString("client %1 disconnected").arg(peer));
        client_ = nullptr;
      }
      socket->deleteLater();
    });
  }
}

void TcpEndpoint::dropClient() {
  if (!client_) return;
  QTcpSocket* socket = client_;
  client_ = nullptr;
  // Handlers are detached first, so abort cannot run the disconnected lambda for a client the
  // simulator itself dropped.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void TcpEndpoint::unplug() {
  dropClient();
  server_.close();
}

bool TcpEndpoint::replug(QString* error) {
  if (plugged()) return true;
  return start(error);
}

void TcpEndpoint::send(const QByteArray& bytes) {
  // Queued in the socket's write buffer; unread reports what is still there.
  if (client_ && !bytes.isEmpty()) client_->write(bytes);
}

QString TcpEndpoint::where() const { return QString("tcp=127.0.0.1:%1").arg(port_); }

}  // namespace devsim
