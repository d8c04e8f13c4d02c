#pragma once
// The probe table: for each probe name the recorder interface library
// knows, its kind, its standard fall-rate equation z = a t - b t^2 (metres
// after t seconds) and its instrument code in WMO code table 1770. Read by
// the option parser and the profile writers, on the main thread; constant.
#include <QString>
#include <QStringList>
#include <optional>

namespace xbtdrop {

struct ProbeInfo {
  const char* name;          // as the library spells it
  const char* description;   // the instrument type as the WMO table lists it
  int wmoCode;               // code table 1770; 0: the table has none
  double a, b;               // z = a t - b t^2; both 0: no standard equation
  bool soundVelocity;        // XSV probes measure sound speed, not temperature
  bool HasEquation() const { return a > 0; }
};

// The library's 13 probe names, in its order.
const QStringList& ProbeNames();
// The entry of a probe name (any case); nothing for an unknown name.
std::optional<ProbeInfo> FindProbe(const QString& name);
bool IsSoundVelocityProbe(const QString& probe);

// The quadratic coefficient as given: the WMO table writes the equation
// z = a t + b t^2 with b negative (and in units of 1e-3), this suite's
// recorder library z = a t - b t^2 with b positive. Gives b for
// z = a t - b t^2 and, when the given value had to be read the table's way,
// a note saying how it was read.
double NormaliseB(double given, QString* note);

}  // namespace xbtdrop
