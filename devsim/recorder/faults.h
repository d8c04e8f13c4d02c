#pragma once
// The ways an XBT drop goes wrong, for tests and training: a broken wire, a
// probe that hits the bottom, single-sample spikes, a leaking probe (a slow
// warm drift), insulation penetration (a warm step) and a stuck recorder.
// FaultSettings holds the recorder's fault knobs (addFaultKnobs makes them
// start options and control commands); FaultModel turns the ocean's value at
// each sample of one drop into the raw text the faulty recorder sends.
//
// Used on the simulator's main thread: the recorder owns the settings, each
// drop copies them at its launch and runs its own FaultModel. Every random
// draw comes from a generator seeded by the knob fault-seed at the launch, so
// a drop repeats exactly; with no fault set nothing is drawn.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

#include "core/knobs.h"

namespace devsim {

struct FaultSettings {
  // Each depth in metres as the fall rate gives it; a negative depth is off.
  double wireBreakDepth = -1;
  double bottomDepth = -1;
  double bottomStep = 0.5;    // the jump at the bottom, in the probe's unit
  double bottomNoise = 0.02;  // standard deviation of the noise in the sediment
  double spikeSize = 0;       // spikes at given depths
  std::vector<double> spikeDepths;
  double spikeRateSize = 0;  // spikes at random depths: +-size, so many per 100 m
  double spikeRatePer100m = 0;
  double leakDepth = -1;
  double leakRate = 0;  // deg C per 100 m below leakDepth
  double insulationDepth = -1;
  double insulationStep = 0;  // deg C
  double stuckDepth = -1;
  double stuckRaw = -1;  // the raw value repeated; negative: the one read at stuckDepth
  quint64 seed = 1;

  bool any() const;
  // "wire-break=350 spikes=3@50,120" for the drop log; empty with no fault.
  QString describe() const;
};

// The knobs wire-break, bottom-hit, spikes, spike-rate, leak, insulation,
// stuck and fault-seed, over *settings.
void addFaultKnobs(CommandTable* commands, FaultSettings* settings);

// A small deterministic generator (splitmix64), the same on every platform.
class NoiseSource {
 public:
  explicit NoiseSource(quint64 seed) : state_(seed) {}
  double uniform();   // [0, 1)
  double gaussian();  // mean 0, standard deviation 1
 private:
  quint64 state_;
};

class FaultModel {
 public:
  // A broken wire first gives this many erratic readings, then off-scale.
  static constexpr int kBreakNoiseSamples = 10;

  FaultModel(const FaultSettings& settings, bool velocityProbe);

  struct Result {
    QByteArray raw;
    QStringList acting;  // faults that shaped this sample ("leak", "spike", ...)
    QStringList onsets;  // faults that began at it ("wire-break", "spike size=3", ...)
  };
  // The next sample of the drop: its depth and the ocean's value there (deg C
  // or m/s). Depths come in the order the probe falls.
  Result next(double depth, double value);

  // Leakage and insulation penetration act on the thermistor's resistance;
  // a sound-velocity probe's reading is a count that they do not bias.
  static bool appliesTo(const QString& fault, bool velocityProbe);

 private:
  FaultSettings s_;
  bool velocity_;
  NoiseSource noise_;
  double previousDepth_ = 0;
  std::vector<bool> spikeFired_;
  bool bottomReached_ = false;
  double bottomValue_ = 0;
  int brokenSamples_ = 0;
  bool leaking_ = false;
  bool penetrated_ = false;
  bool stuck_ = false;
  QByteArray stuckText_;
};

}  // namespace devsim
