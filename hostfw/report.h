#pragma once
// The program's error report and its diagnostic output.
//
// Failures to bind the socket server library are handed to one error report.
// It takes the system's text of the failure along and shows nothing: with
// --verbose both texts go to the diagnostic log (standard error) at debug
// level, otherwise they are dropped.
#include <QLoggingCategory>

namespace hostfw {

Q_DECLARE_LOGGING_CATEGORY(lcHost)

// Debug output of the framework on or off (--verbose).
void SetVerbose(bool on);
bool Verbose();

// The error report: `text` is one of the binding error texts.
void ReportError(const char* text);

}  // namespace hostfw
