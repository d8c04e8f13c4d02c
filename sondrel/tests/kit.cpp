#include "sondrel/tests/kit.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace sondreltest {

long long utcMsOfDay() { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); }

std::vector<long long> recorderDataLinesWritten(const QString& transcript) {
  std::vector<long long> out;
  QFile f(transcript);
  if (!f.open(QIODevice::ReadOnly)) return out;
  // "HH:mm:ss.zzz tx 5110.9\r\n" (the escapes written out).
  static const QRegularExpression re(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) tx [0-9.]+\\\\r\\\\n$"));
  for (const QByteArray& raw : f.readAll().split('\n')) {
    const auto m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch()) continue;
    out.push_back(((m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 60 + m.captured(3).toLongLong()) *
                      1000 +
                  m.captured(4).toLongLong());
  }
  return out;
}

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
