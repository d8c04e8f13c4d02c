#pragma once
// The CSV form of a profile: '#' lines of metadata, a column header, one
// numeric row per sample. xbtdrop's session writes it on its main thread
// twice over: row by row into a journal file while the drop runs (each row
// flushed to disk as it arrives, so a client that dies leaves its rows),
// and whole, with the final metadata, when the drop has ended.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "xbtprofile/metadata.h"
#include "xbtprofile/export.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

// The column header line (without its newline).
XBTPROFILE_API QString CsvColumns(bool soundVelocity);
// The metadata lines, each "# key: value\n", and the column header.
XBTPROFILE_API QByteArray CsvHead(const Metadata& meta, bool soundVelocity);
// Row i: sample, elapsed_s, depth_m, value, raw, time_utc, flag.
XBTPROFILE_API QByteArray CsvRow(const Metadata& meta, const Profile& profile, std::size_t i);
// The sample's time in UTC, ISO 8601: the launch time plus the sample's
// time in "sample" mode, the line's own time of day in "process" mode
// (on the launch's date, or the next day past midnight); empty when the
// launch time is not known.
XBTPROFILE_API QString SampleTimeUtc(const Metadata& meta, const Row& row);

// The file a running drop writes into.
class XBTPROFILE_API CsvJournal {
 public:
  // Creates the file (it must not exist) with the head; false with the reason.
  bool Open(const QString& path, const Metadata& meta, bool soundVelocity, QString* error);
  // Appends rows [from, profile size) and flushes them to the disk.
  bool Append(const Metadata& meta, const Profile& profile, std::size_t from);
  void Close() { file_.close(); }
  bool IsOpen() const { return file_.isOpen(); }
  QString Path() const { return file_.fileName(); }

 private:
  QFile file_;
};

// Writes the whole profile to `path`, which must not exist yet (the file is
// made under a temporary name and then linked to its name, which fails
// rather than replace a file), or, with replaceJournal, which is this
// drop's own journal and is replaced at once; false with the reason.
XBTPROFILE_API bool WriteCsv(const QString& path, const Metadata& meta, const Profile& profile, bool replaceJournal, QString* error);

}  // namespace xbtprofile
