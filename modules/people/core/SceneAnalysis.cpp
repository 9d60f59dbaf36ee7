#include "SceneAnalysis.h"

#include <algorithm>

namespace corvane::people {

SceneAnalysis::SceneAnalysis(const CameraModel& camera)
    : projection_(camera),
      floorFinder_(projection_),
      background_(camera.width, camera.height),
      segmenter_(projection_),
      foreground_(static_cast<size_t>(projection_.pixelCount()), 0),
      regionOfPixel_(foreground_.size(), 0),
      previousLabels_(foreground_.size(), 0) {}

void SceneAnalysis::analyze(const uint16_t* depthMm, uint16_t* labelsOut) {
  const size_t pixelCount = foreground_.size();
  floorFinder_.update(depthMm);
  background_.update(depthMm, previousLabels_.data(), foreground_.data());
  if (floorFinder_.floor() && !background_.learning()) {
    segmenter_.segment(depthMm, foreground_.data(), *floorFinder_.floor(), regions_, regionOfPixel_.data());
    tracker_.assign(regions_, regionOfPixel_.data(), previousLabels_.data(), pixelCount, idOfRegion_, users_);
    uint16_t* previous = previousLabels_.data();
    for (size_t i = 0; i < pixelCount; ++i) {
      const int32_t region = regionOfPixel_[i];
      const uint16_t id = region != 0 ? idOfRegion_[static_cast<size_t>(region - 1)] : 0;
      labelsOut[i] = id;
      previous[i] = id;
    }
  } else {
    regions_.clear();
    tracker_.assign(regions_, regionOfPixel_.data(), previousLabels_.data(), 0, idOfRegion_, users_);
    std::fill(labelsOut, labelsOut + pixelCount, uint16_t{0});
    std::fill(previousLabels_.begin(), previousLabels_.end(), uint16_t{0});
  }
}

}  // namespace corvane::people
