#include "xbtprofile/probes.h"

#include <algorithm>
#include <cmath>

namespace xbtprofile {
namespace {

// Code table 1770 gives each make and type with its fall-rate equation.
// The revised ("new") equation is the standard for T-4, T-6,
// T-7 and Deep Blue probes (codes 002, 032, 042, 052; the older 6.472 /
// 2.16e-3 equation has the odd codes 001, 031, 041, 051). The sound-velocity
// probes and the TB have no entry in the table, and INTCAL is the
// recorder's internal calibration load, not a probe: none of them has a
// standard equation, so they need coefficients given.
// The rated depths are the makers' nominal ones (a T-5 1830 m, a Deep Blue
// 760 m); the test box and the calibration load do not fall (0).
const std::vector<ProbeInfo> kProbes{
    {"XSV01", "XSV01", "XSV-01 (no entry in code table 1770)", 0, 0, 0, 850, true},
    {"XSV02", "XSV02", "XSV-02 (no entry in code table 1770)", 0, 0, 0, 2000, true},
    {"XSV03", "XSV03", "XSV-03 (no entry in code table 1770)", 0, 0, 0, 850, true},
    {"TB", "TESTBOX", "TB (no entry in code table 1770)", 0, 0, 0, 0, false},
    {"T4", "T4", "T-4, revised equation", 2, 6.691, 0.00225, 460, false},
    {"T5", "T5", "T-5", 11, 6.828, 0.00182, 1830, false},
    {"FASTDEEP", "FASTDEEP", "Fast Deep", 21, 6.346, 0.00182, 1000, false},
    {"T6", "T6", "T-6, revised equation", 32, 6.691, 0.00225, 460, false},
    {"T7", "T7", "T-7, revised equation", 42, 6.691, 0.00225, 760, false},
    {"DEEPBLUE", "DEEPBLUE", "Deep Blue, revised equation", 52, 6.691, 0.00225, 760, false},
    {"T10", "T10", "T-10", 61, 6.301, 0.00216, 200, false},
    {"T11", "T11", "T-11", 71, 1.779, 0.000255, 460, false},
    {"INTCAL", "INTCAL", "internal calibration load (not a probe)", 0, 0, 0, 0, false},
};

// The older equation's rows of code table 1770 (z = 6.472 t - 2.16e-3 t^2,
// the odd codes) for the probes whose standard is now the revised one: not
// a default, only recognised when given with --coefficients.
struct OlderEquation {
  const char* name;
  int wmoCode;
  double a, b;
};
const OlderEquation kOlderEquations[] = {
    {"T4", 1, 6.472, 0.00216},
    {"T6", 31, 6.472, 0.00216},
    {"T7", 41, 6.472, 0.00216},
    {"DEEPBLUE", 51, 6.472, 0.00216},
};

// A negative B from -0.1 to -10 is the WMO table's form (its equations have
// b from -0.255 to -2.25 in units of 1e-3); outside that it could be either.
constexpr double kTableBLow = 0.1, kTableBHigh = 10;

// Enough decimals for any coefficient: a double holds 17 significant digits
// and a B is rarely below 1e-6.
constexpr int kMostDecimals = 24;

}  // namespace

const std::vector<ProbeInfo>& Probes() { return kProbes; }

const QStringList& ProbeNames() {
  static const QStringList names = [] {
    QStringList n;
    for (const ProbeInfo& p : kProbes) n << QLatin1String(p.name);
    return n;
  }();
  return names;
}

std::optional<ProbeInfo> FindProbe(const QString& name) {
  for (const ProbeInfo& p : kProbes)
    if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return p;
  return std::nullopt;
}

bool IsSoundVelocityProbe(const QString& probe) {
  const auto p = FindProbe(probe);
  return p && p->soundVelocity;
}

bool NormaliseB(double given, double* b, QString* note) {
  note->clear();
  if (!std::isfinite(given)) {
    *note = QStringLiteral("B %1 is not a number").arg(given);
    return false;
  }
  if (given >= 0) {
    *b = given;
    return true;
  }
  const double magnitude = -given;
  if (magnitude >= kTableBLow && magnitude <= kTableBHigh) {
    *b = magnitude / 1000;
    *note = QStringLiteral("B %1 read as the WMO table writes it (z = a t + b t^2, b in 1e-3): %2")
                .arg(given)
                .arg(*b, 0, 'g', 10);
    return true;
  }
  *note = QStringLiteral("B %1 is ambiguous: negative, but outside %2 to %3, the range of the WMO table's own form "
                         "(b in 1e-3, e.g. -2.25 for 0.00225); give B positive, as z = a t - b t^2 has it")
              .arg(given)
              .arg(-kTableBLow)
              .arg(-kTableBHigh);
  return false;
}

int InstrumentCode(const QString& probe, double a, double b) {
  // At the table's precision: a in thousandths of m/s, b in millionths of
  // m/s^2 (the table writes b to 0.01 or 0.001 of 1e-3).
  const auto same = [](double x, double y, double unit) { return std::round(x / unit) == std::round(y / unit); };
  const auto matches = [&](double ta, double tb) { return same(a, ta, 1e-3) && same(b, tb, 1e-6); };
  for (const ProbeInfo& p : kProbes)
    if (p.HasEquation() && probe.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0 && matches(p.a, p.b))
      return p.wmoCode;
  for (const OlderEquation& o : kOlderEquations)
    if (probe.compare(QLatin1String(o.name), Qt::CaseInsensitive) == 0 && matches(o.a, o.b)) return o.wmoCode;
  return 0;
}

QByteArray CoefficientText(double value, int minDecimals, bool singlePrecision) {
  const auto same = [&](double read) {
    return singlePrecision ? static_cast<float>(read) == static_cast<float>(value) : read == value;
  };
  QByteArray text;
  for (int decimals = std::max(minDecimals, 0); decimals <= kMostDecimals; ++decimals) {
    text = QByteArray::number(value, 'f', decimals);
    if (!std::isfinite(value) || same(text.toDouble())) break;
  }
  return text;
}

}  // namespace xbtprofile
