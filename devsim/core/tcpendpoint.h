#pragma once
// The network recorder's side: a TCP listener on loopback that serves one
// client at a time (a second client is accepted and closed at once).
// Unplugging closes the client and stops listening; replugging listens again
// on the same port.
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/endpoint.h"

namespace devsim {

class TcpEndpoint : public Endpoint {
  Q_OBJECT
 public:
  explicit TcpEndpoint(quint16 port, QObject* parent = nullptr);

  bool start(QString* error) override;
  bool plugged() const override { return server_.isListening(); }
  void unplug() override;
  bool replug(QString* error) override;
  void send(const QByteArray& bytes) override;
  QString where() const override;
  qint64 unread() const override { return client_ ? client_->bytesToWrite() : 0; }

  bool hasClient() const { return client_ != nullptr; }

 private:
  void acceptClients();
  void dropClient();

  quint16 port_;
  QTcpServer server_;
  QPointer<QTcpSocket> client_;
};

}  // namespace devsim
