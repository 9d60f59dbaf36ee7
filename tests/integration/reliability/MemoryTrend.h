#pragma once
// The figures the soak judges memory by, from resident-size samples taken over a run: first, last
// and largest sample, the growth from the end of the warm-up to the last sample, and the least-squares
// slope over the samples after the warm-up. The warm-up (caches, GL and OpenNI buffers settling) is
// left out of the growth and the slope.
#include <cstddef>
#include <vector>

namespace corvane::test {

struct RssSample {
  double seconds = 0;  // since the tracker was ready
  long kib = 0;        // VmRSS
};

struct MemoryTrend {
  long firstKib = 0;
  long lastKib = 0;
  long maxKib = 0;
  long warmedKib = 0;         // the first sample at or after the warm-up
  long growthKib = 0;         // lastKib - warmedKib
  double slopeKibPerMin = 0;  // over the samples from the warm-up on; 0 with fewer than two
  std::size_t samplesAfterWarmUp = 0;
};

// samples in time order, at least one.
MemoryTrend memoryTrend(const std::vector<RssSample>& samples, double warmUpSeconds);

}  // namespace corvane::test
