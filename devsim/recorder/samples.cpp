#include "recorder/samples.h"

#include <algorithm>

namespace devsim {

DropSampler::DropSampler(const OceanProfile* profile, int probeCode, int serial, double a, double b,
                         const FaultSettings& faults)
    : profile_(profile), velocity_(isVelocityProbe(probeCode)), serial_(serial), a_(a), b_(b) {
  if (faults.any()) faults_.emplace(faults, velocity_);
}

DataLine DropSampler::next() {
  DataLine d;
  d.line = ++line_;
  d.sample = sampleNumber(serial_, d.line);
  d.time = std::max(d.sample, 0) * 0.1;
  d.depth = std::max(0.0, fallDepth(a_, b_, d.time));
  d.value = velocity_ ? profile_->soundVelocity(d.depth) : profile_->temperature(d.depth);
  if (faults_) {
    FaultModel::Result r = faults_->next(d.depth, d.value);
    d.raw = r.raw;
    d.faults = r.acting;
    d.onsets = r.onsets;
  } else {
    d.raw = rawText(velocity_, velocity_ ? velocityRaw(d.value) : thermistorResistance(d.value));
  }
  return d;
}

}  // namespace devsim
