#pragma once
// A scene of the virtual sensor, given as its JSON text, rendered frame by frame with the sensor's
// Kinect-like noise and analysed at 30 frames per second.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PeopleAnalysis.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace corvane::people {

// Calls onFrame(frame, analysis, truth, labels) after each frame's analysis; truth and labels are
// the frame's truth and label maps. Returns the scene's frame count, 0 (after a test failure) for
// a scene that does not parse.
template <typename OnFrame>
uint32_t analyseScene(const std::string& json, OnFrame onFrame) {
  scene::Result<scene::Scene> parsed = scene::parseScene(json, "test", "rendered-scene");
  if (!parsed.ok()) {
    ADD_FAILURE() << parsed.error();
    return 0;
  }
  scene::SceneRenderer renderer(*parsed);
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> truth(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);
  for (uint32_t frame = 0; frame < parsed->lengthFrames; ++frame) {
    renderer.render(frame, depth.data(), truth.data());
    analysis.analyze(depth.data(), int64_t{frame} * 1000000 / 30, labels.data());
    onFrame(frame, analysis, truth, labels);
  }
  return parsed->lengthFrames;
}

}  // namespace corvane::people
