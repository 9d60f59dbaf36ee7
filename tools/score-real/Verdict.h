#pragma once
// Whether a people module did on a real recording what a person counts there (expect.tsv), given
// settleFrames, the frames of the first second, which are left to the module to find what is there:
// - from the first frame at or after settleFrames on, every frame's user count is within the range;
//   in the first second no frame has more users than the range allows (nobody else is ever a user);
// - each person keeps one id: no more distinct ids over the whole run than the range's top, and no
//   id comes or goes after that first judged frame;
// - floor "yes": a floor reported in a frame before settleFrames; "no": never a floor reported;
// - a frame to judge the people count on: a run that ends (or was missed) before settleFrames fails.
// The floor's error against floor.txt is shown, not judged: that plane is an estimate from the same
// depth, with an RMS of up to 22 mm, and not a measurement.
#include <cstdint>
#include <string>
#include <vector>

#include "ExpectationFile.h"
#include "RunTally.h"

namespace corvane::realdepth {

// One line per fault, e.g. "0 users where 5 are expected in 60 of 60 frames from frame 30"; empty
// when the recording passes.
std::vector<std::string> verdictFaults(const RunSummary& run, const Expectation& expected, uint32_t settleFrames);

}  // namespace corvane::realdepth
