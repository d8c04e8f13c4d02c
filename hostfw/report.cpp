#include "hostfw/report.h"

#include <atomic>
#include <string>

#include "platform/dynlib.h"

namespace hostfw {

Q_LOGGING_CATEGORY(lcHost, "oxar.hostfw", QtInfoMsg)

namespace {
std::atomic<bool> verbose{false};
}

void SetVerbose(bool on) {
  verbose = on;
  const_cast<QLoggingCategory&>(lcHost()).setEnabled(QtDebugMsg, on);
}

bool Verbose() { return verbose; }

void ReportError(const char* text) {
  // The system's text of the failure, taken whether or not it is shown.
  const std::string system = plat::lastLibraryError();
  if (!verbose) return;
  qCDebug(lcHost).noquote() << QString::fromLatin1(text) << "(" << QString::fromLocal8Bit(system.c_str()) << ")";
}

}  // namespace hostfw
