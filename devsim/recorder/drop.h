#pragma once
// A drop as the recorder runs it after a confirmed launch: a pause while the
// probe falls from the launcher, the status lines "P5 START" and "P5 PASS",
// one raw data line per sample at the sample rate, and the end line after
// the configured number of samples. Faults: the lines stop after n samples,
// or the recorder is unplugged after n samples; what the lines carry may go
// wrong too (faults.h).
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "recorder/faults.h"
#include "recorder/profile.h"
#include "recorder/samples.h"

namespace devsim {

struct DropSettings {
  int samples = 0;
  int probeCode = 0;
  int serial = 0;
  double a = 6.691;    // fall rate: depth = a*t - b*t^2
  double b = 0.00225;
  double rateHz = 10.0;
  int launchDelayMs = 500;
  int stopAfter = -1;  // data lines stop (silently) after this many; -1 never
  int unplugAfter = -1;
  QByteArray endLine;  // without its line end
  FaultSettings faults;
};

class Drop : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(const QByteArray&)> send;
    std::function<void(const QString&)> event;
    std::function<void()> unplug;
    std::function<void()> finished;  // ended by its end line or an abort
  };

  Drop(const OceanProfile* profile, Hooks hooks, QObject* parent = nullptr);

  // Appends every drop's lines to this file ("" for none).
  void setLogPath(const QString& path) { logPath_ = path; }
  void start(const DropSettings& settings);
  // Ends the drop at once (abort command, unplug).
  void abort(const QString& why);
  bool running() const { return running_; }
  int linesSent() const { return line_; }

 private:
  void launched();
  void tick();
  void log(const QByteArray& text);
  void finish();

  const OceanProfile* profile_;
  Hooks hooks_;
  QString logPath_;
  DropSettings s_;
  std::optional<DropSampler> sampler_;
  QTimer* delay_;
  QTimer* ticker_;
  bool running_ = false;
  bool passSent_ = false;
  int line_ = 0;
  int dropNumber_ = 0;
};

}  // namespace devsim
