#include "recorder/drop.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include "platform/timing.h"

namespace devsim {

Drop::Drop(const OceanProfile* profile, Hooks hooks, QObject* parent)
    : QObject(parent), profile_(profile), hooks_(std::move(hooks)) {
  delay_ = new QTimer(this);
  delay_->setSingleShot(true);
  delay_->setTimerType(Qt::PreciseTimer);
  connect(delay_, &QTimer::timeout, this, &Drop::launched);
  ticker_ = new QTimer(this);
  ticker_->setTimerType(Qt::PreciseTimer);
  connect(ticker_, &QTimer::timeout, this, &Drop::tick);
}

void Drop::start(const DropSettings& settings) {
  s_ = settings;
  running_ = true;
  passSent_ = false;
  line_ = 0;
  ++dropNumber_;
  hooks_.event(QString("drop-start samples=%1 probe=%2 serial=%3 rate=%4")
                   .arg(s_.samples)
                   .arg(s_.probeCode)
                   .arg(s_.serial)
                   .arg(s_.rateHz));
  log(QString("# drop %1 samples %2 probe-code %3 %4 serial %5 fall-rate a=%6 b=%7\n"
              "# line sample time_s depth_m %8 raw\n")
          .arg(dropNumber_)
          .arg(s_.samples)
          .arg(s_.probeCode)
          .arg(isVelocityProbe(s_.probeCode) ? "sound-velocity" : "thermistor")
          .arg(s_.serial)
          .arg(s_.a, 0, 'g', 10)
          .arg(s_.b, 0, 'g', 10)
          .arg(isVelocityProbe(s_.probeCode) ? "velocity_m_s" : "temperature_C")
          .toUtf8());
  delay_->start(plat::scaledMs(std::max(0, s_.launchDelayMs)));
}

void Drop::launched() {
  hooks_.send("P5 START\r\n");
  const int interval = static_cast<int>(std::lround(1000.0 / s_.rateHz));
  ticker_->start(plat::scaledMs(std::max(1, interval)));
}

void Drop::tick() {
  if (!passSent_) {
    passSent_ = true;
    hooks_.send("P5 PASS\r\n");
    return;
  }
  if (line_ >= s_.samples) {
    hooks_.send(s_.endLine + "\r\n?");
    hooks_.event(QString("drop-end lines=%1").arg(line_));
    finish();
    return;
  }
  if (s_.stopAfter >= 0 && line_ >= s_.stopAfter) {
    ticker_->stop();
    hooks_.event(QString("drop-lines-stopped lines=%1").arg(line_));
    return;  // still in the drop: only an abort or unplug ends it
  }
  ++line_;
  const int n = sampleNumber(s_.serial, line_);
  const double t = std::max(n, 0) * 0.1;
  const double z = std::max(0.0, fallDepth(s_.a, s_.b, t));
  const bool velocity = isVelocityProbe(s_.probeCode);
  const double value = velocity ? profile_->soundVelocity(z) : profile_->temperature(z);
  const QByteArray raw = velocity ? QByteArray::number(velocityRaw(value), 'f', 3)
                                  : QByteArray::number(thermistorResistance(value), 'f', 1);
  hooks_.send(raw + "\r\n");
  log(QString("%1 %2 %3 %4 %5 %6\n")
          .arg(line_)
          .arg(n)
          .arg(t, 0, 'f', 1)
          .arg(z, 0, 'f', 3)
          .arg(value, 0, 'f', 4)
          .arg(QString::fromLatin1(raw))
          .toUtf8());
  if (s_.unplugAfter >= 0 && line_ >= s_.unplugAfter) {
    hooks_.event(QString("drop-unplug lines=%1").arg(line_));
    ticker_->stop();
    hooks_.unplug();  // ends this drop through the recorder
  }
}

void Drop::abort(const QString& why) {
  if (!running_) return;
  hooks_.event(QString("drop-aborted lines=%1 by=%2").arg(line_).arg(why));
  finish();
}

void Drop::finish() {
  delay_->stop();
  ticker_->stop();
  running_ = false;
  if (hooks_.finished) hooks_.finished();
}

void Drop::log(const QByteArray& text) {
  if (logPath_.isEmpty()) return;
  QFile file(logPath_);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(text);
}

}  // namespace devsim
