#pragma once
// The probe configuration as texts: the probe types the dialog lists (the
// profile library's probe table, in its order) and the names sent for them, the Configure continuation built from the
// probe, the coefficients and the maximum depth, and its log line.
//
// Pure functions, called by the link and the view on the user-interface
// thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nembi {

// Shown in the dialog's list, by index ("XSV01", ... "TESTBOX", "T4", ...
// "INTCAL"): every probe of the profile library's table.
QStringList probeShownNames();
// Sent to the library for an index ("TB" for TESTBOX); empty outside the list.
QString probeSentName(int index);
// The index of a probe by the name sent for it; -1 for none.
int probeIndex(const QString& sentName);
// "Configure\r\n<name>  0 204 5 1 9 1224 0 <B> <A> <max %.1f>": B with at
// least 5 decimals, A with at least 3, and more when the value needs them to
// be read back as the same float (the recorder library computes the depths
// from this text).
QByteArray configureText(const QString& probe, double coeffB, double coeffA, double maxDepth);
// "P1Config(\"<name>\", <B>, <A>, <max %.0f>)", B and A as the Configure text has them.
QString configureLogText(const QString& probe, double coeffB, double coeffA, double maxDepth);
// A coefficient as the dialog shows it: at least `minDecimals` decimals,
// more when the value needs them (a T11's B 0.000255, not 0.00026).
QString typedCoefficientText(double value, int minDecimals);
// A number typed into the dialog read as "%f" into a single-precision
// value: true and *value when the text begins with one.
bool readTypedNumber(const QString& text, float* value);

}  // namespace nembi
