/*
 * Holds one scene's measured figures against their bounds and writes a line of text for each miss,
 * with the figure beside the target. Quality and cost are judged by separate functions that share
 * no state and build a fresh list per call, so a caller can leave cost out. An empty list means
 * nothing was missed. Most figures may be absent, and an absent one is passed over; the exception
 * is a floor that exists in truth but was not reported, which is a miss in itself.
 */
#include "Targets.h"

#include <cstdio>

namespace corvane::scoring {
namespace {

// The pattern must take exactly two doubles, figure first and target second. Text beyond 159
// characters is cut off.
std::string format(const char* pattern, double a, double b) {
  char line[160];
  std::snprintf(line, sizeof line, pattern, a, b);
  return line;
}

std::string count(uint64_t n, const char* what) {
  return std::to_string(n) + " " + what + ", target none";
}

}  // namespace

std::vector<std::string> qualityMisses(const SceneScore& s, const Targets& t) {
  std::vector<std::string> misses;
  // Written as !(figure within bound) so that a NaN figure is a miss too.
  if (s.medianIoU && !(*s.medianIoU >= t.minMedianIoU)) {
    // The figure gets one more decimal than the target, yet rounding can still hide a narrow miss:
    // 0.8996 fails a bound of 0.9 and prints as 0.900.
    misses.push_back(format("median IoU %.3f, target at least %.2f", *s.medianIoU, t.minMedianIoU));
  }
  if (s.idSwitches > 0) misses.push_back(count(s.idSwitches, "id switches"));
  if (s.spuriousLostUsers > 0) misses.push_back(count(s.spuriousLostUsers, "spurious lost users"));
  if (s.spuriousNewUsers > 0) misses.push_back(count(s.spuriousNewUsers, "spurious new users"));
  // The bound itself passes: with a limit of 3, an entry after 3 frames is fine and one after 4 is
  // a miss.
  if (s.worstEntryFrames && *s.worstEntryFrames > t.maxEntryFrames) {
    misses.push_back(std::string(s.entriesNeverLabelled > 0 ? "a person fully in view went unlabelled for "
                                                            : "a person fully in view was labelled after ") +
                     std::to_string(*s.worstEntryFrames) + " frames, target at most " +
                     std::to_string(t.maxEntryFrames));
  }
  if (s.worstStartFrames && *s.worstStartFrames > t.maxStartFrames) {
    misses.push_back(std::string(s.startsNeverLabelled > 0 ? "a person in view at the first frame went unlabelled for "
                                                           : "a person in view at the first frame was labelled after ") +
                     std::to_string(*s.worstStartFrames) + " frames, target at most " +
                     std::to_string(t.maxStartFrames));
  }
  // Applies only when nobody was in view in the whole scene; false user-frames on a scene with
  // people add no line here.
  if (s.inViewPersonFrames == 0 && s.falseUserFrames > 0) {
    misses.push_back(count(s.falseUserFrames, "user-frames on a scene without people"));
  }
  if (s.hasTrueFloor) {
    if (!s.firstFloorFrame) {
      misses.push_back("no floor reported in any frame");
    } else {
      // Both error figures are read without a check, so the score must carry them whenever it has
      // a true floor and a first floor frame.
      if (!(*s.worstFloorNormalErrorDeg <= t.maxFloorNormalErrorDeg)) {
        misses.push_back(format("floor normal off by %.2f degrees, target at most %.1f", *s.worstFloorNormalErrorDeg,
                                t.maxFloorNormalErrorDeg));
      }
      if (!(*s.worstFloorOffsetErrorMm <= t.maxFloorOffsetErrorMm)) {
        misses.push_back(format("floor offset off by %.1f mm, target at most %.0f", *s.worstFloorOffsetErrorMm,
                                t.maxFloorOffsetErrorMm));
      }
    }
  }
  return misses;
}

std::vector<std::string> costMisses(const PlaybackCost& c, const Targets& t) {
  std::vector<std::string> misses;
  if (c.meanUpdateMs && !(*c.meanUpdateMs <= t.maxMeanUpdateMs)) {
    misses.push_back(format("module update %.2f ms per frame, target at most %.1f", *c.meanUpdateMs, t.maxMeanUpdateMs));
  }
  return misses;
}

}  // namespace corvane::scoring
