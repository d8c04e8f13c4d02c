#pragma once
// What the simulated recorder measures: an ocean profile (temperature and
// sound velocity against depth), the probe's fall through it, and the raw
// values a recorder reports for them (thermistor resistance in ohms for
// temperature probes, the sound-velocity probe's raw reading), made by
// inverting the conversions the suite applies to the raw values.
#include <QByteArray>
#include <QString>
#include <vector>

namespace devsim {

class OceanProfile {
 public:
  struct Point {
    double depth;        // m
    double temperature;  // deg C
    double velocity;     // m/s
  };

  // A warm mixed layer, a thermocline and cold deep water.
  static OceanProfile standard();
  // Lines "depth temperature [sound-velocity]"; '#' starts a comment; a
  // missing sound velocity is computed from temperature and depth.
  static bool load(const QString& path, OceanProfile* out, QString* error);

  double temperature(double depth) const;
  double soundVelocity(double depth) const;
  int size() const { return static_cast<int>(points_.size()); }

 private:
  double interpolate(double depth, double Point::*field) const;
  std::vector<Point> points_;
};

// Sound speed in sea water of salinity 35 at a temperature and depth.
double seaSoundSpeed(double temperature, double depth);

// Depth in metres t seconds after launch: A*t - B*t^2.
double fallDepth(double a, double b, double t);

// The raw values the suite accepts. A reading beyond them reaches the suite
// as the limit itself, and the suite takes a value at a limit as not
// measured (off-scale).
constexpr double kThermistorLowOhm = 3100.0;   // the warm end
constexpr double kThermistorHighOhm = 18500.0;  // the cold end
constexpr double kVelocityRawLow = 204.0;
constexpr double kVelocityRawHigh = 241.0;

// A raw value as a data line carries it: ohms with one decimal, the
// sound-velocity reading with three.
QByteArray rawText(bool velocityProbe, double raw);

// The thermistor resistance that the suite converts back to this
// temperature, limited to the range the suite accepts (3100 to 18500 ohms).
double thermistorResistance(double temperature);
// The temperature the suite reads from a resistance.
double thermistorTemperature(double resistance);
// The sound-velocity probe's raw reading for a sound speed, limited to the
// suite's range (204 to 241).
double velocityRaw(double velocity);

// Probe codes of the configure command; 10 to 12 are sound-velocity probes.
bool isVelocityProbe(int probeCode);
bool isKnownProbe(int probeCode);

// The sample number (time in tenths of a second since launch) of the k-th
// data line (k from 1) a recorder with this serial number sends: recorders
// differ in how many samples they take before the probe leaves the launcher.
int sampleNumber(int serial, int line);

}  // namespace devsim
