/*
 * Builds the simulated ocean from a fixed table or a text file, interpolates temperature and sound
 * velocity at any depth, and turns them into the raw values a recorder sends. OceanProfile keeps
 * its points in strictly increasing depth order, which load enforces and interpolate relies on for
 * its binary search. thermistorResistance inverts thermistorTemperature by bisection, and
 * velocityRaw clamps its result, so water outside the accepted range yields a limit value that the
 * suite reads as off-scale.
 */
#include "recorder/profile.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <cmath>

namespace devsim {
namespace {

constexpr double kRmin = kThermistorLowOhm;
constexpr double kRmax = kThermistorHighOhm;
constexpr double kVmin = kVelocityRawLow;
constexpr double kVmax = kVelocityRawHigh;

}  // namespace

double seaSoundSpeed(double t, double z) {
  // Medwin's simple formula with salinity 35.
  return 1449.2 + 4.6 * t - 0.055 * t * t + 0.00029 * t * t * t + 0.016 * z;
}

OceanProfile OceanProfile::standard() {
  // Each row is depth in metres and temperature in deg C, with depths strictly rising as
  // interpolate requires; each point's velocity comes from its own temperature and depth.
  static const double table[][2] = {
      {0, 24.5},    {20, 24.5},   {45, 24.3},   {60, 23.4},   {75, 21.2},   {100, 17.6},
      {125, 15.4},  {150, 14.0},  {200, 12.3},  {300, 10.6},  {400, 9.0},   {500, 7.5},
      {700, 5.8},   {900, 4.8},   {1100, 4.1},  {1400, 3.5},  {1800, 2.9},  {2500, 2.3},
      {4000, 1.6}};
  OceanProfile p;
  for (const auto& row : table) p.points_.push_back({row[0], row[1], seaSoundSpeed(row[1], row[0])});
  return p;
}

bool OceanProfile::load(const QString& path, OceanProfile* out, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    *error = QString("cannot read the profile %1: %2").arg(path, file.errorString());
    return false;
  }
  OceanProfile p;
  int lineNo = 0;
  QTextStream in(&file);
  while (!in.atEnd()) {
    ++lineNo;
    QString line = in.readLine();
    // Everything from the first '#' on is dropped, so a line that holds only a comment gives no
    // fields and is skipped below.
    if (const qsizetype hash = line.indexOf('#'); hash >= 0) line.truncate(hash);
    // Any run of spaces, tabs, commas or semicolons separates fields, so "100, 17.6; 1520" gives
    // three fields.
    const QStringList f = line.split(QRegularExpression("[\\s,;]+"), Qt::SkipEmptyParts);
    if (f.isEmpty()) continue;
    // ok3 starts true so that a two-field line, whose velocity is computed rather than parsed,
    // passes the check.
    bool ok1 = false, ok2 = false, ok3 = true;
    const double z = f.value(0).toDouble(&ok1);
    const double t = f.value(1).toDouble(&ok2);
    const double v = f.size() > 2 ? f[2].toDouble(&ok3) : seaSoundSpeed(t, z);
    // Duplicate depths fail here too, since each depth must be greater than the last; the first
    // bad line ends the load and leaves *out untouched.
    if (f.size() < 2 || f.size() > 3 || !ok1 || !ok2 || !ok3 || !std::isfinite(z) || !std::isfinite(t) ||
        !std::isfinite(v) || z < 0 || (!p.points_.empty() && z <= p.points_.back().depth)) {
      *error = QString("%1:%2: expected \"depth temperature [sound-velocity]\" with depths increasing from 0")
                   .arg(path)
                   .arg(lineNo);
      return false;
    }
    p.points_.push_back({z, t, v});
  }
  // A loaded profile therefore always has at least one point, which the front and back calls in
  // interpolate need.
  if (p.points_.empty()) {
    *error = QString("%1: no profile points").arg(path);
    return false;
  }
  *out = std::move(p);
  return true;
}

// Values beyond either end are held, not extrapolated. Inside, upper_bound finds the first deeper
// point, so lo <= depth < hi. For example, depth 110 in the standard table lies between 100 m
// (17.6) and 125 m (15.4), which gives f = 0.4 and 17.6 - 0.4 * 2.2 = 16.72.
double OceanProfile::interpolate(double depth, double Point::*field) const {
  if (depth <= points_.front().depth) return points_.front().*field;
  if (depth >= points_.back().depth) return points_.back().*field;
  const auto upper = std::upper_bound(points_.begin(), points_.end(), depth,
                                      [](double d, const Point& p) { return d < p.depth; });
  const Point& hi = *upper;
  const Point& lo = *(upper - 1);
  const double f = (depth - lo.depth) / (hi.depth - lo.depth);
  return lo.*field + f * (hi.*field - lo.*field);
}

double OceanProfile::temperature(double depth) const { return interpolate(depth, &Point::temperature); }
double OceanProfile::soundVelocity(double depth) const { return interpolate(depth, &Point::velocity); }

double fallDepth(double a, double b, double t) { return a * t - b * t * t; }

double thermistorTemperature(double resistance) {
  const double l = std::log(resistance);
  return 1.0 / (0.001290123 + 0.00023322529 * l + 4.5791293e-7 * l * l + 7.1625593e-8 * l * l * l) - 273.15;
}

double thermistorResistance(double temperature) {
  // Temperature falls as resistance rises: bisect on the logarithm.
  double lo = std::log(kRmin), hi = std::log(kRmax);
  // Water warmer than the warm end, or colder than the cold end, gets the limit itself.
  if (temperature >= thermistorTemperature(kRmin)) return kRmin;
  if (temperature <= thermistorTemperature(kRmax)) return kRmax;
  // A hundred halvings shrink the log interval far below double precision, so the midpoint after
  // the loop is the answer.
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    // A reading that is still too warm means the resistance is too low, so the lower bound moves
    // up.
    if (thermistorTemperature(std::exp(mid)) > temperature)
      lo = mid;
    else
      hi = mid;
  }
  return std::exp(0.5 * (lo + hi));
}

double velocityRaw(double velocity) {
  const double raw = velocity / (6.656 + velocity * 0.00003008);
  return std::clamp(raw, kVmin, kVmax);
}

QByteArray rawText(bool velocityProbe, double raw) {
  return QByteArray::number(raw, 'f', velocityProbe ? 3 : 1);
}

bool isVelocityProbe(int code) { return code >= 10 && code <= 12; }
bool isKnownProbe(int code) { return code >= 0 && code <= 12; }

int sampleNumber(int serial, int line) {
  if (serial <= 121) return line + 1;
  if ((serial >= 122 && serial <= 127) || (serial >= 200 && serial <= 236)) return line - 2;
  return line - 1;
}

}  // namespace devsim
