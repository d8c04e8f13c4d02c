/*
 * Stands in for the satellite gateway with a folder: MO messages are written to mo/ named by their
 * momsn, and MT messages are files dropped into mt/ (by hand or by queueMt). takeMt hands those
 * out in name order, moving each to mt/delivered or mt/rejected, and every step adds a line to
 * gateway.log.
 */
#include "iridium/gateway.h"

#include <QFile>

#include "core/text.h"

namespace devsim {

bool Gateway::open(const QString& folder, QString* error) {
  root_ = QDir(folder);
  for (const char* sub : {"mo", "mt", "mt/delivered", "mt/rejected"}) {
    if (!root_.mkpath(sub)) {
      *error = QString("cannot create the gateway folder %1/%2").arg(folder, sub);
      return false;
    }
  }
  return true;
}

void Gateway::log(const QString& line) {
  QFile file(root_.filePath("gateway.log"));
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(utcClock() + ' ' + line.toUtf8() + '\n');
}

bool Gateway::storeMo(int momsn, const QByteArray& bytes) {
  // Zero-padded to six digits so names sort numerically: momsn 42 goes to mo/000042.sbd, replacing
  // any earlier file of that number.
  const QString name = QString("mo/%1.sbd").arg(momsn, 6, 10, QChar('0'));
  QFile file(root_.filePath(name));
  const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  log(QString("MO %1 %2 bytes%3: %4")
          .arg(momsn, 6, 10, QChar('0'))
          .arg(bytes.size())
          .arg(ok ? "" : " (could not be stored)")
          .arg(QString::fromLatin1(bytes.toHex().toUpper())));
  return ok;
}

QStringList Gateway::waiting() {
  QDir mt(root_.filePath("mt"));
  // Only files, sorted by name, so the subfolders are not counted and delivery follows the
  // alphabetical order of names.
  return mt.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

int Gateway::queued() { return static_cast<int>(waiting().size()); }

std::optional<QByteArray> Gateway::takeMt(int mtmsn) {
  for (const QString& name : waiting()) {
    const QString path = root_.filePath("mt/" + name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    if (file.size() > kMaxMt) {
      file.close();
      // The existing destination is removed first because QFile::rename does not overwrite.
      QFile::remove(root_.filePath("mt/rejected/" + name));
      QFile::rename(path, root_.filePath("mt/rejected/" + name));
      log(QString("MT %1 rejected: %2 bytes, the limit is %3").arg(name).arg(file.size()).arg(kMaxMt));
      continue;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QString delivered = root_.filePath(QString("mt/delivered/%1.sbd").arg(mtmsn, 6, 10, QChar('0')));
    QFile::remove(delivered);
    QFile::rename(path, delivered);
    log(QString("MT %1 %2 bytes from %3: %4")
            .arg(mtmsn, 6, 10, QChar('0'))
            .arg(bytes.size())
            .arg(name)
            .arg(QString::fromLatin1(bytes.toHex().toUpper())));
    return bytes;
  }
  return std::nullopt;
}

QString Gateway::queueMt(const QByteArray& bytes) {
  QString name;
  do {
    // The counter skips names already present: with ctl-000001.sbd taken, the next name is
    // ctl-000002.sbd.
    name = QString("ctl-%1.sbd").arg(++queuedByControl_, 6, 10, QChar('0'));
  } while (QFile::exists(root_.filePath("mt/" + name)));
  QFile file(root_.filePath("mt/" + name));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return name;
}

}  // namespace devsim
