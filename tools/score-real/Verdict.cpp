/*
 * Checks a finished run against the expected people range and floor, and returns the broken rules
 * as sentences. One pass over the frames splits them at settleFrames and gathers counts and first
 * offenders; the id and floor checks then read the totals that RunTally kept. Each rule adds at
 * most one line, so a recording can show several faults at once.
 */
#include "Verdict.h"

#include <algorithm>

namespace corvane::realdepth {
namespace {

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Events after the frame given.
size_t countAfter(const std::vector<UserEvent>& events, uint32_t frame) {
  return static_cast<size_t>(std::count_if(events.begin(), events.end(), [&](const UserEvent& e) { return e.frame > frame; }));
}

// Relies on the events being in frame order: the first match is then the earliest.
std::optional<uint32_t> firstAfter(const std::vector<UserEvent>& events, uint32_t frame) {
  for (const UserEvent& e : events) {
    if (e.frame > frame) return e.frame;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> verdictFaults(const RunSummary& run, const Expectation& want, uint32_t settleFrames) {
  std::vector<std::string> faults;
  const std::string range = peopleText(want);

  const FrameRecord* firstJudged = nullptr;
  size_t judged = 0;
  size_t outOfRange = 0;
  const FrameRecord* firstOutOfRange = nullptr;
  size_t earlyTooMany = 0;
  const FrameRecord* firstEarlyTooMany = nullptr;
  for (const FrameRecord& f : run.frames) {
    // With settleFrames 30 and a range of 2 to 2, 3 users at frame 12 are a fault and 0 are not,
    // while 1 user at frame 30 is.
    if (f.index < settleFrames) {
      if (f.users > want.maxPeople) {
        ++earlyTooMany;
        if (!firstEarlyTooMany) firstEarlyTooMany = &f;
      }
      continue;
    }
    // If the frame at settleFrames was missed, the next one seen takes its place and becomes the
    // baseline for the id changes below.
    if (!firstJudged) firstJudged = &f;
    ++judged;
    if (f.users < want.minPeople || f.users > want.maxPeople) {
      ++outOfRange;
      if (!firstOutOfRange) firstOutOfRange = &f;
    }
  }
  if (!firstJudged) {
    faults.push_back("no frame from frame " + std::to_string(settleFrames) +
                     " on was seen, so the people count cannot be judged");
  }
  if (outOfRange > 0) {
    faults.push_back("user count outside " + range + " in " + std::to_string(outOfRange) + " of " +
                     plural(judged, "frame", "frames") + " from frame " + std::to_string(settleFrames) + " on (first: " +
                     plural(firstOutOfRange->users, "user", "users") + " at frame " +
                     std::to_string(firstOutOfRange->index) + ")");
  }
  if (earlyTooMany > 0) {
    faults.push_back("more users than " + std::to_string(want.maxPeople) + " in " +
                     plural(earlyTooMany, "frame", "frames") + " of the first second (first: " +
                     plural(firstEarlyTooMany->users, "user", "users") + " at frame " +
                     std::to_string(firstEarlyTooMany->index) + ")");
  }
  if (run.ids.size() > want.maxPeople) {
    faults.push_back(plural(run.ids.size(), "distinct id", "distinct ids") + " for at most " +
                     plural(want.maxPeople, "person", "people"));
  }
  if (firstJudged) {
    // Changes at the first judged frame itself are differences from the settling frames and are
    // allowed: with frame 30 as the baseline, a birth at 30 passes and one at 31 counts.
    const size_t births = countAfter(run.births, firstJudged->index);
    const size_t losses = countAfter(run.losses, firstJudged->index);
    if (births + losses > 0) {
      // UINT32_MAX stands in for a side without events, so min picks the other; the sum above
      // ensures that there is one. No births and a loss at frame 45 give 45.
      const uint32_t first = std::min(firstAfter(run.births, firstJudged->index).value_or(UINT32_MAX),
                                      firstAfter(run.losses, firstJudged->index).value_or(UINT32_MAX));
      faults.push_back("ids changed after frame " + std::to_string(firstJudged->index) + ": " +
                       plural(births, "birth", "births") + " and " + plural(losses, "loss", "losses") +
                       " (first at frame " + std::to_string(first) + ")");
    }
  }
  if (want.floorInView) {
    if (!run.firstFloorFrame) {
      faults.push_back("no floor found in " + plural(run.frames.size(), "frame", "frames"));
    } else if (*run.firstFloorFrame >= settleFrames) {
      faults.push_back("floor first found at frame " + std::to_string(*run.firstFloorFrame) + ", not before frame " +
                       std::to_string(settleFrames));
    }
  } else if (run.firstFloorFrame) {
    faults.push_back("a floor reported in " + plural(run.framesWithFloor, "frame", "frames") + " (first: frame " +
                     std::to_string(*run.firstFloorFrame) + ") where none is in view");
  }
  return faults;
}

}  // namespace corvane::realdepth
