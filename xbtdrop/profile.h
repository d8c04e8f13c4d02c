#pragma once
// A drop's profile: the DATA lines sondrel relays, read into rows and
// written as CSV.
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

namespace xbtdrop {

// One data line: "%4d%10.2f%10.3f%10.1f  <time>" (XSV probes: the value
// with two decimals, the raw count with three), each field separated by
// blanks. The texts are kept as sent, so the file holds what the recorder
// interface library computed.
struct Row {
  int sample = 0;
  double depth = 0;
  double value = 0;
  QString depthText, valueText, rawText, timeText;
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
  bool SoundVelocity() const { return soundVelocity_; }
  double MaxDepth() const;
  // Writes the CSV file; false with the reason.
  bool Write(const QString& path, QString* error) const;
  QString Header() const;

 private:
  bool soundVelocity_;
  std::vector<Row> rows_;
};

}  // namespace xbtdrop
