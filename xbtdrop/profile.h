#pragma once
// A drop's profile: the DATA lines sondrel relays (or gives back on "Request
// data"), read into rows. Owned by the session on the main thread; the
// writers (csvwriter.*, netcdfwriter.*) read it.
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace xbtdrop {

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

// One line (without its CR LF), or nothing when it is not a data line.
std::optional<Row> ParseDataLine(std::string_view line);

class Profile {
 public:
  explicit Profile(bool soundVelocity) : soundVelocity_(soundVelocity) {}
  // Every data line of a DATA body (one, normally; each ends in CR LF).
  // Gives how many rows it added.
  int Add(std::string_view body);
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

}  // namespace xbtdrop
