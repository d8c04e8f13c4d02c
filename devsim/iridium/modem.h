#pragma once
// A 9600-family Iridium SBD transceiver on a serial line (19200 bit/s),
// answering its AT command set: echo (ATE0/ATE1) and verbose or numeric
// results (ATV1/ATV0), the model, signal quality, the binary write of a
// mobile-originated message with its checksum, the SBD session with the
// gateway, the binary read of a mobile-terminated message and the clearing
// of the message buffers.
#include <QHash>
#include <QTimer>

#include "core/device.h"
#include "iridium/gateway.h"

namespace devsim {

class Modem : public Device {
  Q_OBJECT
 public:
  explicit Modem(QObject* parent = nullptr);
  bool openGateway(const QString& folder, QString* error) { return gateway_.open(folder, error); }
  QString gatewayFolder() const { return gateway_.folder(); }

 protected:
  void input(const QByteArray& bytes) override;
  void unplugged() override;
  void addStatus(QStringList* out) const override;

 private:
  enum class State { Command, Binary, Busy };

  void addKnobs();
  void commandLine(const QByteArray& line);
  void basic(const QByteArray& cmd);
  void extended(const QByteArray& cmd);
  void info(const QByteArray& text);
  void result(bool ok);
  // The fault set for a stage, if any: "error", "silent" or a status number.
  QString fault(const QString& stage) const { return faults_.value(stage); }
  // Applies an "error" or "silent" fault; true when it took the reply over.
  bool faulted(const QString& stage);
  void startBinary(int length);
  void finishBinary(bool timedOut);
  void session();
  void becomeBusy(int ms, std::function<void()> then);
  void resume();

  Gateway gateway_;
  State state_ = State::Command;
  QByteArray line_;
  QByteArray pendingInput_;  // what arrived while the modem was busy
  std::function<void()> afterBusy_;
  QTimer* busyTimer_;
  QTimer* binaryTimer_;
  int binaryLength_ = 0;
  QByteArray binary_;

  bool echo_ = true;
  bool verbose_ = true;
  QByteArray mo_;
  QByteArray mt_;
  int momsn_ = 1;
  int mtmsn_ = 1;  // the next mobile-terminated message's number

  // Knobs.
  QByteArray model_ = "IRIDIUM 9600 Family SBD Transceiver";
  QByteArray imei_ = "300125060000001";
  int signal_ = 4;
  QString session_ = "ok";
  int moStatus_ = -1;
  int sessionMs_ = 3000;
  int csqDelayMs_ = 500;
  int binaryTimeoutMs_ = 60000;
  QHash<QString, QString> faults_;
};

}  // namespace devsim
