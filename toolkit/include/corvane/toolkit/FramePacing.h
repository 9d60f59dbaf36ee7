#pragma once
// Frame pacing of the loop, in whole milliseconds: frame steps start at most once per period of
// 1000 / rate ms, measured from the start of one frame step to the start of the next. A slow frame is
// not made up. Rate 0 switches pacing off; a negative rate never sleeps (elapsed time is never below a
// negative period) and a rate above 1000 has a period of 0 ms, so both run unpaced as well.
#include <cstdint>
#include <optional>

namespace corvane::toolkit {

// 1000 / rate in whole milliseconds; 0 for rate 0.
int framePeriodMs(int rate);

// How long the frame step sleeps before it takes its time stamp and runs update. No sleep before the
// first frame has been drawn, while pacing is off, or without a previous frame step's stamp
// (elapsedMs empty); otherwise period - elapsed when elapsed is not more than the period.
int64_t pacingSleepMs(int rate, uint64_t framesDrawn, std::optional<int64_t> elapsedMs);

}  // namespace corvane::toolkit
