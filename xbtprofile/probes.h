#pragma once
// The probe table: for each probe name the recorder interface library
// knows, its kind, its standard fall-rate equation z = a t - b t^2 (metres
// after t seconds), its instrument code in WMO code table 1770 and the depth
// it is rated to. The one table of the suite's profile tools: xbtdrop's
// options and metadata, xbtview's drops, nembi's probe configuration dialog.
// Constant data; any thread.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "xbtprofile/export.h"

namespace xbtprofile {

struct ProbeInfo {
  const char* name;          // as the recorder library spells it (the Configure parameter)
  const char* shownName;     // as a bench list shows it ("TESTBOX" for the test box)
  const char* description;   // the instrument type as the WMO table lists it
  int wmoCode;               // code table 1770; 0: the table has none
  double a, b;               // z = a t - b t^2; both 0: no standard equation
  double maxDepth;           // metres the probe is rated to; 0: not a probe that falls
  bool soundVelocity;        // XSV probes measure sound speed, not temperature
  bool HasEquation() const { return a > 0; }
};

// Every probe, in the recorder library's order (13 entries).
XBTPROFILE_API const std::vector<ProbeInfo>& Probes();
// The library's 13 probe names, in its order.
XBTPROFILE_API const QStringList& ProbeNames();
// The entry of a probe name (any case); nothing for an unknown name.
XBTPROFILE_API std::optional<ProbeInfo> FindProbe(const QString& name);
XBTPROFILE_API bool IsSoundVelocityProbe(const QString& probe);

// The quadratic coefficient as given: the WMO table writes the equation
// z = a t + b t^2 with b negative (and in units of 1e-3), this suite's
// recorder library z = a t - b t^2 with b positive. Gives b for
// z = a t - b t^2 and, when the given value had to be read the table's way,
// a note saying how it was read.
XBTPROFILE_API double NormaliseB(double given, QString* note);

}  // namespace xbtprofile
