#pragma once
// The data lines of one drop, one after another: for the k-th line the
// recorder sends, its sample number and time, the depth the fall rate gives,
// the ocean's value there, and the raw text the recorder sends for it, with
// the drop's faults applied.
//
// Used by the drop on the simulator's main thread, and by tests in-process;
// reads the recorder's ocean profile, owns its fault model.
#include <QByteArray>
#include <QStringList>
#include <optional>

#include "recorder/faults.h"
#include "recorder/profile.h"

namespace devsim {

struct DataLine {
  int line = 0;        // from 1
  int sample = 0;      // the recorder's sample number
  double time = 0;     // s after launch
  double depth = 0;    // m
  double value = 0;    // the ocean's temperature (deg C) or sound velocity (m/s)
  QByteArray raw;      // the data line's number, without its line end
  QStringList faults;  // faults that shaped the raw text
  QStringList onsets;  // faults that began at this line
};

class DropSampler {
 public:
  DropSampler(const OceanProfile* profile, int probeCode, int serial, double a, double b,
              const FaultSettings& faults = {});
  DataLine next();

 private:
  const OceanProfile* profile_;
  bool velocity_;
  int serial_;
  double a_, b_;
  int line_ = 0;
  std::optional<FaultModel> faults_;  // none when no fault is set
};

}  // namespace devsim
