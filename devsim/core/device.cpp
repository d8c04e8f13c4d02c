#include "core/device.h"

#include <memory>

#include "core/control.h"
#include "core/text.h"
#include "platform/timing.h"

namespace devsim {

Device::Device(QString kind, int baud, QObject* parent) : QObject(parent), kind_(std::move(kind)), baud_(baud) {
  commands_.add(switchKnob("silent", "the device answers nothing at all (it still listens)", &silent_));
  commands_.add(switchKnob("garbage", "every byte sent becomes a meaningless symbol (line ends kept)", &garbage_));
  commands_.add(switchKnob("speed-check",
                           QString("input at another line speed than the device's %1 bit/s is noise and "
                                   "ignored, output at it arrives garbled")
                               .arg(baud),
                           &speedCheck_));
  commands_.add(Action{"unplug", {}, "pull the plug: the port disappears and the suite's reads fail",
                       [this](const QString&, QStringList*) {
                         unplug();
                         return QString();
                       }});
  commands_.add(Action{"replug", {}, "plug in again under the same port name (a new device path)",
                       [this](const QString&, QStringList* out) {
                         const QString error = replug();
                         if (error.isEmpty()) out->append(endpoint_->where());
                         return error;
                       }});
  commands_.add(Action{"status", {}, "show where the device is and every setting",
                       [this](const QString&, QStringList* out) {
                         out->append(QString("%1 %2 %3").arg(kind_, endpoint_ ? endpoint_->where() : QString(),
                                                            endpoint_ && endpoint_->plugged() ? "plugged"
                                                                                              : "unplugged"));
                         addStatus(out);
                         for (const auto& k : commands_.knobs()) out->append(QString("%1 %2").arg(k.name, k.get()));
                         return QString();
                       }});
  commands_.add(Action{"help", {}, "list the control commands",
                       [this](const QString&, QStringList* out) {
                         out->append(commands_.helpLines());
                         return QString();
                       }});
  commands_.add(Action{"quit", {}, "stop the simulator (as SIGTERM does)",
                       [this](const QString&, QStringList*) {
                         if (quit_) QTimer::singleShot(0, this, quit_);
                         return QString();
                       }});
}

Device::~Device() = default;

void Device::attach(Endpoint* endpoint, Transcript* transcript) {
  endpoint_ = endpoint;
  transcript_ = transcript;
  connect(endpoint_, &Endpoint::received, this, &Device::fromEndpoint);
  connect(endpoint_, &Endpoint::remark, this, [this](const QString& text) { note(text); });
}

QString Device::control(const QString& line, QStringList* out) { return commands_.run(line, out); }

void Device::unplug() {
  if (!endpoint_->plugged()) return;
  endpoint_->unplug();
  event("unplugged");
  unplugged();
}

void Device::unplugWhenRead() {
  auto* poll = new QTimer(this);
  auto tries = std::make_shared<int>(0);
  connect(poll, &QTimer::timeout, this, [this, poll, tries] {
    if (endpoint_->unread() > 0 && ++*tries < 200) return;
    poll->deleteLater();
    unplug();
  });
  poll->start(5);
}

QString Device::replug() {
  if (endpoint_->plugged()) return {};
  QString error;
  if (!endpoint_->replug(&error)) return error;
  event("replugged " + endpoint_->where());
  replugged();
  return {};
}

int Device::speedMismatch() const {
  if (!speedCheck_ || baud_ <= 0) return 0;
  const int speed = endpoint_->lineSpeed();
  return speed > 0 && speed != baud_ ? speed : 0;
}

void Device::fromEndpoint(const QByteArray& bytes) {
  if (transcript_) transcript_->received(bytes);
  if (const int speed = speedMismatch()) {
    note(QString("port set to %1 bit/s, the device runs at %2: noise, ignored").arg(speed).arg(baud_));
    return;
  }
  input(bytes);
}

void Device::send(const QByteArray& bytes) {
  if (bytes.isEmpty() || !endpoint_->plugged()) return;
  if (silent_) {
    note("silent, held back: " + QString::fromLatin1(escapeBytes(bytes)));
    return;
  }
  QByteArray out = bytes;
  if (garbage_) {
    static const char symbols[] = "#$%&*+-/<=>@^_|~";
    for (char& c : out) {
      if (c == '\r' || c == '\n') continue;
      noise_ = noise_ * 1103515245u + 12345u;
      c = symbols[(noise_ >> 16) % (sizeof symbols - 1)];
    }
  }
  if (const int speed = speedMismatch()) {
    note(QString("port set to %1 bit/s, the device runs at %2: output garbled").arg(speed).arg(baud_));
    for (char& c : out) c = static_cast<char>(0x80 | (static_cast<unsigned char>(c) ^ 0x2A));
  }
  if (transcript_) transcript_->sent(out);
  endpoint_->send(out);
}

void Device::event(const QString& text) {
  printLine("event " + text);
  note(text);
}

QTimer* Device::makeTimer(bool singleShot, std::function<void()> fired) {
  auto* timer = new QTimer(this);
  timer->setSingleShot(singleShot);
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, std::move(fired));
  return timer;
}

void Device::startScaled(QTimer* timer, int ms) { timer->start(plat::scaledMs(ms < 0 ? 0 : ms)); }

}  // namespace devsim
