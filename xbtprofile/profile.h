#pragma once
// A drop's profile: the DATA lines sondrel relays (or gives back on "Request
// data"), or a saved file read back, as rows. The one reader of DATA lines
// and the one profile model of the suite's profile tools: xbtdrop's session
// fills it on its main thread, xbtview's drop book and nembi's drop display
// read lines with it on the user-interface thread, the writers
// (csvwriter.*, netcdfwriter.*), the reader (profilefile.*) and the report
// codecs (bathy.*, argosform.*) take it. Plain values; no I/O.
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "xbtprofile/export.h"

namespace xbtprofile {

// One data line: "%4d%10.2f%10.3f%10.1f  <time>" (XSV probes: the value
// with two decimals, the raw count with three), each field separated by
// blanks. The texts are kept as sent, so the file holds what the recorder
// interface library computed. The file's last column, `flag`, is
// "not_measured" for a row whose raw value is a range limit and
// "ended_by_time_limit" on the last row of a drop the library ended at its
// time limit (both joined by ";" when both hold).
struct Row {
  int sample = 0;    // the library's number; the sample was taken sample / 10 s after launch
  double depth = 0;
  double value = 0;
  double raw = 0;
  QString depthText, valueText, rawText, timeText;
  // The raw value sits at the limit of the probe's range (3100 or 18500
  // ohm, a count of 204 or 241): the recorder sent no measurement, or one
  // out of range, and the library put the limit in its place.
  bool notMeasured = false;
};

// The longest data line read; a longer one is no data line.
inline constexpr std::size_t kMaxDataLine = 200;

// One line (without its CR LF), or nothing when it is not a data line: five
// blank-separated fields, a sample number from 0 to 9999999, finite numbers
// for depth, value and raw value, a time text.
XBTPROFILE_API std::optional<Row> ParseDataLine(std::string_view line);
// True when the raw value is at the limit of the probe kind's range.
XBTPROFILE_API bool AtRangeLimit(bool soundVelocity, double raw);

class XBTPROFILE_API Profile {
 public:
  explicit Profile(bool soundVelocity = false) : soundVelocity_(soundVelocity) {}
  // Every data line of a DATA body (one, normally; each ends in CR LF).
  // Gives how many rows it added.
  int Add(std::string_view body);
  // A row as it is (a file read back, a test's profile).
  void Append(const Row& row) { rows_.push_back(row); }
  const std::vector<Row>& Rows() const { return rows_; }
  int NotMeasured() const;
  // Marks the profile as cut short by the library's time limit (the
  // library's report); the last row's flag says so in the file.
  void SetEndedByTimeLimit(const QString& report) { timeLimit_ = report; }
  const QString& EndedByTimeLimit() const { return timeLimit_; }
  bool SoundVelocity() const { return soundVelocity_; }
  double MaxDepth() const;
  // The flag of row i as the files write it: "not_measured",
  // "ended_by_time_limit" (last row of a drop ended at the time limit), both
  // joined by ";", or empty for a measurement.
  QString Flag(std::size_t i) const;

 private:
  bool soundVelocity_;
  std::vector<Row> rows_;
  QString timeLimit_;
};

// A point of a report: a depth (m) and a temperature (deg C; a sound-speed
// profile's m/s).
struct Level {
  double depth = 0;
  double temperature = 0;
};

// The measured rows as points, in row order: rows not measured and values
// that are not finite numbers of a sane size are left out.
XBTPROFILE_API std::vector<Level> MeasuredLevels(const Profile& profile);

}  // namespace xbtprofile
