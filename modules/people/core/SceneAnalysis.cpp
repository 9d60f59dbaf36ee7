/*
 * Turns one depth frame into a map of user ids by handing the regions and their runs from step to
 * step. The steps rewrite both in place, so each relies on the ones before it. The last frame's
 * users, labels and prediction feed the current frame, and the labels and prediction are replaced
 * only after their last use.
 */
#include "SceneAnalysis.h"

#include <algorithm>

#include "PersonShape.h"

namespace corvane::people {

// segmenter_ and splitter_ keep references to projection_, and later buffers take their size from
// foreground_, so the declaration order of the members matters.
SceneAnalysis::SceneAnalysis(const CameraModel& camera)
    : projection_(camera),
      floorFinder_(projection_),
      background_(camera.width, camera.height),
      segmenter_(projection_),
      splitter_(projection_),
      foreground_(static_cast<size_t>(projection_.pixelCount()), 0),
      regionOfPixel_(foreground_.size(), 0),
      previousLabels_(foreground_.size(), 0),
      prediction_(camera.width, camera.height) {}

void SceneAnalysis::analyze(const uint16_t* depthMm, int64_t timestampUs, uint16_t* labelsOut) {
  const size_t pixelCount = foreground_.size();
  floorFinder_.update(depthMm, timestampUs);
  background_.update(depthMm, previousLabels_.data(), foreground_.data());
  if (floorFinder_.floor() && !background_.learning()) {
    segmenter_.segment(depthMm, foreground_.data(), *floorFinder_.floor(), regions_, runs_, regionOfPixel_.data());
    splitter_.split(depthMm, prediction_.depthMm(), prediction_.labels(), users_,
                    *floorFinder_.floor(), regions_, runs_, regionOfPixel_.data());
    PersonShape::countHiddenBelow(depthMm, foreground_.data(), projection_.width(), projection_.height(), runs_,
                                  regions_);
    PersonShape::countHiddenAbove(depthMm, foreground_.data(), projection_.width(), runs_, regions_);
    tracker_.assign(regions_, runs_, prediction_.labels(), *floorFinder_.floor(), idOfRegion_, users_, depthMm,
                    prediction_.depthMm());
  } else {
    // With no runs the painting loop below has nothing to do, and the label map comes out all 0.
    regions_.clear();
    runs_.clear();
    tracker_.assign(regions_, runs_, previousLabels_.data(), Plane{}, idOfRegion_, users_);
  }
  std::fill(labelsOut, labelsOut + pixelCount, uint16_t{0});
  for (const RegionRun& run : runs_) {
    // Region numbers start at 1, so region 1 reads entry 0; an id of 0 leaves its pixels
    // unlabelled.
    const uint16_t id = idOfRegion_[static_cast<size_t>(run.region - 1)];
    if (id != 0) std::fill(labelsOut + run.start, labelsOut + run.start + run.length, id);
  }
  std::copy(labelsOut, labelsOut + pixelCount, previousLabels_.begin());
  // Comes last: the splitter and the tracker above still need the prediction made from the last
  // frame.
  prediction_.update(depthMm, runs_, idOfRegion_);
}

}  // namespace corvane::people
