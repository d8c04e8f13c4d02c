#pragma once
// The significant depths of a temperature profile: the fewest of its
// points such that straight lines between them reproduce every point within
// a tolerance, the shallowest and the deepest point always among them.
//
// The rule follows the WMO Manual on Codes (WMO-No. 306), FM 63 BATHY,
// regulation 63.3.2 (significant depths sufficient to reproduce the
// profile's features, the top and bottom of isothermal layers; in the upper
// 500 m never more than 20), and the data centres' practice for XBT
// profiles sent in real time: "inflection points", the minimum number of
// points that reproduce the trace within a tolerance (commonly 0.2 deg C).
//
// Pure code; any thread. The search is exact (a shortest path over the
// segments that keep every point between their ends within the tolerance),
// O(n^2) in time for n points, O(n) in memory.
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "xbtprofile/export.h"
#include "xbtprofile/profile.h"

namespace xbtprofile {

// The indexes (ascending) of the fewest points of `points` (depths strictly
// increasing) such that linear interpolation between consecutive chosen
// points differs from every point by at most `tolerance`. The first and the
// last point are always chosen. Empty for an empty input.
XBTPROFILE_API std::vector<std::size_t> significantIndexes(const std::vector<Level>& points, double tolerance);

// The points of `grid` at its significant indexes within `tolerance`; while
// `fits` refuses them, the tolerance grows by 0.05 deg C and they are chosen
// again, until it passes `maxTolerance` (the last choice is then kept).
// `used` gets the tolerance of the choice returned. Fewer levels fit
// sooner, so the smallest fitting step is found by bisection: O(n^2 log k)
// for k steps.
XBTPROFILE_API std::vector<Level> significantLevels(const std::vector<Level>& grid, double tolerance,
                                      const std::function<bool(const std::vector<Level>&)>& fits, double* used,
                                      double maxTolerance = std::numeric_limits<double>::infinity());

// The largest difference between any point of `profile` within the chosen
// points' depth range and the linear interpolation of `chosen` at its depth.
XBTPROFILE_API double largestInterpolationError(const std::vector<Level>& profile, const std::vector<Level>& chosen);

// The points reduced to one per whole metre (the first whose rounded depth
// is new and deeper than the last kept), depth rounded to whole metres and
// the temperature to `step` (0.1 for BATHY): the grid both reports are
// written on.
XBTPROFILE_API std::vector<Level> onReportGrid(const std::vector<Level>& points, double step);

}  // namespace xbtprofile
