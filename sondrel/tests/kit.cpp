#include "sondrel/tests/kit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace sondreltest {

long long utcMsOfDay() { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); }

Layout::Layout(const QString& recorderLibrary) {
  QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
  QDir().mkpath(dir_.filePath(QStringLiteral("lib")));
  QFile::copy(buildFile(QStringLiteral("bin/sondrel")), program());
  for (const char* lib : {"libplatform.so", "libplatform_gui.so", "libmesorb.so", "libgrellin.so", "libgrellan.so"})
    QFile::copy(buildFile(QStringLiteral("lib/")) + QString::fromLatin1(lib),
                dir_.filePath(QStringLiteral("lib/")) + QString::fromLatin1(lib));
  if (!recorderLibrary.isEmpty()) installRecorderLibrary(recorderLibrary);
}

bool Layout::installRecorderLibrary(const QString& file) {
  // Copied under a scratch name, then renamed into place: the program never
  // sees half a library.
  const QString target = dir_.filePath(QStringLiteral("lib/libostrel.so"));
  const QString part = target + QStringLiteral(".part");
  QFile::remove(part);
  return QFile::copy(file, part) && QFile::rename(part, target);
}

}  // namespace sondreltest
