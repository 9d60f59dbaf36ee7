#pragma once
// Every tuning value of the people analysis, one struct per stage, and their names for trying a
// value at run time ("tracker.keepHiddenS", ...) without a rebuild.
#include <optional>
#include <string>
#include <vector>

#include "CeilingFinder.h"
#include "ColumnLabeller.h"
#include "FloorFinder.h"
#include "FloorTracker.h"
#include "PersonFinder.h"
#include "PlanViewBuilder.h"
#include "StaticCells.h"

namespace corvane::people {

struct AnalysisTuning {
  FloorTuning floor;
  CeilingTuning ceiling;
  PlanViewTuning planView;
  StaticCellsTuning staticCells;
  PersonFinderTuning finder;
  TrackerTuning tracker;
  LabellerTuning labeller;
};

// Sets the value called name; the failure names the unknown name or the value out of range.
std::optional<std::string> setTuningValue(AnalysisTuning& tuning, const std::string& name, double value);

// Every name setTuningValue knows, with its value in tuning, as "name=value".
std::vector<std::string> describeTuning(const AnalysisTuning& tuning);

}  // namespace corvane::people
