#include "xbtprofile/probes.h"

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

double NormaliseB(double given, QString* note) {
  note->clear();
  if (given >= 0) return given;
  double b = -given;
  // The table's own units: -2.25 means -2.25e-3.
  if (b >= 0.1) {
    *note = QStringLiteral("B %1 read as the WMO table writes it (z = a t + b t^2, b in 1e-3): %2")
                .arg(given)
                .arg(b / 1000);
    return b / 1000;
  }
  *note = QStringLiteral("B %1 read as the WMO table writes it (z = a t + b t^2): %2").arg(given).arg(b);
  return b;
}

}  // namespace xbtprofile
