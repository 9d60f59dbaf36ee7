/*
 * Each update rebuilds a histogram of sampled heights, slides a window over it to find the fullest
 * band, and replaces the kept height only when that band passes every test. An early return
 * therefore leaves the previous ceiling standing. The bins are scratch space; only lowestMm_
 * carries a result between frames.
 */
#include "CeilingFinder.h"

#include <algorithm>
#include <cmath>

namespace corvane::people {

void CeilingFinder::update(const uint16_t* depthMm, const Plane& floor) {
  const size_t binCount = static_cast<size_t>(std::ceil((tuning_.maxCeilingMm - tuning_.minCeilingMm) / tuning_.binMm));
  bins_.assign(binCount, 0);
  const int step = std::max(1, static_cast<int>(tuning_.sampleStepPx));
  const int width = projection_.width();
  const FloorFrame frame = floorFrameOf(floor);
  uint32_t withReading = 0;
  for (int v = step / 2; v < projection_.height(); v += step) {
    for (int u = step / 2; u < width; u += step) {
      const uint16_t z = depthMm[static_cast<size_t>(v) * static_cast<size_t>(width) + static_cast<size_t>(u)];
      if (z == 0) continue;
      ++withReading;
      const float heightMm = frame.heightMm(projection_.toWorld(u, v, float(z)));
      if (heightMm < tuning_.minCeilingMm || heightMm >= tuning_.maxCeilingMm) continue;
      ++bins_[static_cast<size_t>((heightMm - tuning_.minCeilingMm) / tuning_.binMm)];
    }
  }
  const size_t band = std::max<size_t>(1, static_cast<size_t>(tuning_.bandMm / tuning_.binMm));
  if (binCount < band) return;
  uint32_t inBand = 0;
  for (size_t b = 0; b < band; ++b) inBand += bins_[b];
  uint32_t best = inBand;
  size_t bestFirst = 0;
  for (size_t first = 1; first + band <= binCount; ++first) {
    // The unsigned difference may wrap, but adding it still gives the right count.
    inBand += bins_[first + band - 1] - bins_[first - 1];
    if (inBand > best) {
      best = inBand;
      bestFirst = first;
    }
  }
  // Without readings the share test is 0 < 0 and would pass; the zero check also guarantees the
  // bin-skipping loop below a filled bin to stop at.
  if (best == 0 || float(best) < tuning_.minViewShare * float(withReading)) return;
  // A wall gives as many readings at every height; a ceiling many more in its band than below it.
  if (bestFirst < band) return;
  uint32_t below = 0;
  for (size_t b = bestFirst - band; b < bestFirst; ++b) below += bins_[b];
  if (float(best) < tuning_.minPeakRatio * float(below)) return;
  // The lowest reading of the band: skip its empty lowest bins.
  while (bins_[bestFirst] == 0) ++bestFirst;
  // The bin's lower edge: with the defaults, bin 8 gives 2200 + 8 * 25 = 2400 mm.
  lowestMm_ = tuning_.minCeilingMm + float(bestFirst) * tuning_.binMm;
}

}  // namespace corvane::people
