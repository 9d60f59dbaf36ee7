#pragma once
// Renders depth frames of a simple room for the people module's tests and benchmark: a floor, an
// optional back wall, boxes (furniture) and people (an upright cylinder with a head), seen from a
// sensor at a given height, pitch and roll. Each frame comes with its ground truth: which person
// every pixel shows and the floor plane in the sensor's real-world coordinates.
#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace corvane::people::testing {

struct SensorPose {
  float heightMm = 1500.0f;
  float pitchDownDeg = 0.0f;
  float rollDeg = 0.0f;
};

// Room coordinates: y up from the floor, the sensor above the origin looking along +z.
struct Box {
  float minXMm, maxXMm, minYMm, maxYMm, minZMm, maxZMm;
};

struct Person {
  float xMm;
  float zMm;
  float heightMm = 1750.0f;
  float radiusMm = 200.0f;
};

struct Room {
  CameraModel camera;
  SensorPose pose;
  float backWallZMm = 6000.0f;  // 0 for none
  float maxRangeMm = 9000.0f;   // farther hits read 0
  bool noise = false;           // depth noise of a Kinect-class sensor, 1.5e-6 * z^2 mm sigma
  uint32_t noiseSeed = 1;
  std::vector<Box> boxes;
  std::vector<Person> people;
};

struct RenderedFrame {
  std::vector<uint16_t> depthMm;
  std::vector<uint16_t> personOfPixel;  // index into Room::people + 1, 0 for anything else
  Plane floor;                          // normal up, point = foot of the sensor origin
};

RenderedFrame render(const Room& room);

// The label most of the pixels where truth == truthLabel carry (0 when those are mostly unlabelled).
uint16_t dominantLabel(const std::vector<uint16_t>& labels, const std::vector<uint16_t>& truth, uint16_t truthLabel);

// Intersection over union of the pixels where labels == label and where truth == truthLabel.
double maskIoU(const std::vector<uint16_t>& labels, uint16_t label, const std::vector<uint16_t>& truth,
               uint16_t truthLabel);

}  // namespace corvane::people::testing
