#pragma once
// One run of xbtdrop against sondrel, on the main thread: a whole drop (the
// connection, the steps with their answers, the recorder's details, the
// data lines journalled to disk as they come and the profile files at the
// end), the recovery of the last drop sondrel holds, or the abort of a drop
// left running.
#include <functional>
#include <optional>
#include <string>

#include "options.h"
#include "xbtclient/sondrelsession.h"
#include "xbtprofile/csvwriter.h"
#include "xbtprofile/metadata.h"
#include "xbtprofile/profile.h"

namespace xbtdrop {

// The profile model and its files are the profile library's.
using xbtprofile::CsvJournal;
using xbtprofile::Metadata;
using xbtprofile::ParseSerialAnswer;
using xbtprofile::Profile;
using xbtprofile::Row;
using xbtprofile::Status;

using Frame = xbtclient::Frame;

class Session {
 public:
  explicit Session(const Options& options);
  // Runs what the options ask for; the exit status (0 done, 1 a failure,
  // 130 interrupted).
  int Run();
  // Ends the current wait: the drop is given up (SIGINT, SIGTERM).
  void Interrupt() { interrupted_ = true; }
  // The profile files written (after Run).
  const QStringList& Written() const { return written_; }
  // The drop as it was written (after Run): the report is made from it.
  const Metadata& Meta() const { return meta_; }
  const Profile& Data() const { return profile_; }

 private:
  int RunDrop();
  int RunRecover();
  int RunAbort();
  bool Connect();
  // Fails with the reason no answer came.
  void NoAnswer(const QString& what);
  // A continuation and its answer; empty (after Fail) when none came.
  std::optional<std::string> Continue(const std::string& text);
  // A step that must be answered with `expected` (or, with `contains`,
  // an answer containing it). Prints its line; false after Fail.
  bool Step(int number, const QString& title, const std::string& text, const std::string& expected,
            bool contains = false);
  bool HardwareQuery(int number);
  // The time-stamp mode and the recorder's details, for the metadata.
  void AskTimeStampMode();
  void AskRecorderDetails();
  bool WaitForInsertion();
  void TakePosition();
  bool OpenJournal();
  void Journal();
  bool RecordDrop();
  void AbortDrop();
  // Records the failure (the first one counts); always false.
  bool Fail(const QString& why);
  QString Explain(const std::string& answer) const;
  // The folder and the stem (no suffix) of the profile's files, from
  // --output and the launch time, changed so that no file is overwritten.
  bool ChooseStem(const QString& defaultStem);
  // Writes the final files; false (after Fail) when one could not be written.
  bool WriteFiles(bool whole);
  void Progress(const Row& row);

  const Options& o_;
  bool interrupted_ = false;
  xbtclient::SondrelSession client_{interrupted_};
  bool launched_ = false;
  QString failure_;
  Metadata meta_;
  Profile profile_;
  double nextProgress_ = 0;
  QString stem_;  // folder and name without suffix
  CsvJournal journal_;
  std::size_t journalled_ = 0;
  bool journalBroken_ = false;
  QStringList written_;
  QString lastAnswer_;  // the answer of the last step that passed
  int steps_ = 6;
};

}  // namespace xbtdrop
