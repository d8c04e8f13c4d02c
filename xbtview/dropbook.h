#pragma once
// The drops the viewer shows: the one coming in and the last ones kept for
// comparison (live drops that ended and saved profiles opened), with what is
// known of each (probe, maximum depth, when it was first seen). Owned by the
// window on the user-interface thread; no I/O.
//
// A live drop's lines are read with the profile library's data-line reader; a line whose
// raw value is at the probe's range limit (no measurement) is kept but not
// plotted. A DATA line whose sample number does not follow on the current
// drop's last one (sample numbers start again at every launch), or any line
// after "System reset", starts a new drop; the current one is kept.
#include <QDateTime>
#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbtprofile/profile.h"

namespace xbtview {

struct Drop {
  QString title;      // the legend's text
  QString probe;      // as the library or the file names it; empty when unknown
  bool soundVelocity = false;  // the values are sound speed (m/s), not temperature
  double maxDepth = 0;         // the depth it was set up for; 0 unknown
  QDateTime firstSeenUtc;      // live: the first line's arrival; file: the launch
  bool ended = false;
  // The rows in sample order (live), or in file order; a row without a
  // measurement (notMeasured) is kept too.
  std::vector<xbtprofile::Row> rows;
};

class DropBook {
 public:
  explicit DropBook(int keep) : keep_(keep < 0 ? 0 : keep) {}

  // What adding lines did.
  struct Added {
    bool started = false;      // a new drop started (the one before, if any, was kept)
    bool reordered = false;    // lines went in before others: draw the drop again
    int rows = 0;              // rows added to the current drop
  };
  // A DATA body (one line, normally), arrived at `now`.
  Added addLive(std::string_view body, const QDateTime& now);
  // The answer to "Request data": the last drop's lines so far. Merged into
  // the current drop by sample number (lines it already has are left), or
  // the current drop when there is none.
  Added addRecovered(std::string_view body, const QDateTime& now);
  // The probe and maximum depth the library says the current drop was set
  // up with; false when nothing changed.
  bool setProbe(const QString& probe);
  bool setMaxDepth(double metres);
  // The recorder was stopped: the current drop has ended.
  void endCurrent();
  // A saved profile, kept beside the live drops (the oldest kept one goes).
  void keepProfile(Drop drop);

  // The drop coming in (or the last one, ended); none before the first line.
  const Drop* current() const { return current_ ? &*current_ : nullptr; }
  // Oldest first.
  const std::deque<Drop>& kept() const { return kept_; }

 private:
  Added add(std::string_view body, const QDateTime& now, bool recovered);
  void startDrop(const QDateTime& now);
  void retitle();

  int keep_;
  std::optional<Drop> current_;
  std::deque<Drop> kept_;
};

}  // namespace xbtview
