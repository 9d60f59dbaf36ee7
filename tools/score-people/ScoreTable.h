#pragma once
// The scoring table: a header, one row per scene as soon as it is scored, a legend, and the verdict.
// Plain text in fixed-width columns; "-" where a figure does not exist (the IoU of a scene without
// people, the floor errors of a run without a floor).
#include <string>
#include <vector>

#include "Targets.h"

namespace corvane::scoring {

class ScoreTable {
 public:
  // nameWidth: the longest scene name to come, so that rows line up while they stream.
  explicit ScoreTable(size_t nameWidth);

  std::string header() const;
  std::string row(const SceneResult& result) const;
  static std::string legend(const ScoringRules& rules = {});

 private:
  size_t nameWidth_;
};

// Lines naming each missed target by scene, then the verdict line, e.g.
// "verdict: 2 targets missed in 1 of 5 scenes". Cost targets count only when checkCost is set.
std::string verdict(const std::vector<SceneResult>& results, const Targets& targets, bool checkCost);

// Whether every target is met (the same rule as verdict).
bool allTargetsMet(const std::vector<SceneResult>& results, const Targets& targets, bool checkCost);

}  // namespace corvane::scoring
