/*
 * Turns recorder data lines into Rows and holds them in a Profile. Add() splits a body on CR LF,
 * keeps each line that ParseDataLine accepts, skips the rest silently, and marks a row as not
 * measured when its raw value sits at a range limit. Flag and MeasuredLevels read those marks for
 * the files and the reports.
 */
#include "xbtprofile/profile.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace xbtprofile {

bool AtRangeLimit(bool soundVelocity, double raw) {
  // The limits the library holds raw values to: resistance in ohm for the
  // thermistor probes, the raw count for the sound-velocity probes.
  const double low = soundVelocity ? 204.0 : 3100.0, high = soundVelocity ? 241.0 : 18500.0;
  // Equal within 1e-6 only: a resistance of 3100.0 is a limit, 3100.1 is a measurement.
  return std::fabs(raw - low) < 1e-6 || std::fabs(raw - high) < 1e-6;
}

std::optional<Row> ParseDataLine(std::string_view line) {
  // Rejects overlong lines before any conversion is done.
  if (line.size() > kMaxDataLine) return std::nullopt;
  // Latin-1 maps every byte, and runs of spaces count as one separator; tabs do not separate.
  const QStringList f = QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (f.size() != 5) return std::nullopt;
  Row r;
  bool ok[4] = {false, false, false, false};
  r.sample = f[0].toInt(&ok[0]);
  r.depth = f[1].toDouble(&ok[1]);
  r.value = f[2].toDouble(&ok[2]);
  r.raw = f[3].toDouble(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3])) return std::nullopt;
  // The sample number is limited to seven digits, and every number must be finite.
  if (r.sample < 0 || r.sample > 9999999 || !std::isfinite(r.depth) || !std::isfinite(r.value) || !std::isfinite(r.raw))
    return std::nullopt;
  // Keeps the texts as sent, so the files repeat the recorder library's own digits.
  r.depthText = f[1];
  r.valueText = f[2];
  r.rawText = f[3];
  r.timeText = f[4];
  return r;
}

int Profile::Add(std::string_view body) {
  int added = 0;
  while (!body.empty()) {
    // A last piece without CR LF is still parsed before the loop ends; a bare LF does not split
    // lines.
    const std::size_t end = body.find("\r\n");
    const std::string_view line = body.substr(0, end);
    if (auto row = ParseDataLine(line)) {
      row->notMeasured = AtRangeLimit(soundVelocity_, row->raw);
      rows_.push_back(*row);
      ++added;
    }
    if (end == std::string_view::npos) break;
    body.remove_prefix(end + 2);
  }
  return added;
}

int Profile::NotMeasured() const {
  return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.notMeasured; }));
}

double Profile::MaxDepth() const {
  double d = 0;
  for (const Row& r : rows_) d = std::max(d, r.depth);
  return d;
}

// i must be a valid row index; it is not checked.
QString Profile::Flag(std::size_t i) const {
  QStringList flags;
  if (rows_[i].notMeasured) flags << QStringLiteral("not_measured");
  if (!timeLimit_.isEmpty() && i + 1 == rows_.size()) flags << QStringLiteral("ended_by_time_limit");
  return flags.join(QLatin1Char(';'));
}

std::vector<Level> MeasuredLevels(const Profile& profile) {
  const auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) < 1e6; };
  std::vector<Level> levels;
  for (const Row& r : profile.Rows())
    if (!r.notMeasured && sane(r.depth) && sane(r.value)) levels.push_back({r.depth, r.value});
  return levels;
}

}  // namespace xbtprofile
