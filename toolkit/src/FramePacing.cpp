/*
 * Works out how long to wait after a drawn frame: at rate 60 the period is 16 ms, so 5 elapsed
 * leave 11.
 */
#include "corvane/toolkit/FramePacing.h"

namespace corvane::toolkit {

int framePeriodMs(int rate) { return rate == 0 ? 0 : 1000 / rate; }

int64_t pacingSleepMs(int rate, uint64_t framesDrawn, std::optional<int64_t> elapsedMs) {
  if (rate == 0 || framesDrawn == 0 || !elapsedMs) return 0;
  const int64_t periodMs = framePeriodMs(rate);
  if (*elapsedMs > periodMs) return 0;
  return periodMs - *elapsedMs;
}

}  // namespace corvane::toolkit
