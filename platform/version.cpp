#include "platform/version.h"

// OXAR_VERSION is defined for this file alone, so a new version rebuilds one
// file, not the suite.
namespace plat {

QString SuiteVersion() { return QStringLiteral(OXAR_VERSION); }

QString VersionLine(const QString& program) {
  return QStringLiteral("%1 (OxarXBT) %2").arg(program, SuiteVersion());
}

}  // namespace plat
