#include "corvane/sbdstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "corvane/core/sbdfiles.h"
#include "platform/folders.h"

namespace {

QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

bool SaveSbdFile(std::string_view message, int mtmsn) {
  const QString documents = plat::documentsFolder();
  if (documents.isEmpty()) return false;
  QDir dir(documents);
  const QString folder = fromView(corvane::kSbdFolder);
  if (!dir.mkpath(folder)) return false;
  QFile file(dir.filePath(folder + u'/' + QString::fromStdString(corvane::sbdFileName(mtmsn))));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const std::string content = corvane::sbdFileContent(message);
  return file.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

void SbdLog::LogSbd(std::string_view text) {
  if (!Enabled()) return;
  const QString common = plat::commonAppDataFolder();
  if (common.isEmpty()) return;
  QDir dir(common);
  const QString folder = fromView(corvane::kLogFolder);
  if (!dir.mkpath(folder)) return;
  const QString logPath = dir.filePath(folder + u'/' + fromView(corvane::kLogFileName));
  qint64 size = 0;
  {
    QFile file(logPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return;
    const std::string line = corvane::sbdLogLine(QDateTime::currentMSecsSinceEpoch(), text);
    file.write(line.data(), static_cast<qint64>(line.size()));
    size = file.size();
  }
  if (!corvane::logNeedsRotation(size)) return;
  const QString oldPath =
      dir.filePath(folder + u'/' + QString::fromStdString(corvane::oldLogName(corvane::kLogFileName)));
  QFile::remove(oldPath);
  QFile::rename(logPath, oldPath);
}
