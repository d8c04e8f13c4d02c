#include "recorder/drop.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <utility>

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
  if (s_.faults.any()) {
    // The faults of this drop, and a seventh column naming those that shaped a line.
    log(QString("# faults %1\n").arg(s_.faults.describe()).toUtf8());
    const bool velocity = isVelocityProbe(s_.probeCode);
    for (const auto& [name, on] :
         {std::pair{"leak", s_.faults.leakDepth >= 0}, std::pair{"insulation", s_.faults.insulationDepth >= 0}})
      if (on && !FaultModel::appliesTo(name, velocity))
        hooks_.event(QString("drop-fault-ignored %1 probe=%2").arg(name).arg(s_.probeCode));
  }
  sampler_.emplace(profile_, s_.probeCode, s_.serial, s_.a, s_.b, s_.faults);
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
  const DataLine d = sampler_->next();
  line_ = d.line;
  hooks_.send(d.raw + "\r\n");
  for (const QString& onset : d.onsets)
    hooks_.event(QString("drop-fault %1 line=%2 depth=%3").arg(onset).arg(d.line).arg(d.depth, 0, 'f', 3));
  log(QString("%1 %2 %3 %4 %5 %6%7\n")
          .arg(d.line)
          .arg(d.sample)
          .arg(d.time, 0, 'f', 1)
          .arg(d.depth, 0, 'f', 3)
          .arg(d.value, 0, 'f', 4)
          .arg(QString::fromLatin1(d.raw))
          .arg(d.faults.isEmpty() ? QString() : " " + d.faults.join('+'))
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
