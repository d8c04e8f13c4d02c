#include "wildcat/wildcat.h"

#include "core/text.h"

namespace devsim {

Wildcat::Wildcat(QObject* parent) : Device("wildcat", 4800, parent) {
  partialTimer_ = makeTimer(true, [this] {
    for (const auto& item : parser_.flush()) handle(item);
  });
  slotTimer_ = makeTimer(true, [this] { slot(); });
  CommandTable& c = commands();
  c.add(bytesKnob("identity", "TEXT", "answer to the identification command", &identity_));
  c.add(intKnob("first-now", "MS", "from the start command to the first slot", &firstSlotMs_, 0, 86400000));
  c.add(intKnob("now-interval", "MS", "between slots (\"Now:\" reports) while transmitting", &slotMs_, 1, 86400000));
  c.add(intKnob("partial-timeout", "MS", "an incomplete frame or command older than this is noise", &partialMs_, 1,
                600000));
  c.add(intKnob("closing-slots", "N", "slots still reported after a stop command, transmitting nothing",
                &closingSlots_, 0, 100));
  c.add(Action{"now", {}, "report a slot at once (while transmitting or closing)",
               [this](const QString&, QStringList*) -> QString {
                 if (!transmitting_ && closing_ <= 0) return "not transmitting";
                 slot();
                 return {};
               }});
}

bool Wildcat::setRecord(const QString& path, QString* error) {
  record_.setFileName(path);
  if (!record_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    *error = QString("cannot write the frame record %1: %2").arg(path, record_.errorString());
    return false;
  }
  return true;
}

void Wildcat::record(const QString& line) {
  if (record_.isOpen()) record_.write(utcClock() + ' ' + line.toUtf8() + '\n');
  event(line);
}

void Wildcat::input(const QByteArray& bytes) {
  for (const auto& item : parser_.feed(bytes)) handle(item);
  if (parser_.waiting())
    startScaled(partialTimer_, partialMs_);
  else
    partialTimer_->stop();
}

void Wildcat::handle(const WildcatItem& item) {
  using T = WildcatItem::Type;
  switch (item.type) {
    case T::Identify:
      record("command identify");
      send(identity_ + "\r\n");
      break;
    case T::Start:
      record("command start");
      send("TX ON\r\n");
      startTransmitting();
      break;
    case T::Stop:
      record("command stop");
      send("TX OFF\r\n");
      stopTransmitting("stop command", true);
      break;
    case T::StopMarker:
    case T::ShortStopMarker:
      record(item.type == T::StopMarker ? "frame stop-marker" : "frame stop-marker-short (3 bytes)");
      messages_.clear();
      next_ = 0;
      break;
    case T::Noise:
      record("noise " + QString::fromLatin1(escapeBytes(item.bytes)));
      break;
    case T::Frame: {
      QStringList seqs, crcs;
      bool good = item.checkOk && !item.messages.empty() && (item.length == 32 || item.length == 128);
      for (const auto& m : item.messages) {
        seqs << QString::number(m.sequence);
        crcs << (m.crcOk ? "ok" : "bad");
        good = good && m.crcOk;
      }
      const QString kind = item.length == 32 ? "single" : item.length == 128 ? "block" : "unexpected";
      QString line = QString("frame %1 length=%2 check=%3").arg(kind).arg(item.length).arg(item.checkOk ? "ok" : "bad");
      if (!item.messages.empty()) line += QString(" seq=%1 crc=%2").arg(seqs.join(','), crcs.join(','));
      line += QString(" %1 payload=%2").arg(good ? "accepted" : "rejected",
                                            QString::fromLatin1(item.bytes.mid(3, item.length).toHex().toUpper()));
      record(line);
      if (good) {
        ++framesGood_;
        messages_ = item.messages;
        next_ = 0;
      } else {
        ++framesBad_;
      }
      break;
    }
  }
}

void Wildcat::startTransmitting() {
  if (transmitting_) return;
  transmitting_ = true;
  closing_ = 0;
  startScaled(slotTimer_, firstSlotMs_);
}

void Wildcat::stopTransmitting(const QString& why, bool closing) {
  if (!transmitting_) {
    // A second stop command, or a stop while unplugged, ends the closing slots.
    closing_ = 0;
    slotTimer_->stop();
    return;
  }
  transmitting_ = false;
  closing_ = closing ? closingSlots_ : 0;
  // The closing slots keep the schedule of the transmitting ones.
  if (closing_ == 0) slotTimer_->stop();
  note("transmitting stopped: " + why);
}

void Wildcat::slot() {
  if (!transmitting_ && closing_ <= 0) return;
  ++slots_;
  QString sent = "nothing";
  if (!transmitting_) {
    --closing_;
    sent = "nothing (closing)";
  } else if (!messages_.empty()) {
    const ArgosMessage& m = messages_[next_ % messages_.size()];
    ++next_;
    sent = QString("seq=%1").arg(m.sequence);
  }
  record(QString("slot %1 transmit %2").arg(slots_).arg(sent));
  send(QString("Now: %1 slot %2\r\n").arg(QString::fromLatin1(utcClock().left(8))).arg(slots_).toLatin1());
  if (transmitting_ || closing_ > 0) startScaled(slotTimer_, slotMs_);
}

void Wildcat::addStatus(QStringList* out) const {
  out->append(QString("transmitting %1 closing-slots-left=%6 slots=%2 frames-accepted=%3 frames-rejected=%4 messages=%5")
                  .arg(transmitting_ ? "on" : "off")
                  .arg(slots_)
                  .arg(framesGood_)
                  .arg(framesBad_)
                  .arg(messages_.size())
                  .arg(closing_));
}

void Wildcat::unplugged() {
  parser_.flush();
  partialTimer_->stop();
  stopTransmitting("unplugged", false);
  messages_.clear();
}

}  // namespace devsim
