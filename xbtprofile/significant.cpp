#include "xbtprofile/significant.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xbtprofile {

std::vector<std::size_t> significantIndexes(const std::vector<Level>& p, double tolerance) {
  const std::size_t n = p.size();
  if (n == 0) return {};
  if (n == 1) return {0};
  // A little slack so points exactly on the tolerance (values on a 0.1 grid)
  // count as within it.
  const double tol = tolerance + 1e-9;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> hops(n, kNone), from(n, kNone);
  hops[0] = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (hops[i] == kNone) continue;
    // The slopes from point i that keep every point between i and j within
    // the tolerance form an interval; it narrows as j moves on.
    double low = -std::numeric_limits<double>::infinity(), high = std::numeric_limits<double>::infinity();
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dz = p[j].depth - p[i].depth;
      if (dz <= 0) break;  // depths must increase
      const double slope = (p[j].temperature - p[i].temperature) / dz;
      if (slope >= low - 1e-12 && slope <= high + 1e-12 && hops[i] + 1 < hops[j]) {
        hops[j] = hops[i] + 1;
        from[j] = i;
      }
      // Point j now lies between i and any later end.
      low = std::max(low, (p[j].temperature - tol - p[i].temperature) / dz);
      high = std::min(high, (p[j].temperature + tol - p[i].temperature) / dz);
      if (low > high) break;
    }
  }
  if (hops[n - 1] == kNone) {
    // Depths not increasing somewhere: keep every point.
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    return all;
  }
  std::vector<std::size_t> chosen;
  for (std::size_t k = n - 1; k != kNone; k = from[k]) chosen.push_back(k);
  std::reverse(chosen.begin(), chosen.end());
  return chosen;
}

std::vector<Level> significantLevels(const std::vector<Level>& grid, double tolerance,
                                      const std::function<bool(const std::vector<Level>&)>& fits, double* used,
                                      double maxTolerance) {
  // The tolerances tried are tolerance + 0.05 k. A larger tolerance never
  // needs more levels in all (and in practice no more in any depth range),
  // so the smallest k that fits is found by doubling k and then halving the
  // interval: a handful of choices, each O(n^2),
  // rather than one per step (a noisy layer over a deep profile took
  // hundreds).
  constexpr double kStep = 0.05;
  constexpr long kMostSteps = 1L << 24;
  long last = kMostSteps;  // past maxTolerance: the choice kept even when it does not fit
  if (std::isfinite(maxTolerance))
    last = tolerance > maxTolerance ? 0 : std::min(kMostSteps, static_cast<long>((maxTolerance - tolerance) / kStep) + 1);
  const auto choose = [&](long k, std::vector<Level>* levels) {
    levels->clear();
    for (std::size_t i : significantIndexes(grid, tolerance + kStep * static_cast<double>(k))) levels->push_back(grid[i]);
    return fits(*levels);
  };
  std::vector<Level> levels;
  long lo = -1, hi = 0;
  bool fit = false;
  for (;;) {
    fit = choose(hi, &levels);
    if (fit || hi >= last) break;
    lo = hi;
    hi = std::min(last, hi == 0 ? 1 : hi * 2);
  }
  if (fit) {
    std::vector<Level> candidate;
    while (hi - lo > 1) {
      const long mid = lo + (hi - lo) / 2;
      if (choose(mid, &candidate)) {
        hi = mid;
        levels = candidate;
      } else {
        lo = mid;
      }
    }
  }
  *used = tolerance + kStep * static_cast<double>(hi);
  return levels;
}

double largestInterpolationError(const std::vector<Level>& profile, const std::vector<Level>& chosen) {
  if (chosen.empty()) return std::numeric_limits<double>::infinity();
  double worst = 0;
  std::size_t k = 0;
  for (const Level& s : profile) {
    if (s.depth < chosen.front().depth || s.depth > chosen.back().depth) continue;
    while (k + 1 < chosen.size() && chosen[k + 1].depth < s.depth) ++k;
    double value = chosen[k].temperature;
    if (k + 1 < chosen.size() && chosen[k + 1].depth > chosen[k].depth) {
      const double f = (s.depth - chosen[k].depth) / (chosen[k + 1].depth - chosen[k].depth);
      value = chosen[k].temperature + std::clamp(f, 0.0, 1.0) * (chosen[k + 1].temperature - chosen[k].temperature);
    }
    worst = std::max(worst, std::fabs(value - s.temperature));
  }
  return worst;
}

std::vector<Level> onReportGrid(const std::vector<Level>& points, double step) {
  std::vector<Level> out;
  for (const Level& s : points) {
    const double z = std::round(s.depth);
    if (z < 0 || (!out.empty() && z <= out.back().depth)) continue;
    out.push_back({z, std::round(s.temperature / step) * step});
  }
  return out;
}

}  // namespace xbtprofile
