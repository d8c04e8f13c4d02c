/*
 * Writes a profile as CSV: CsvHead gives the metadata lines and the column header, and CsvRow
 * gives one line per sample, with SampleTimeUtc supplying its UTC time. CsvJournal writes the head
 * when it opens a new file, then appends rows as they arrive and forces each batch to disk.
 * WriteCsv builds the whole text in memory. It then either replaces the journal at path through
 * QSaveFile, or writes a temporary file and links it to a path that must not yet exist.
 */
#include "xbtprofile/csvwriter.h"

#include <QSaveFile>
#include <QTime>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace xbtprofile {

QString CsvColumns(bool soundVelocity) {
  return soundVelocity ? QStringLiteral("sample,elapsed_s,depth_m,sound_speed_m_s,raw_count,time_utc,flag")
                       : QStringLiteral("sample,elapsed_s,depth_m,temperature_C,resistance_ohm,time_utc,flag");
}

QByteArray CsvHead(const Metadata& meta, bool soundVelocity) {
  QByteArray out = "# XBT profile\n";
  // Each metadata item becomes a UTF-8 "# key: value" line; the column header after them is
  // Latin-1.
  for (const auto& [key, value] : meta.Items()) out += ("# " + key + ": " + value + '\n').toUtf8();
  return out + CsvColumns(soundVelocity).toLatin1() + '\n';
}

QString SampleTimeUtc(const Metadata& meta, const Row& row) {
  if (!meta.launchUtc.isValid()) return {};
  // In "process" mode the row's own time of day is used: with a launch at 23:58 and a line at
  // 00:01:05, the launch date gives a time before 22:58, so the next day is taken.
  if (meta.timeStampMode == QLatin1String("process")) {
    const QTime t = QTime::fromString(row.timeText, QStringLiteral("h:mm:ss.zzz"));
    if (!t.isValid()) return {};
    QDateTime at(meta.launchUtc.date(), t, Qt::UTC);
    // A line after midnight: a drop lasts minutes, not hours.
    if (at < meta.launchUtc.addSecs(-3600)) at = at.addDays(1);
    return at.toString(Qt::ISODateWithMs);
  }
  // In "sample" mode each sample is 100 ms, matching elapsed_s: sample 25 is 2.5 s after launch.
  return meta.launchUtc.addMSecs(static_cast<qint64>(row.sample) * 100).toString(Qt::ISODateWithMs);
}

QByteArray CsvRow(const Metadata& meta, const Profile& profile, std::size_t i) {
  // `i` must be below Rows().size(); the index is not checked here.
  const Row& r = profile.Rows()[i];
  // An unmeasured sample's value is the library's stand-in for a range
  // limit, no temperature: the field is left empty (the raw value stays).
  return (QString::number(r.sample) + QLatin1Char(',') + QString::number(r.sample / 10.0, 'f', 1) + QLatin1Char(',') +
          r.depthText + QLatin1Char(',') + (r.notMeasured ? QString() : r.valueText) + QLatin1Char(',') + r.rawText +
          QLatin1Char(',') +
          SampleTimeUtc(meta, r) + QLatin1Char(',') + profile.Flag(i) + QLatin1Char('\n'))
      .toLatin1();
}

bool CsvJournal::Open(const QString& path, const Metadata& meta, bool soundVelocity, QString* error) {
  file_.setFileName(path);
  // NewOnly makes opening fail if the file already exists.
  if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    *error = QStringLiteral("cannot create %1: %2").arg(path, file_.errorString());
    return false;
  }
  const QByteArray head = CsvHead(meta, soundVelocity);
  // The head is flushed at once, so a new journal holds at least its column header.
  return file_.write(head) == head.size() && file_.flush();
}

bool CsvJournal::Append(const Metadata& meta, const Profile& profile, std::size_t from) {
  QByteArray text;
  // Passing the number of rows already appended writes each row once.
  for (std::size_t i = from; i < profile.Rows().size(); ++i) text += CsvRow(meta, profile, i);
  if (file_.write(text) != text.size() || !file_.flush()) return false;
  // On the disk, not only in the system's cache: the ship's computer may lose power.
  return ::fdatasync(file_.handle()) == 0;
}

bool WriteCsv(const QString& path, const Metadata& meta, const Profile& profile, bool replaceJournal, QString* error) {
  QByteArray text = CsvHead(meta, profile.SoundVelocity());
  for (std::size_t i = 0; i < profile.Rows().size(); ++i) text += CsvRow(meta, profile, i);
  // QSaveFile writes to a temporary file and renames it over `path` on commit, so the journal is
  // replaced in one step.
  if (replaceJournal) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
      *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
      return false;
    }
    return true;
  }
  const QString temporary = path + QStringLiteral(".tmp");
  {
    QSaveFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
      *error = QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString());
      return false;
    }
  }
  // link() refuses an existing name, so a file that appeared meanwhile survives.
  if (::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
    *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    QFile::remove(temporary);
    return false;
  }
  // After the link the file has both names, so removing the temporary name leaves it under `path`
  // alone.
  QFile::remove(temporary);
  return true;
}

}  // namespace xbtprofile
