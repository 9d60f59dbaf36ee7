#pragma once
// Renders a scene frame to depth (mm, 0 = no reading) and a ground-truth label map, and reports where
// each visible person truly is.
//
// How: the room is six planes done analytically (the inverse depth of a plane is linear in the pixel
// coordinates, so along a row the nearest face is the upper envelope of six lines); furniture boxes
// and body shapes are ray-cast only inside the screen rectangle that bounds each shape, and for
// capsules and ellipsoids only between the two columns where each row meets the shape's silhouette (a
// quadratic per row). People are drawn nearest first, and a pixel already nearer than a shape's
// nearest point is not tested. The ideal depth then goes through the Kinect-like noise model
// (DepthNoise.h); the renderer gives it each surface's dropout, which for people covers hair, dark
// clothes and the grazing angles along their outline. Rays follow OpenNI's projective mapping exactly (SensorGeometry.h).
// Labels: person k of the scene (counted from 1) is label k, on every pixel that shows that person and
// carries a depth reading; 0 elsewhere. So labels and depth agree pixel for pixel.
// Cost: about 2.5 ms per frame for the demo scene on one core, about 4.5 ms with sixteen people in view
// (see the benchmark); it grows with the screen area people cover.
#include <cstdint>
#include <vector>

#include "DepthNoise.h"
#include "SceneModel.h"
#include "Vec3.h"

namespace corvane::scene {

struct PersonTruth {
  uint16_t label = 0;
  // The floor point under the body's centre, OpenNI real-world mm.
  Vec3 floorPositionMm;
  uint32_t pixelCount = 0;
  // Bounding box of the person's labelled pixels, inclusive.
  int minColumn = 0;
  int maxColumn = 0;
  int minRow = 0;
  int maxRow = 0;
};

struct FrameTruth {
  // Every person with at least one labelled pixel, by label.
  std::vector<PersonTruth> people;
};

class SceneRenderer {
 public:
  explicit SceneRenderer(Scene scene);

  const Scene& scene() const { return scene_; }

  // Renders frame frameIndex (counted from 0; time frameIndex / 30 s) into depthMm and labels, each
  // kFramePixels values owned by the caller, and returns the frame's truth.
  FrameTruth render(uint32_t frameIndex, uint16_t* depthMm, uint16_t* labels);

  // The noise-free depth of the last render, mm (0 where nothing is), valid until the next render.
  const std::vector<float>& idealDepthMm() const { return idealDepth_; }

 private:
  void renderRoom();
  void renderFurniture();
  void renderPeople(double timeS);

  Scene scene_;
  Camera camera_;
  // Scratch of one render, kFramePixels each, owned here.
  std::vector<float> idealDepth_;
  std::vector<uint16_t> idealLabels_;  // the person each pixel shows, readings or not
  std::vector<float> holeChance_;      // the dropout of the surface each pixel shows
  DepthNoise noise_;
};

// One-off forms of the above, for tests and tools that render a single frame.
FrameTruth renderFrame(const Scene& scene, uint32_t frameIndex, uint16_t* depthMm, uint16_t* labels);
FrameTruth groundTruth(const Scene& scene, uint32_t frameIndex);

}  // namespace corvane::scene
