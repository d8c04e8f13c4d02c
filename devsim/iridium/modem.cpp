#include "iridium/modem.h"

#include <QRegularExpression>

#include "core/text.h"

namespace devsim {
namespace {

constexpr qsizetype kMaxLine = 512;
constexpr int kMaxMo = 340;
const QStringList kStages = {"cgmm", "gmm", "csq", "sbdwb", "sbdwb-status", "sbdi", "sbdrb", "sbdd"};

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
  addKnobs();
}

void Modem::addKnobs() {
  CommandTable& c = commands();
  c.add(bytesKnob("model", "TEXT", "reply to AT+CGMM and AT+GMM", &model_));
  c.add(bytesKnob("imei", "TEXT", "reply to AT+CGSN and AT+GSN", &imei_));
  c.add(intKnob("signal", "0-5", "signal strength reported by AT+CSQ; 0 also fails every session", &signal_, 0, 5));
  c.add(choiceKnob("session", {"ok", "fail"}, "whether an SBD session reaches the gateway", &session_));
  c.add(intKnob("mo-status", "N", "MO status every session reports instead of the real one; -1 the real one",
                &moStatus_, -1, 255));
  c.add(intKnob("session-ms", "MS", "how long an SBD session (AT+SBDI) takes", &sessionMs_, 0, 3600000));
  c.add(intKnob("csq-delay", "MS", "how long AT+CSQ takes to measure", &csqDelayMs_, 0, 3600000));
  c.add(intKnob("binary-timeout", "MS", "how long AT+SBDWB waits for the message and checksum",
                &binaryTimeoutMs_, 1, 3600000));
  c.add(intKnob("momsn", "N", "sequence number of the next message sent ashore", &momsn_, 0, 65535));
  c.add(intKnob("mtmsn", "N", "sequence number of the next message for the ship", &mtmsn_, 0, 65535));
  c.add(Knob{"fail", "STAGE=error|silent|N|off",
             "fault at a stage (cgmm, gmm, csq, sbdwb, sbdwb-status, sbdi, sbdrb, sbdd): an ERROR result, no "
             "answer at all, or status N (sbdwb-status, sbdd); \"clear\" ends every fault",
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
                 return {};
               }});
}

void Modem::addStatus(QStringList* out) const {
  out->append("gateway " + gateway_.folder());
  out->append(QString("echo %1 verbose %2 mo-buffer %3 mt-buffer %4")
                  .arg(echo_ ? "on" : "off", verbose_ ? "on" : "off")
                  .arg(mo_.size())
                  .arg(mt_.size()));
}

void Modem::info(const QByteArray& text) { send(verbose_ ? "\r\n" + text + "\r\n" : text + "\r\n"); }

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
  if (cmd.startsWith('+'))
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
    } else if (c == '&' && i + 1 < cmd.size() && (cmd[i + 1] == 'K' || cmd[i + 1] == 'D')) {
      ++i;
      value();
    } else {
      result(false);
      return;
    }
  }
  result(true);
}

void Modem::extended(const QByteArray& original) {
  const QByteArray cmd = original.toUpper();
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
      info("+CSQ:" + QByteArray::number(signal_));
      result(true);
    });
  } else if (cmd == "+CSQF") {
    info("+CSQF:" + QByteArray::number(signal_));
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
      if (cmd != "+SBDD0") mt_.clear();
    }
    info(QByteArray::number(status));
    result(true);
  } else if (cmd == "+SBDS") {
    info(QString("+SBDS: %1, %2, %3, %4")
             .arg(mo_.isEmpty() ? 0 : 1)
             .arg(momsn_)
             .arg(mt_.isEmpty() ? 0 : 1)
             .arg(mtmsn_ > 0 ? mtmsn_ - 1 : 0)
             .toLatin1());
    result(true);
  } else {
    result(false);
  }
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
  if (faulted("sbdwb-status")) return;
  bool numeric = false;
  const int forced = fault("sbdwb-status").toInt(&numeric);
  if (numeric) status = forced;
  if (status == 0) mo_ = message;
  event(QString("sbdwb length=%1 status=%2").arg(binaryLength_).arg(status));
  info(QByteArray::number(status));
  result(true);
}

void Modem::session() {
  const bool reached = signal_ > 0 && session_ == "ok";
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
      mtStatus = 1;
      mtmsn = mtmsn_;
      mtLength = static_cast<int>(mt_.size());
      mtmsn_ = (mtmsn_ + 1) & 0xFFFF;
    }
    queued = gateway_.queued();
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

void Modem::becomeBusy(int ms, std::function<void()> then) {
  state_ = State::Busy;
  afterBusy_ = std::move(then);
  startScaled(busyTimer_, ms);
}

void Modem::resume() {
  if (state_ == State::Busy) state_ = State::Command;
  const QByteArray pending = pendingInput_;
  pendingInput_.clear();
  if (!pending.isEmpty()) input(pending);
}

void Modem::unplugged() {
  // Power gone: the buffers and settings of the session go with it; the
  // sequence numbers are kept in the modem's memory.
  busyTimer_->stop();
  binaryTimer_->stop();
  afterBusy_ = nullptr;
  state_ = State::Command;
  line_.clear();
  pendingInput_.clear();
  binary_.clear();
  mo_.clear();
  mt_.clear();
  echo_ = verbose_ = true;
}

}  // namespace devsim
