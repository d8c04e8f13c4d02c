#pragma once
// A 9600-family Iridium SBD transceiver on a serial line (19200 bit/s),
// answering its AT command set: echo (ATE0/ATE1) and verbose or numeric
// results (ATV1/ATV0), the model and revision, signal quality, the system
// time, the binary and text writes of a mobile-originated message, the basic
// and extended SBD sessions with the gateway, registration, ring alerts
// (SBDRING) and automatic-registration reports (+AREG), the reads of a
// mobile-terminated message, the buffer status and the clearing of the
// buffers. devsim's main creates it; it runs on the event loop's thread.
#include <QDateTime>
#include <QHash>
#include <QTimer>

#include "core/device.h"
#include "iridium/gateway.h"

namespace devsim {

class Modem : public Device {
  Q_OBJECT
 public:
  explicit Modem(QObject* parent = nullptr);
  // Opens the gateway folder and starts listening for its ring alerts.
  bool openGateway(const QString& folder, QString* error);
  QString gatewayFolder() const { return gateway_.folder(); }

 protected:
  void input(const QByteArray& bytes) override;
  void unplugged() override;
  void addStatus(QStringList* out) const override;

 private:
  enum class State { Command, Binary, Text, Busy };

  void addKnobs();
  void commandLine(const QByteArray& line);
  void basic(const QByteArray& cmd);
  void extended(const QByteArray& cmd);
  void info(const QByteArray& text);
  // An information line framed for the current result mode.
  QByteArray framed(const QByteArray& text) const;
  void result(bool ok);
  // The fault set for a stage, if any: "error", "silent" or a status number.
  QString fault(const QString& stage) const { return faults_.value(stage); }
  // Applies an "error" or "silent" fault; true when it took the reply over.
  bool faulted(const QString& stage);
  // True when the command was one of the SBD session, ring-alert,
  // registration, status, time or revision commands.
  bool sbdCommand(const QByteArray& cmd);
  void startBinary(int length);
  void finishBinary(bool timedOut);
  void startText();
  void finishText(bool timedOut);
  void session();
  void extendedSession(bool answer);
  void registration();
  void becomeBusy(int ms, std::function<void()> then);
  void resume();
  // Back in command mode: unsolicited results held meanwhile go out.
  void commandMode();
  // An unsolicited result (SBDRING, +AREG): at once in command mode, else
  // when the modem is back in it.
  void unsolicited(const QByteArray& bytes);
  // The gateway's ring alerts: a new message waiting while the modem is
  // registered rings once, and once more ring-repeat ms later if still
  // unanswered.
  void checkRing();
  void ringAlert();
  // The ship moved far from where it last registered (control "move").
  void moved();

  Gateway gateway_;
  State state_ = State::Command;
  QByteArray line_;
  QByteArray pendingInput_;  // what arrived while the modem was busy
  std::function<void()> afterBusy_;
  QTimer* busyTimer_;
  QTimer* binaryTimer_;
  QTimer* textTimer_;
  QTimer* ringPoll_;
  QTimer* ringRepeat_;
  int binaryLength_ = 0;
  QByteArray binary_;
  QByteArray text_;  // a text message typed after AT+SBDWT's READY
  QByteArray held_;  // unsolicited results waiting for command mode

  bool echo_ = true;
  bool verbose_ = true;
  bool radio_ = true;  // AT*R1; AT*R0 silences the radio
  // The signal the modem sees: none with the radio off.
  int signal() const { return radio_ ? signal_ : 0; }
  QByteArray mo_;
  QByteArray mt_;
  bool mtHeld_ = false;
  int bufferMtmsn_ = -1;  // MTMSN of the message in the MT buffer
  int momsn_ = 1;
  int mtmsn_ = 1;  // the next mobile-terminated message's number
  int lastQueued_ = 0;  // MT messages waiting as the last session reported
  // Registration (+SBDREG? status): 0 detached, 1 attached without a
  // location, 2 registered. An extended session registers, a basic one
  // detaches; ring alerts reach only a registered modem.
  int registration_ = 0;
  bool ringFlag_ = false;  // an SBD ring alert not yet answered
  int aregMode_ = 0;       // AT+SBDAREG
  QStringList ringSeen_;   // waiting messages the gateway has already rung for

  // Knobs.
  QByteArray model_ = "IRIDIUM 9600 Family SBD Transceiver";
  QByteArray imei_ = "300125060000001";
  int signal_ = 4;
  QString session_ = "ok";
  int moStatus_ = -1;
  int sessionMs_ = 3000;
  int csqDelayMs_ = 500;
  int binaryTimeoutMs_ = 60000;
  int textTimeoutMs_ = 60000;
  int ringRepeatMs_ = 20000;
  bool ringAlerts_ = true;  // AT+SBDMTA
  int idleMtmsn_ = 0;       // MTMSN an extended session reports without an MT message
  QByteArray firmware_ = "TA16005";
  QDateTime epoch_;
  QHash<QString, QString> faults_;
};

}  // namespace devsim
