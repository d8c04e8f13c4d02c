#pragma once
// A serial device on a pseudo-terminal. The simulator holds the master and
// keeps a descriptor of the slave open itself (without ever locking it), so
// the suite can close and reopen its port without the master seeing a
// hang-up. The slave's path is registered in the serial device map under a
// port name ("COM<n>") and value name; unplugging closes the pseudo-terminal
// (the suite's reads then fail) and removes the entry.
#include <QSocketNotifier>

#include "core/endpoint.h"

namespace devsim {

struct PtySettings {
  QString portName;   // "COM<n>"; empty: the first free number from firstPort
  QString valueName;  // empty: the first free "\Device\USBSER<k>" or "\Device\Serial<k>"
  bool usb = false;   // which value-name family a chosen name comes from
  int firstPort = 1;
  int baud = 19200;   // the device's own line speed, set on the slave at start
};

class PtyEndpoint : public Endpoint {
  Q_OBJECT
 public:
  explicit PtyEndpoint(PtySettings settings, QObject* parent = nullptr);
  ~PtyEndpoint() override;

  bool start(QString* error) override;
  bool plugged() const override { return master_ >= 0; }
  void unplug() override;
  bool replug(QString* error) override;
  void send(const QByteArray& bytes) override;
  QString where() const override;
  int lineSpeed() const override;
  qint64 unread() const override;

  QString portName() const { return settings_.portName; }
  QString devicePath() const { return path_; }

 private:
  bool openPty(QString* error);
  void closePty();
  bool registerEntry(bool chooseNames, QString* error);
  void readMaster();
  void flushPending();

  PtySettings settings_;
  int master_ = -1;
  int slave_ = -1;
  QString path_;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
  QByteArray pending_;
};

}  // namespace devsim
