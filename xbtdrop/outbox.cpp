#include "outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <fcntl.h>
#include <unistd.h>

#include "xbtclient/corvanejob.h"

namespace xbtdrop {
namespace {

const QRegularExpression& entryName() {
  static const QRegularExpression re(QStringLiteral("^(\\d{8}T\\d{9}Z)-(iridium|argos)-(.+)\\.rec$"));
  return re;
}

// A rename or removal survives a power cut only once the folder is on disk.
void syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool putInOutbox(const QString& folder, const QString& kind, const QString& label, const QByteArray& data,
                 OutboxEntry* entry, QString* error) {
  if (!QDir().mkpath(folder)) {
    *error = QStringLiteral("cannot make the outbox %1").arg(folder);
    return false;
  }
  QString name;
  // Two reports made within the same millisecond still get their own names.
  for (QDateTime t = QDateTime::currentDateTimeUtc();; t = t.addMSecs(1)) {
    name = QStringLiteral("%1-%2-%3.rec").arg(t.toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'")), kind, label);
    if (!QFileInfo::exists(QDir(folder).filePath(name))) break;
  }
  const QString path = QDir(folder).filePath(name);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
  }
  syncFolder(folder);
  *entry = {path, kind, label};
  return true;
}

std::vector<OutboxEntry> outboxEntries(const QString& folder) {
  std::vector<OutboxEntry> out;
  // Name order is the order they were made in; a temporary file of a write
  // that never finished does not match.
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
    const QRegularExpressionMatch m = entryName().match(name);
    if (m.hasMatch()) out.push_back({QDir(folder).filePath(name), m.captured(2), m.captured(3)});
  }
  return out;
}

bool readOutboxEntry(const OutboxEntry& entry, QByteArray* data, QString* error) {
  QFile f(entry.path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot read %1: %2").arg(entry.path, f.errorString());
    return false;
  }
  *data = f.read(xbtclient::kMaxRecordBytes + 1);
  if (data->size() > xbtclient::kMaxRecordBytes || data->isEmpty() || data->contains('\0')) {
    *error = QStringLiteral("%1 is not a record corvane takes (empty, too long, or holding a zero byte)").arg(entry.path);
    return false;
  }
  return true;
}

bool removeFromOutbox(const OutboxEntry& entry, QString* error) {
  if (!QFile::remove(entry.path)) {
    *error = QStringLiteral("cannot remove %1 from the outbox").arg(entry.path);
    return false;
  }
  syncFolder(QFileInfo(entry.path).absolutePath());
  return true;
}

}  // namespace xbtdrop
