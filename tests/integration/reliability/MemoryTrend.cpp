/*
 * Reduces resident-size samples to summary figures: one pass over the whole run finds the maximum,
 * a second from the end of the warm-up fits the line. First, last and warmed values are taken by
 * position.
 */
#include "MemoryTrend.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::test {

MemoryTrend memoryTrend(const std::vector<RssSample>& samples, double warmUpSeconds) {
  if (samples.empty()) throw std::invalid_argument("memoryTrend needs at least one sample");
  MemoryTrend t;
  t.firstKib = samples.front().kib;
  t.lastKib = samples.back().kib;
  for (const RssSample& s : samples) t.maxKib = std::max(t.maxKib, s.kib);

  auto warm = std::find_if(samples.begin(), samples.end(), [&](const RssSample& s) { return s.seconds >= warmUpSeconds; });
  // A run shorter than the warm-up is judged from its last sample, giving growth 0 and one sample.
  if (warm == samples.end()) warm = samples.end() - 1;
  t.warmedKib = warm->kib;
  t.growthKib = t.lastKib - t.warmedKib;
  t.samplesAfterWarmUp = static_cast<std::size_t>(samples.end() - warm);

  // Least squares of kib over minutes.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (auto s = warm; s != samples.end(); ++s) {
    const double x = s->seconds / 60.0;
    const double y = static_cast<double>(s->kib);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double spread = n * sxx - sx * sx;
  // Samples all at one time have no spread, and the division would be by zero.
  t.slopeKibPerMin = n >= 2 && spread > 0 ? (n * sxy - sx * sy) / spread : 0.0;
  return t;
}

}  // namespace corvane::test
