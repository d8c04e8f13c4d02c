#include "xbtview/dropbook.h"

#include <algorithm>

#include "xbtprofile/probes.h"

namespace xbtview {

namespace {

// The rows of a body, each flagged when its raw value is at a range limit.
// The thermistor probes' limits (ohm) and the sound-velocity probes' (a
// count) are far apart, so a row at either kind's limit is flagged, before
// the drop's probe is known.
std::vector<xbtprofile::Row> readRows(std::string_view body) {
  xbtprofile::Profile thermistor(false), soundVelocity(true);
  thermistor.Add(body);
  soundVelocity.Add(body);
  std::vector<xbtprofile::Row> rows = thermistor.Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].notMeasured |= soundVelocity.Rows()[i].notMeasured;
  return rows;
}

}  // namespace

DropBook::Added DropBook::addLive(std::string_view body, const QDateTime& now) { return add(body, now, false); }

DropBook::Added DropBook::addRecovered(std::string_view body, const QDateTime& now) { return add(body, now, true); }

DropBook::Added DropBook::add(std::string_view body, const QDateTime& now, bool recovered) {
  Added added;
  for (const xbtprofile::Row& row : readRows(body)) {
    const bool follows = !current_ || current_->rows.empty() || row.sample > current_->rows.back().sample;
    if (!current_ || (!recovered && (current_->ended || !follows))) {
      added.started = true;
      startDrop(now);
    }
    std::vector<xbtprofile::Row>& rows = current_->rows;
    if (follows) {
      rows.push_back(row);
    } else {
      // A recovered line before the newest: in its place, unless it is there.
      const auto at = std::lower_bound(rows.begin(), rows.end(), row.sample,
                                       [](const xbtprofile::Row& r, int sample) { return r.sample < sample; });
      if (at != rows.end() && at->sample == row.sample) continue;
      rows.insert(at, row);
      added.reordered = true;
    }
    ++added.rows;
  }
  return added;
}

void DropBook::startDrop(const QDateTime& now) {
  if (current_) {
    current_->ended = true;
    if (!current_->rows.empty()) kept_.push_back(std::move(*current_));
  }
  while (static_cast<int>(kept_.size()) > keep_) kept_.pop_front();
  current_.emplace();
  current_->firstSeenUtc = now.toUTC();
  retitle();
}

bool DropBook::setProbe(const QString& probe) {
  if (!current_ || current_->probe == probe) return false;
  current_->probe = probe;
  current_->soundVelocity = xbtprofile::IsSoundVelocityProbe(probe);
  retitle();
  return true;
}

bool DropBook::setMaxDepth(double metres) {
  if (!current_ || current_->maxDepth == metres) return false;
  current_->maxDepth = metres;
  return true;
}

void DropBook::endCurrent() {
  if (current_) current_->ended = true;
}

void DropBook::keepProfile(Drop drop) {
  drop.ended = true;
  kept_.push_back(std::move(drop));
  while (static_cast<int>(kept_.size()) > keep_) kept_.pop_front();
}

void DropBook::retitle() {
  const QString probe = current_->probe.isEmpty() ? QStringLiteral("drop") : current_->probe;
  current_->title = QStringLiteral("%1 at %2 UTC").arg(probe, current_->firstSeenUtc.toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace xbtview
