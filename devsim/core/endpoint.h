#pragma once
// Where a simulated device meets the suite: a pseudo-terminal registered in
// the serial device map (PtyEndpoint), or a TCP listener on loopback for the
// network recorder (TcpEndpoint). Both can be unplugged and plugged in again.
#include <QByteArray>
#include <QObject>
#include <QString>

namespace devsim {

class Endpoint : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Endpoint() override = default;

  // Plugs the device in for the first time.
  virtual bool start(QString* error) = 0;
  virtual bool plugged() const = 0;
  // Pulls the plug: the suite's open port fails, the registration goes.
  virtual void unplug() = 0;
  // Plugs in again under the same names (a new device path).
  virtual bool replug(QString* error) = 0;
  // Sends bytes to the suite (dropped while unplugged or nobody listens).
  virtual void send(const QByteArray& bytes) = 0;
  // "key=value" words for the start line and the status report.
  virtual QString where() const = 0;
  // The line speed the suite set on the port, in bit/s; 0 when it does not
  // apply (network) or cannot be read.
  virtual int lineSpeed() const { return 0; }
  // Bytes sent that the suite has not read yet.
  virtual qint64 unread() const = 0;

 signals:
  void received(const QByteArray& bytes);
  // Something worth a transcript line (connections, lost output).
  void remark(const QString& text);
};

}  // namespace devsim
