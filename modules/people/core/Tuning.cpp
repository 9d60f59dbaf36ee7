/*
 * Reads and changes the floats of an AnalysisTuning by dotted name. One table pairs each name with
 * the address of its field, and both public functions walk it: setTuningValue checks the new value
 * and writes it through the matching address, describeTuning prints what the addresses hold.
 * Nothing is kept between calls, as the table is built afresh from the tuning passed in. A field
 * without a row in the table can be neither set by name nor listed.
 */
#include "Tuning.h"

#include <cmath>
#include <cstdio>

namespace corvane::people {
namespace {

// The address of each value in a tuning, by name.
std::vector<std::pair<std::string, float*>> knobsOf(AnalysisTuning& t) {
  // The addresses point into t itself, so they are good only while t lives. Each one is a float*,
  // so a field has to be a float to get a row, even one that counts things, such as
  // planView.minWallPixels. The text is both what callers must spell and what describeTuning
  // prints, so editing it changes the name in use, and the order of the rows is the order of the
  // listing.
  return {
      {"floor.minDepthMm", &t.floor.minDepthMm},
      {"floor.maxDepthMm", &t.floor.maxDepthMm},
      {"floor.maxTiltDeg", &t.floor.maxTiltDeg},
      {"floor.minSensorHeightMm", &t.floor.minSensorHeightMm},
      {"floor.maxSensorHeightMm", &t.floor.maxSensorHeightMm},
      {"floor.bandBaseMm", &t.floor.bandBaseMm},
      {"floor.bandPerDepthSquared", &t.floor.bandPerDepthSquared},
      {"floor.belowBands", &t.floor.belowBands},
      {"floor.belowWeight", &t.floor.belowWeight},
      {"floor.maxSurfaceSlopeDeg", &t.floor.maxSurfaceSlopeDeg},
      {"floor.uprightToleranceDeg", &t.floor.uprightToleranceDeg},
      {"floor.localDrawHalfWidthDeg", &t.floor.localDrawHalfWidthDeg},
      {"floor.localDrawHalfHeightDeg", &t.floor.localDrawHalfHeightDeg},
      {"floor.minFloorViewFraction", &t.floor.minFloorViewFraction},
      {"floor.minMinorSpreadMm", &t.floor.minMinorSpreadMm},
      {"floor.agreeAngleDeg", &t.floor.agreeAngleDeg},
      {"floor.agreeOffsetMm", &t.floor.agreeOffsetMm},
      {"floor.settleS", &t.floor.settleS},
      {"floor.replaceAfterS", &t.floor.replaceAfterS},
      {"floor.keptSearchIntervalS", &t.floor.keptSearchIntervalS},
      {"ceiling.sampleStepPx", &t.ceiling.sampleStepPx},
      {"ceiling.minCeilingMm", &t.ceiling.minCeilingMm},
      {"ceiling.maxCeilingMm", &t.ceiling.maxCeilingMm},
      {"ceiling.binMm", &t.ceiling.binMm},
      {"ceiling.bandMm", &t.ceiling.bandMm},
      {"ceiling.minViewShare", &t.ceiling.minViewShare},
      {"ceiling.minPeakRatio", &t.ceiling.minPeakRatio},
      {"planView.cellMm", &t.planView.cellMm},
      {"planView.ceilingMarginMm", &t.planView.ceilingMarginMm},
      {"planView.minHeightMm", &t.planView.minHeightMm},
      {"planView.maxHeightMm", &t.planView.maxHeightMm},
      {"planView.structureTopMm", &t.planView.structureTopMm},
      {"planView.cutStructureTopMm", &t.planView.cutStructureTopMm},
      {"planView.minDepthMm", &t.planView.minDepthMm},
      {"planView.maxDepthMm", &t.planView.maxDepthMm},
      {"planView.viewEdgePx", &t.planView.viewEdgePx},
      {"planView.maxDepthStepMm", &t.planView.maxDepthStepMm},
      {"planView.minWallPixels", &t.planView.minWallPixels},
      {"planView.mixedStepRatio", &t.planView.mixedStepRatio},
      {"staticCells.learnS", &t.staticCells.learnS},
      {"staticCells.topToleranceMm", &t.staticCells.topToleranceMm},
      {"staticCells.personCoreMm", &t.staticCells.personCoreMm},
      {"finder.minCellAreaMm2", &t.finder.minCellAreaMm2},
      {"finder.minHeadTopMm", &t.finder.minHeadTopMm},
      {"finder.maxHeadTopMm", &t.finder.maxHeadTopMm},
      {"finder.headSeparationMm", &t.finder.headSeparationMm},
      {"finder.headBelowFurnitureMm", &t.finder.headBelowFurnitureMm},
      {"finder.headDropMm", &t.finder.headDropMm},
      {"finder.maxHeadRadiusMm", &t.finder.maxHeadRadiusMm},
      {"finder.maxHeadWidthMm", &t.finder.maxHeadWidthMm},
      {"finder.minCutTopMm", &t.finder.minCutTopMm},
      {"finder.maxCutRadiusMm", &t.finder.maxCutRadiusMm},
      {"finder.bodyRadiusMm", &t.finder.bodyRadiusMm},
      {"finder.minBodyAreaMm2", &t.finder.minBodyAreaMm2},
      {"finder.lowHeadTopMm", &t.finder.lowHeadTopMm},
      {"finder.minLowHeadAreaMm2", &t.finder.minLowHeadAreaMm2},
      {"finder.tallHeadTopMm", &t.finder.tallHeadTopMm},
      {"finder.minTallHeadAreaMm2", &t.finder.minTallHeadAreaMm2},
      {"finder.maxHeadShareOfBody", &t.finder.maxHeadShareOfBody},
      {"finder.maxStillHeadShare", &t.finder.maxStillHeadShare},
      {"finder.behindHeadMm", &t.finder.behindHeadMm},
      {"finder.minHiddenBodyAreaMm2", &t.finder.minHiddenBodyAreaMm2},
      {"tracker.gateMm", &t.tracker.gateMm},
      {"tracker.maxSpeedMmPerS", &t.tracker.maxSpeedMmPerS},
      {"tracker.maxGateGrowthMm", &t.tracker.maxGateGrowthMm},
      {"tracker.velocityTimeConstantS", &t.tracker.velocityTimeConstantS},
      {"tracker.keepHiddenS", &t.tracker.keepHiddenS},
      {"tracker.coastRadiusMm", &t.tracker.coastRadiusMm},
      {"tracker.minCoastAreaMm2", &t.tracker.minCoastAreaMm2},
      {"tracker.minCoastViewShare", &t.tracker.minCoastViewShare},
      {"tracker.minStandingTopMm", &t.tracker.minStandingTopMm},
      {"tracker.maxStandingHeadlessS", &t.tracker.maxStandingHeadlessS},
      {"tracker.maxHeadlessS", &t.tracker.maxHeadlessS},
      {"tracker.minNewcomerDistanceMm", &t.tracker.minNewcomerDistanceMm},
      {"tracker.depthStepMmPerM2", &t.tracker.depthStepMmPerM2},
      {"tracker.depthStepsApart", &t.tracker.depthStepsApart},
      {"tracker.limbReachMm", &t.tracker.limbReachMm},
      {"tracker.limbDropMm", &t.tracker.limbDropMm},
      {"tracker.streakWidthMm", &t.tracker.streakWidthMm},
      {"tracker.minStreakHeadAreaMm2", &t.tracker.minStreakHeadAreaMm2},
      {"tracker.streakLengthMm", &t.tracker.streakLengthMm},
      {"tracker.minNewcomerHeadWidthMm", &t.tracker.minNewcomerHeadWidthMm},
      {"tracker.confirmS", &t.tracker.confirmS},
      {"tracker.minEntryStepMm", &t.tracker.minEntryStepMm},
      {"tracker.newcomerMissS", &t.tracker.newcomerMissS},
      {"tracker.maxFrameGapS", &t.tracker.maxFrameGapS},
      {"labeller.reachMm", &t.labeller.reachMm},
      {"labeller.furnitureToleranceMm", &t.labeller.furnitureToleranceMm},
      {"labeller.minUserAreaMm2", &t.labeller.minUserAreaMm2},
      {"labeller.nearerMm", &t.labeller.nearerMm},
      {"labeller.spreadPerHeight", &t.labeller.spreadPerHeight},
      {"labeller.minUserViewShare", &t.labeller.minUserViewShare},
      {"labeller.maxSmallHeadlessS", &t.labeller.maxSmallHeadlessS},
      {"labeller.minSameNeighbours", &t.labeller.minSameNeighbours},
  };
}

}  // namespace

// Gives back nothing on success and a message on failure. Both failures return before the write,
// so tuning then keeps the value it had.
std::optional<std::string> setTuningValue(AnalysisTuning& tuning, const std::string& name, double value) {
  // The table is a temporary that lives until the loop ends, but its addresses lead into the
  // caller's tuning, so the write below outlasts it.
  for (auto& [knob, address] : knobsOf(tuning)) {
    // The match is exact, case included: "planview.cellMm" matches no row and ends at the
    // unknown-name message.
    if (knob != name) continue;
    // Every value is a size, a time or a speed: none is negative, and a cell needs some size.
    if (!std::isfinite(value) || value < 0.0 || (knob == "planView.cellMm" && (value < 10.0 || value > 500.0))) {
      // NaN is caught by the isfinite test alone, since every comparison with it is false. Zero
      // passes except for planView.cellMm, which takes 10 and 500 themselves and what lies
      // between. Setting that one to 5 gives "tuning value planView.cellMm=5.000000 is out of
      // range", as to_string writes six decimals.
      return "tuning value " + name + "=" + std::to_string(value) + " is out of range";
    }
    *address = static_cast<float>(value);
    return std::nullopt;
  }
  // Reached only when no row matched, which includes an empty name.
  return "no tuning value called \"" + name + "\"";
}

std::vector<std::string> describeTuning(const AnalysisTuning& tuning) {
  // knobsOf needs a tuning it may hand out writable addresses into, so a const one is copied
  // first. The copy has to outlive the loop that reads through those addresses.
  AnalysisTuning copy = tuning;
  std::vector<std::string> lines;
  for (const auto& [knob, address] : knobsOf(copy)) {
    char value[32];
    // %g keeps six significant digits and drops trailing zeros, so 50 prints as "50" and 1234567
    // as "1.23457e+06". The text can therefore be rounded, and setting it back may not restore the
    // exact float. Even the longest such text fits well within 32 characters.
    std::snprintf(value, sizeof value, "%g", double(*address));
    // A cell size of 50 becomes "planView.cellMm=50".
    lines.push_back(knob + "=" + value);
  }
  return lines;
}

}  // namespace corvane::people
