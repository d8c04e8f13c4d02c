#include "xbtreport/significant.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace xbtreport {

std::vector<std::size_t> significantIndexes(const std::vector<Sample>& p, double tolerance) {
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

std::vector<Sample> significantLevels(const std::vector<Sample>& grid, double tolerance,
                                      const std::function<bool(const std::vector<Sample>&)>& fits, double* used,
                                      double maxTolerance) {
  for (double tol = tolerance;; tol += 0.05) {
    std::vector<Sample> levels;
    for (std::size_t i : significantIndexes(grid, tol)) levels.push_back(grid[i]);
    if (fits(levels) || tol > maxTolerance) {
      *used = tol;
      return levels;
    }
  }
}

double largestInterpolationError(const std::vector<Sample>& profile, const std::vector<Sample>& chosen) {
  if (chosen.empty()) return std::numeric_limits<double>::infinity();
  double worst = 0;
  std::size_t k = 0;
  for (const Sample& s : profile) {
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

std::vector<Sample> onReportGrid(const std::vector<Sample>& points, double step) {
  std::vector<Sample> out;
  for (const Sample& s : points) {
    const double z = std::round(s.depth);
    if (z < 0 || (!out.empty() && z <= out.back().depth)) continue;
    out.push_back({z, std::round(s.temperature / step) * step});
  }
  return out;
}

}  // namespace xbtreport
