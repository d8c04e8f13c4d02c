#include "iridium/modem.h"

#include <QRegularExpression>

#include "core/text.h"
#include "iridium/sbd.h"

namespace devsim {
namespace {

constexpr qsizetype kMaxLine = 512;
constexpr int kMaxMo = 340;
constexpr int kRingPollMs = 1000;  // how often the gateway looks for new messages to ring for
const QStringList kStages = {"cgmm", "gmm", "cgmr", "csq", "msstm", "sbdwb", "sbdwb-status", "sbdwt",
                             "sbdi", "sbdix", "sbdreg", "sbdrb", "sbdd"};

quint16 checksum(const QByteArray& bytes) {
  quint32 sum = 0;
  for (const char c : bytes) sum += static_cast<unsigned char>(c);
  return static_cast<quint16>(sum & 0xFFFF);
}

}  // namespace

Modem::Modem(QObject* parent) : Device("iridium", 19200, parent) {
  busyTimer_ = makeTimer(true, [this] {
    auto then = std::move(afterBusy_);
    afterBusy_ = nullptr;
    if (then) then();
    resume();
  });
  binaryTimer_ = makeTimer(true, [this] { finishBinary(true); });
  textTimer_ = makeTimer(true, [this] { finishText(true); });
  ringPoll_ = makeTimer(false, [this] { checkRing(); });
  ringRepeat_ = makeTimer(true, [this] {
    if (ringFlag_ && registration_ == 2 && signal() > 0 && gateway_.queued() > 0) ringAlert();
  });
  epoch_ = sbd::defaultEpoch();
  addKnobs();
}

bool Modem::openGateway(const QString& folder, QString* error) {
  if (!gateway_.open(folder, error)) return false;
  ringSeen_ = gateway_.waiting();
  startScaled(ringPoll_, kRingPollMs);
  return true;
}

void Modem::addKnobs() {
  CommandTable& c = commands();
  c.add(bytesKnob("model", "TEXT", "reply to AT+CGMM and AT+GMM", &model_));
  c.add(bytesKnob("imei", "TEXT", "reply to AT+CGSN and AT+GSN", &imei_));
  c.add(intKnob("signal", "0-5", "signal strength reported by AT+CSQ; 0 also fails every session", &signal_, 0, 5));
  c.add(choiceKnob("session", {"ok", "fail"}, "whether an SBD session reaches the gateway", &session_));
  c.add(intKnob("mo-status", "N",
                "MO status every session reports instead of the real one (AT+SBDIX: 0-4 succeed, any other "
                "code fails); -1 the real one",
                &moStatus_, -1, 255));
  c.add(bytesKnob("firmware", "TEXT", "call processor version in the replies to AT+CGMR and ATI3", &firmware_));
  c.add(Knob{"epoch", "UTC-TIME", "start of the Iridium system time that AT-MSSTM counts in 90 ms ticks",
             [this](const QString& v) -> QString {
               const QDateTime t = QDateTime::fromString(v.trimmed(), Qt::ISODate);
               if (!t.isValid()) return "epoch takes a UTC time such as 2014-05-11T14:23:55Z";
               epoch_ = t.toUTC();
               return {};
             },
             [this] { return epoch_.toString(Qt::ISODate); }});
  c.add(switchKnob("ring-alerts", "ring indications (AT+SBDMTA): SBDRING when the gateway rings", &ringAlerts_));
  c.add(intKnob("ring-repeat", "MS", "an unanswered ring alert comes once more after this long; -1 never",
                &ringRepeatMs_, -1, 3600000));
  c.add(intKnob("areg", "0-2", "automatic registration mode (AT+SBDAREG): 0 off, 1 automatic, 2 ask", &aregMode_,
                0, 2));
  c.add(intKnob("registration", "0-2",
                "registration status (AT+SBDREG?): 0 detached, 1 not registered, 2 registered (rings reach "
                "only a registered modem)",
                &registration_, 0, 2));
  c.add(intKnob("idle-mtmsn", "N", "MTMSN an extended session reports when no MT message came", &idleMtmsn_, -1,
                65535));
  c.add(intKnob("text-timeout", "MS", "how long AT+SBDWT (without =) waits for the text's carriage return",
                &textTimeoutMs_, 1, 3600000));
  c.add(intKnob("session-ms", "MS", "how long an SBD session (AT+SBDI) takes", &sessionMs_, 0, 3600000));
  c.add(intKnob("csq-delay", "MS", "how long AT+CSQ takes to measure", &csqDelayMs_, 0, 3600000));
  c.add(intKnob("binary-timeout", "MS", "how long AT+SBDWB waits for the message and checksum",
                &binaryTimeoutMs_, 1, 3600000));
  c.add(intKnob("momsn", "N", "sequence number of the next message sent ashore", &momsn_, 0, 65535));
  c.add(intKnob("mtmsn", "N", "sequence number of the next message for the ship", &mtmsn_, 0, 65535));
  c.add(Knob{"fail", "STAGE=error|silent|N|off",
             QString("fault at a stage (%1): an ERROR result, no answer at all, or status N (sbdwb-status, "
                     "sbdd); \"clear\" ends every fault")
                 .arg(kStages.join(", ")),
             [this](const QString& v) -> QString {
               const QString t = v.trimmed().toLower();
               if (t == "clear") {
                 faults_.clear();
                 return {};
               }
               const QStringList f = t.split(QRegularExpression("[=\\s]+"), Qt::SkipEmptyParts);
               if (f.size() != 2 || !kStages.contains(f[0]))
                 return QString("fail takes STAGE=MODE with a stage of %1").arg(kStages.join(", "));
               bool numeric = false;
               f[1].toInt(&numeric);
               if (f[1] == "off") {
                 faults_.remove(f[0]);
               } else if (f[1] == "error" || f[1] == "silent" ||
                          (numeric && (f[0] == "sbdwb-status" || f[0] == "sbdd"))) {
                 faults_.insert(f[0], f[1]);
               } else {
                 return QString("%1 takes error, silent%2 or off")
                     .arg(f[0], f[0] == "sbdwb-status" || f[0] == "sbdd" ? ", a status number" : "");
               }
               return {};
             },
             [this] {
               QStringList list;
               for (auto it = faults_.begin(); it != faults_.end(); ++it) list << it.key() + "=" + it.value();
               list.sort();
               return list.isEmpty() ? QString("none") : list.join(',');
             }});
  c.add(Action{"mt", "TEXT", "queue a message for the ship (C escapes)",
               [this](const QString& args, QStringList* out) -> QString {
                 bool ok = false;
                 const QByteArray bytes = unescapeText(args, &ok);
                 if (!ok || bytes.isEmpty()) return "mt takes a non-empty text";
                 if (bytes.size() > Gateway::kMaxMt) return QString("at most %1 bytes").arg(Gateway::kMaxMt);
                 const QString name = gateway_.queueMt(bytes);
                 if (name.isEmpty()) return "cannot write to the gateway folder";
                 out->append("queued mt/" + name);
                 checkRing();
                 return {};
               }});
  c.add(Action{"move", {}, "the ship has moved far from where the modem last registered (automatic registration)",
               [this](const QString&, QStringList*) -> QString {
                 moved();
                 return {};
               }});
}

void Modem::addStatus(QStringList* out) const {
  out->append("gateway " + gateway_.folder());
  out->append(QString("echo %1 verbose %2 mo-buffer %3 mt-buffer %4")
                  .arg(echo_ ? "on" : "off", verbose_ ? "on" : "off")
                  .arg(mo_.size())
                  .arg(mt_.size()));
  out->append(QString("registration %1 ring-flag %2 waiting %3")
                  .arg(registration_)
                  .arg(ringFlag_ ? 1 : 0)
                  .arg(lastQueued_));
}

QByteArray Modem::framed(const QByteArray& text) const { return verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n"; }

void Modem::info(const QByteArray& text) { send(framed(text)); }

void Modem::result(bool ok) {
  if (verbose_)
    send(ok ? "\r\nOK\r\n" : "\r\nERROR\r\n");
  else
    send(ok ? "0\r" : "4\r");
}

bool Modem::faulted(const QString& stage) {
  const QString mode = fault(stage);
  if (mode == "error") {
    note(QString("fault at %1: ERROR").arg(stage));
    result(false);
    return true;
  }
  if (mode == "silent") {
    note(QString("fault at %1: no answer").arg(stage));
    return true;
  }
  return false;
}

void Modem::input(const QByteArray& bytes) {
  QByteArray echo;
  auto flushEcho = [&] {
    if (!echo.isEmpty()) send(echo);
    echo.clear();
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (state_ == State::Busy) {
      flushEcho();
      pendingInput_ += bytes.mid(i);
      return;
    }
    if (state_ == State::Text) {
      // A text message ends at the carriage return; it is not echoed. What
      // goes beyond the longest message is only counted as too long.
      if (bytes[i] == '\r')
        finishText(false);
      else if (text_.size() <= kMaxMo)
        text_ += bytes[i];
      continue;
    }
    if (state_ == State::Binary) {
      const qsizetype take = std::min<qsizetype>(binaryLength_ + 2 - binary_.size(), bytes.size() - i);
      binary_ += bytes.mid(i, take);
      i += take - 1;
      if (binary_.size() == binaryLength_ + 2) finishBinary(false);
      continue;
    }
    const char c = bytes[i];
    if (echo_) echo += c;
    if (c == '\r') {
      flushEcho();
      const QByteArray line = line_;
      line_.clear();
      commandLine(line);
    } else if (c == '\b' || c == 0x7f) {
      line_.chop(1);
    } else if (c != '\n' && line_.size() < kMaxLine) {
      line_ += c;
    }
  }
  flushEcho();
}

void Modem::commandLine(const QByteArray& line) {
  // A command line begins with AT; whatever came before it is noise.
  const qsizetype at = line.toUpper().indexOf("AT");
  if (at < 0) {
    if (!line.trimmed().isEmpty()) note("no AT in the line: ignored");
    return;
  }
  const QByteArray cmd = line.mid(at + 2).trimmed();
  if (cmd.startsWith('+') || cmd.startsWith('-'))
    extended(cmd);
  else
    basic(cmd.toUpper());
}

void Modem::basic(const QByteArray& cmd) {
  for (qsizetype i = 0; i < cmd.size(); ++i) {
    const char c = cmd[i];
    auto value = [&] {
      int v = 0;
      while (i + 1 < cmd.size() && cmd[i + 1] >= '0' && cmd[i + 1] <= '9') v = v * 10 + (cmd[++i] - '0');
      return v;
    };
    if (c == 'E') {
      echo_ = value() != 0;
    } else if (c == 'V') {
      verbose_ = value() != 0;
    } else if (c == 'Q') {
      value();
    } else if (c == 'Z') {
      value();
      echo_ = verbose_ = true;
    } else if (c == 'I') {
      const int n = value();
      if (n > 7) {
        result(false);
        return;
      }
      // 0 traffic channel rate, 1 ROM checksum (unsupported: zeros), 2 its
      // verification, 3 software revision, 4 product, 5 country code,
      // 6 factory identity, 7 hardware specification.
      const QByteArray lines[] = {"2400", "0000", "OK", firmware_, "IRIDIUM", "8816", "1OK",
                                  "BOOT07d2/9602NrvA-D/04/RAW0d"};
      info(lines[n]);
    } else if (c == '&' && i + 1 < cmd.size() && QByteArray("KDWYF").contains(cmd[i + 1])) {
      // Flow control, DTR, store and select a profile: accepted. &F brings
      // the factory settings back.
      const bool factory = cmd[++i] == 'F';
      value();
      if (factory) echo_ = verbose_ = true;
    } else if (c == '*' && i + 1 < cmd.size() && (cmd[i + 1] == 'F' || cmd[i + 1] == 'R')) {
      // *F flushes to non-volatile memory before power-off; *Rn turns the
      // radio off (0) or on (1): without it there is no signal and sessions
      // fail with "radio disabled".
      const bool radio = cmd[++i] == 'R';
      const int n = value();
      if (radio) radio_ = n != 0;
    } else {
      result(false);
      return;
    }
  }
  result(true);
}

void Modem::extended(const QByteArray& original) {
  const QByteArray cmd = original.toUpper();
  if (sbdCommand(cmd)) return;
  if (cmd == "+CGMM" || cmd == "+GMM") {
    if (faulted(cmd == "+GMM" ? "gmm" : "cgmm")) return;
    info(model_);
    result(true);
  } else if (cmd == "+CGMI" || cmd == "+GMI") {
    info("Iridium");
    result(true);
  } else if (cmd == "+CGSN" || cmd == "+GSN") {
    info(imei_);
    result(true);
  } else if (cmd == "+CSQ") {
    if (faulted("csq")) return;
    becomeBusy(csqDelayMs_, [this] {
      info("+CSQ:" + QByteArray::number(signal()));
      result(true);
    });
  } else if (cmd == "+CSQF") {
    info("+CSQF:" + QByteArray::number(signal()));
    result(true);
  } else if (cmd.startsWith("+SBDWB=")) {
    if (faulted("sbdwb")) return;
    bool ok = false;
    const int n = cmd.mid(7).toInt(&ok);
    if (!ok) {
      result(false);
    } else if (n < 1 || n > kMaxMo) {
      event(QString("sbdwb length=%1 status=3").arg(n));
      info("3");
      result(true);
    } else {
      startBinary(n);
    }
  } else if (cmd.startsWith("+SBDWT=")) {
    const QByteArray text = original.mid(7);
    if (text.size() > kMaxMo) {
      result(false);
      return;
    }
    mo_ = text;
    result(true);
  } else if (cmd == "+SBDI") {
    if (faulted("sbdi")) return;
    becomeBusy(sessionMs_, [this] { session(); });
  } else if (cmd == "+SBDRB") {
    if (faulted("sbdrb")) return;
    QByteArray out;
    const quint16 length = static_cast<quint16>(mt_.size());
    const quint16 sum = checksum(mt_);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(length & 0xFF);
    out += mt_;
    out += static_cast<char>(sum >> 8);
    out += static_cast<char>(sum & 0xFF);
    send(out);
    result(true);
  } else if (cmd == "+SBDRT") {
    info("+SBDRT:\r\n" + mt_);
    result(true);
  } else if (cmd == "+SBDD0" || cmd == "+SBDD1" || cmd == "+SBDD2") {
    if (faulted("sbdd")) return;
    bool numeric = false;
    const int forced = fault("sbdd").toInt(&numeric);
    const int status = numeric ? forced : 0;
    if (status == 0) {
      if (cmd != "+SBDD1") mo_.clear();
      if (cmd != "+SBDD0") {
        mt_.clear();
        mtHeld_ = false;
        bufferMtmsn_ = -1;
      }
    }
    info(QByteArray::number(status));
    result(true);
  } else {
    result(false);
  }
}

bool Modem::sbdCommand(const QByteArray& cmd) {
  auto reply = [this](const QByteArray& line) {
    info(line);
    result(true);
  };
  auto location = [&cmd] {
    const qsizetype eq = cmd.indexOf('=');
    return eq < 0 || sbd::validLocation(cmd.mid(eq + 1));
  };
  if (cmd == "+SBDIX" || cmd == "+SBDIXA" || cmd.startsWith("+SBDIX=") || cmd.startsWith("+SBDIXA=")) {
    if (faulted("sbdix")) return true;
    if (!location()) {
      result(false);
      return true;
    }
    const bool answer = cmd.startsWith("+SBDIXA");
    becomeBusy(sessionMs_, [this, answer] { extendedSession(answer); });
  } else if (cmd == "+SBDREG" || cmd.startsWith("+SBDREG=")) {
    if (cmd == "+SBDREG=?") {
      result(true);
      return true;
    }
    if (faulted("sbdreg")) return true;
    if (!location()) {
      result(false);
      return true;
    }
    becomeBusy(sessionMs_, [this] { registration(); });
  } else if (cmd == "+SBDREG?") {
    reply("+SBDREG:" + QByteArray::number(registration_));
  } else if (cmd == "+SBDMTA=0" || cmd == "+SBDMTA=1") {
    ringAlerts_ = cmd.endsWith('1');
    event(QString("sbdmta mode=%1").arg(ringAlerts_ ? 1 : 0));
    result(true);
  } else if (cmd == "+SBDMTA?") {
    reply("+SBDMTA:" + QByteArray::number(ringAlerts_ ? 1 : 0));
  } else if (cmd == "+SBDMTA=?") {
    reply("+SBDMTA:(0-1)");
  } else if (cmd == "+SBDAREG=0" || cmd == "+SBDAREG=1" || cmd == "+SBDAREG=2") {
    aregMode_ = cmd.back() - '0';
    event(QString("sbdareg mode=%1").arg(aregMode_));
    result(true);
  } else if (cmd == "+SBDAREG?") {
    reply("+SBDAREG:" + QByteArray::number(aregMode_));
  } else if (cmd == "+SBDAREG=?") {
    reply("+SBDAREG:(0-2)");
  } else if (cmd == "-MSSTM") {
    if (faulted("msstm")) return true;
    reply(sbd::msstmLine(QDateTime::currentDateTimeUtc(), epoch_, signal() > 0));
  } else if (cmd == "+CGMR" || cmd == "+GMR") {
    if (faulted("cgmr")) return true;
    for (const QString& line : sbd::revisionLines(firmware_)) info(line.toLatin1());
    result(true);
  } else if (cmd == "+SBDWT") {
    if (faulted("sbdwt")) return true;
    startText();
  } else if (cmd == "+SBDTC") {
    mt_ = mo_;
    mtHeld_ = !mo_.isEmpty();
    event(QString("sbdtc size=%1").arg(mo_.size()));
    reply(sbd::sbdtcLine(static_cast<int>(mo_.size())));
  } else if (cmd == "+CSQ=?" || cmd == "+CSQF=?") {
    reply(cmd.left(cmd.size() - 2) + ":(0-5)");
  } else if (cmd == "+SBDS") {
    reply(sbd::sbdsLine(!mo_.isEmpty(), momsn_, mtHeld_, bufferMtmsn_));
  } else if (cmd == "+SBDSX") {
    reply(sbd::sbdsxLine(!mo_.isEmpty(), momsn_, mtHeld_, bufferMtmsn_, ringFlag_, lastQueued_));
  } else {
    return false;
  }
  return true;
}

void Modem::startBinary(int length) {
  state_ = State::Binary;
  binaryLength_ = length;
  binary_.clear();
  send(verbose_ ? "\r\nREADY\r\n" : "READY\r\n");
  startScaled(binaryTimer_, binaryTimeoutMs_);
}

void Modem::finishBinary(bool timedOut) {
  binaryTimer_->stop();
  state_ = State::Command;
  const QByteArray message = binary_.left(binaryLength_);
  int status = 1;
  if (!timedOut) {
    const quint16 sum = static_cast<quint16>((static_cast<unsigned char>(binary_[binaryLength_]) << 8) |
                                             static_cast<unsigned char>(binary_[binaryLength_ + 1]));
    status = sum == checksum(message) ? 0 : 2;
  }
  binary_.clear();
  if (faulted("sbdwb-status")) {
    commandMode();
    return;
  }
  bool numeric = false;
  const int forced = fault("sbdwb-status").toInt(&numeric);
  if (numeric) status = forced;
  if (status == 0) mo_ = message;
  event(QString("sbdwb length=%1 status=%2").arg(binaryLength_).arg(status));
  info(QByteArray::number(status));
  result(true);
  commandMode();
}

void Modem::startText() {
  state_ = State::Text;
  text_.clear();
  send(verbose_ ? "\r\nREADY\r\n" : "READY\r\n");
  startScaled(textTimer_, textTimeoutMs_);
}

void Modem::finishText(bool timedOut) {
  textTimer_->stop();
  state_ = State::Command;
  const QByteArray text = text_;
  text_.clear();
  if (timedOut) {
    event("sbdwt status=1");
    info("1");
    result(true);
  } else if (text.size() > kMaxMo) {
    event(QString("sbdwt length>%1 refused").arg(kMaxMo));
    result(false);
  } else {
    mo_ = text;
    event(QString("sbdwt length=%1 status=0").arg(text.size()));
    info("0");
    result(true);
  }
  commandMode();
}

void Modem::session() {
  const bool reached = signal() > 0 && session_ == "ok";
  int moStatus = mo_.isEmpty() ? 0 : (reached ? 1 : 2);
  if (moStatus_ >= 0) moStatus = moStatus_;
  const int momsn = momsn_;
  if (moStatus == 1 && !mo_.isEmpty()) {
    gateway_.storeMo(momsn, mo_);
    momsn_ = (momsn_ + 1) & 0xFFFF;
  }
  int mtStatus = 2, mtmsn = 0, mtLength = 0, queued = 0;
  if (reached) {
    mtStatus = 0;
    if (const auto message = gateway_.takeMt(mtmsn_)) {
      mt_ = *message;
      mtHeld_ = true;
      bufferMtmsn_ = mtmsn_;
      mtStatus = 1;
      mtmsn = mtmsn_;
      mtLength = static_cast<int>(mt_.size());
      mtmsn_ = (mtmsn_ + 1) & 0xFFFF;
    }
    queued = gateway_.queued();
    // A basic session is a mailbox check without registration: it answers
    // a ring alert and leaves the modem detached.
    lastQueued_ = queued;
    ringFlag_ = false;
    registration_ = 0;
  }
  const QString text = QString("+SBDI: %1, %2, %3, %4, %5, %6")
                           .arg(moStatus)
                           .arg(momsn)
                           .arg(mtStatus)
                           .arg(mtmsn)
                           .arg(mtLength)
                           .arg(queued);
  event(QString("sbdi mo-status=%1 momsn=%2 mt-status=%3 mtmsn=%4 mt-length=%5 mt-queued=%6")
            .arg(moStatus)
            .arg(momsn)
            .arg(mtStatus)
            .arg(mtmsn)
            .arg(mtLength)
            .arg(queued));
  info(text.toLatin1());
  result(true);
}

void Modem::extendedSession(bool answer) {
  const sbd::SessionPlan plan = sbd::planSession(signal_, session_ == "ok", moStatus_, radio_);
  const int momsn = momsn_;
  int mtStatus = 2, mtmsn = idleMtmsn_, mtLength = 0, queued = 0;
  if (plan.succeeded) {
    // Every completed session advances the MOMSN, a mailbox check with an
    // empty MO buffer too; only a message is filed ashore.
    if (!mo_.isEmpty()) gateway_.storeMo(momsn, mo_);
    momsn_ = (momsn_ + 1) & 0xFFFF;
    registration_ = plan.registers ? 2 : std::max(registration_, 1);
    mtStatus = 0;
    if (plan.deliverMt) {
      if (const auto message = gateway_.takeMt(mtmsn_)) {
        mt_ = *message;
        mtHeld_ = true;
        bufferMtmsn_ = mtmsn_;
        mtStatus = 1;
        mtmsn = mtmsn_;
        mtLength = static_cast<int>(mt_.size());
        mtmsn_ = (mtmsn_ + 1) & 0xFFFF;
      }
    } else if (gateway_.queued() > 0) {
      mtStatus = 2;  // the waiting message was too big to come aboard
    }
    queued = gateway_.queued();
    lastQueued_ = queued;
    if (mtStatus != 2) ringFlag_ = false;
  }
  event(QString("%1 mo-status=%2 momsn=%3 mt-status=%4 mtmsn=%5 mt-length=%6 mt-queued=%7")
            .arg(answer ? "sbdixa" : "sbdix")
            .arg(plan.moStatus)
            .arg(momsn)
            .arg(mtStatus)
            .arg(mtmsn)
            .arg(mtLength)
            .arg(queued));
  info(sbd::sbdixLine(plan.moStatus, momsn, mtStatus, mtmsn, mtLength, queued));
  result(true);
}

void Modem::registration() {
  const sbd::SessionPlan plan = sbd::planSession(signal_, session_ == "ok", -1, radio_);
  const int error = plan.succeeded ? 0 : plan.moStatus;
  if (plan.succeeded) registration_ = 2;
  event(QString("sbdreg status=%1 error=%2").arg(registration_).arg(error));
  info("+SBDREG:" + QByteArray::number(registration_) + ',' + QByteArray::number(error));
  result(true);
}

void Modem::commandMode() {
  if (state_ != State::Command || held_.isEmpty()) return;
  const QByteArray held = held_;
  held_.clear();
  send(held);
}

void Modem::unsolicited(const QByteArray& bytes) {
  held_ += bytes;
  commandMode();
}

void Modem::checkRing() {
  // Messages that arrive while the modem cannot be rung (unpowered, not
  // registered, no signal) are never rung for: the next session collects them.
  const QStringList waiting = gateway_.waiting();
  bool fresh = false;
  for (const QString& name : waiting)
    if (!ringSeen_.contains(name)) fresh = true;
  ringSeen_ = waiting;
  if (!fresh || !endpoint() || !endpoint()->plugged() || registration_ != 2 || signal() <= 0) return;
  ringAlert();
  if (ringRepeatMs_ >= 0) startScaled(ringRepeat_, ringRepeatMs_);
}

void Modem::ringAlert() {
  // The flag is set whatever AT+SBDMTA says; only the indication depends on it.
  ringFlag_ = true;
  event(QString("sbdring queued=%1 indication=%2").arg(gateway_.queued()).arg(ringAlerts_ ? "on" : "off"));
  if (ringAlerts_) unsolicited(verbose_ ? QByteArray("\r\nSBDRING\r\n") : QByteArray("126\r"));
}

void Modem::moved() {
  if (aregMode_ == 0) {
    note("moved: automatic registration is off");
    return;
  }
  int reported = 0, error = 0;
  if (aregMode_ == 1) {
    const sbd::SessionPlan plan = sbd::planSession(signal_, session_ == "ok", -1, radio_);
    if (plan.succeeded) registration_ = 2;
    reported = plan.succeeded ? 1 : 2;
    error = plan.succeeded ? 0 : plan.moStatus;
  }
  event(QString("areg event=%1 error=%2").arg(reported).arg(error));
  unsolicited(framed(sbd::aregLine(reported, error)));
}

void Modem::becomeBusy(int ms, std::function<void()> then) {
  state_ = State::Busy;
  afterBusy_ = std::move(then);
  startScaled(busyTimer_, ms);
}

void Modem::resume() {
  if (state_ == State::Busy) state_ = State::Command;
  commandMode();
  const QByteArray pending = pendingInput_;
  pendingInput_.clear();
  if (!pending.isEmpty()) input(pending);
}

void Modem::unplugged() {
  // Power gone: the buffers and settings of the session go with it; the
  // sequence numbers are kept in the modem's memory.
  // The registration, the ring-alert flag and the ring and registration
  // settings are kept too.
  busyTimer_->stop();
  binaryTimer_->stop();
  textTimer_->stop();
  ringRepeat_->stop();
  afterBusy_ = nullptr;
  state_ = State::Command;
  line_.clear();
  pendingInput_.clear();
  binary_.clear();
  text_.clear();
  held_.clear();
  mo_.clear();
  mt_.clear();
  mtHeld_ = false;
  bufferMtmsn_ = -1;
  echo_ = verbose_ = true;
  radio_ = true;
}

}  // namespace devsim
