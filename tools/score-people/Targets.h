#pragma once
// The people module's targets, and which of them a scored scene misses.
//
// Quality: median in-view mask IoU at least minMedianIoU; no id switch, no spurious lost or new user;
// every entry labelled within maxEntryFrames frames of full entry; everyone in view at the first frame
// labelled within maxStartFrames of it; on a scene where no person is ever
// in view, no user at all; floor reported, with normal and offset errors within their bounds on every
// frame that has one. A target without figures (the IoU of a scene without people, the floor of a
// recording without a true floor) is not missed.
// Cost: the module's mean update time per frame at most maxMeanUpdateMs. Timings depend on the
// machine, so this is kept apart: tests check quality only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "SceneScorer.h"

namespace corvane::scoring {

struct Targets {
  double minMedianIoU = 0.9;
  uint32_t maxEntryFrames = 3;
  // A person in view at the first frame, moving or not, is a user within 1 s: 30 frames of a
  // recording at 30 frames per second.
  uint32_t maxStartFrames = 30;
  double maxFloorNormalErrorDeg = 1.0;
  double maxFloorOffsetErrorMm = 20.0;
  double maxMeanUpdateMs = 3.0;
};

// What playing a recording through OpenNI cost, beside the scores.
struct PlaybackCost {
  uint32_t framesMissed = 0;  // recording frames the player never saw
  std::optional<double> meanUpdateMs;
  std::optional<double> maxUpdateMs;
};

struct SceneResult {
  std::string name;
  SceneScore score;
  PlaybackCost cost;
};

// One line per missed target, e.g. "median IoU 0.812, target at least 0.9"; empty when all are met.
std::vector<std::string> qualityMisses(const SceneScore& score, const Targets& targets = {});
std::vector<std::string> costMisses(const PlaybackCost& cost, const Targets& targets = {});

}  // namespace corvane::scoring
