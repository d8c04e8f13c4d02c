#pragma once
// The probe table: for each probe name the recorder interface library
// knows, its kind, its standard fall-rate equation z = a t - b t^2 (metres
// after t seconds), its instrument code in WMO code table 1770 and the depth
// it is rated to. The one table of the suite's profile tools: xbtdrop's
// options and metadata, xbtview's drops, nembi's probe configuration dialog.
// Constant data; any thread.
#include <QByteArray>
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

// The quadratic coefficient as given: this suite's recorder library writes
// the equation z = a t - b t^2 with b positive; the WMO table writes it
// z = a t + b t^2 with b negative and in units of 1e-3 (-2.25 for
// 0.00225). A positive B is taken as it stands. A negative B is read the
// table's way only where that is unambiguous: |B| from 0.1 to 10 (the
// table's equations have |b| from 0.255 to 2.25 in its units) means
// |B| / 1000, and *note says so. Any other negative B could be either form
// (-0.0904 as 0.0904 or as 0.0000904): refused, with the reason in *note,
// never guessed. Gives true and *b (for z = a t - b t^2), or false.
XBTPROFILE_API bool NormaliseB(double given, double* b, QString* note);

// The instrument code (code table 1770) of a probe falling by the equation
// z = a t - b t^2: the code of the row of the table with this probe and
// this equation, compared at the table's precision (a to 0.001 m/s, b to
// 1e-6 m/s^2), the older equation's rows included (a T-4, T-6, T-7 or Deep
// Blue by 6.472 / 0.00216 has the odd code); 0 when no row matches.
XBTPROFILE_API int InstrumentCode(const QString& probe, double a, double b);

// A fall-rate coefficient as the Configure text carries it: fixed-point,
// with at least `minDecimals` decimals (B 5, A 3, as the text has always
// had them) and as many more as the value needs to be read back as the
// same number (to the precision of a float for `singlePrecision`, which a
// value typed into nembi's dialog has), so the recorder library computes
// the depths from the very coefficients the files claim.
XBTPROFILE_API QByteArray CoefficientText(double value, int minDecimals, bool singlePrecision = false);

}  // namespace xbtprofile
