#pragma once
// The words the people analysis's stages share: where things stand on the floor, the plan-view
// grid they are counted in, the people found in it and the users reported. Each stage includes this
// header and its own, never another stage's.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Geometry.h"

namespace corvane::people {

// Ids 1 to 16, as many as the application follows.
inline constexpr uint16_t kMaxUsers = 16;

// A position on the floor, in mm: across is to the sensor's right, along is away from it, both
// measured from the foot of the sensor.
struct FloorPoint {
  float acrossMm = 0.0f;
  float alongMm = 0.0f;
};

inline float floorDistanceMm(FloorPoint a, FloorPoint b) {
  const float da = a.acrossMm - b.acrossMm;
  const float db = a.alongMm - b.alongMm;
  return std::sqrt(da * da + db * db);
}

// The floor's own axes, from the floor plane and the sensor's forward axis: a real-world point's
// height above the floor and its place on it are each one dot product.
struct FloorFrame {
  Vec3 up;      // the floor's unit normal
  Vec3 across;  // unit, level, to the sensor's right
  Vec3 along;   // unit, level, away from the sensor
  Vec3 origin;  // the foot of the sensor on the floor

  float heightMm(Vec3 p) const { return dot(up, p - origin); }
  FloorPoint place(Vec3 p) const { return {dot(across, p - origin), dot(along, p - origin)}; }
};

// Builds the floor's axes; along follows the sensor's view axis (its up axis when it looks
// straight down).
FloorFrame floorFrameOf(const Plane& floor);

// The plan-view grid: square cells on the floor, row by row along, each row across. Cell indices
// are row * columns + column; -1 is no cell.
struct GridShape {
  float cellMm = 50.0f;
  float minAcrossMm = -6000.0f;
  float minAlongMm = -1000.0f;
  int columns = 240;
  int rows = 220;

  int cellCount() const { return columns * rows; }
  FloorPoint centreOf(int cell) const {
    return {minAcrossMm + (float(cell % columns) + 0.5f) * cellMm, minAlongMm + (float(cell / columns) + 0.5f) * cellMm};
  }
  int cellAt(FloorPoint p) const {
    const int column = static_cast<int>(std::floor((p.acrossMm - minAcrossMm) / cellMm));
    const int row = static_cast<int>(std::floor((p.alongMm - minAlongMm) / cellMm));
    return column >= 0 && column < columns && row >= 0 && row < rows ? row * columns + column : -1;
  }
};

// What the points above the floor leave in each cell.
struct PlanView {
  GridShape shape;
  // Cells up to this many apart (along either axis) can hold one surface: a sensor reads depth in
  // steps that grow with the square of the depth, leaving empty cells between a body's readings.
  int linkCells = 3;
  std::vector<float> areaMm2;    // real-world area of the points that fall in the cell
  std::vector<uint32_t> pixels;  // how many pixels fall in the cell
  int viewPixels = 0;            // the depth map's pixels: what a share of the view is counted in
  std::vector<float> topMm;      // height of the cell's highest point above the floor, 0 for none
  // kTall where something in the cell reaches higher than any person (a wall, a cupboard, a door
  // frame): such cells are never part of a person. kCutTall where what the top edge of the view
  // cuts is seen higher than a head could be: a wall or a door running on out of view, labelled
  // as nobody's and no head, though what stands in front of it may still be taller in the finder's
  // eyes.
  static constexpr uint8_t kTall = 1;
  static constexpr uint8_t kCutTall = 2;
  // kBehindTall just beyond a kTall cell on the same line of sight, within a depth step: nothing
  // shows behind a wall, so what is there is the wall's own readings that the noise pushed back.
  // Nobody's, and no head, though it still stands higher than what is in front of it.
  static constexpr uint8_t kBehindTall = 3;
  std::vector<uint8_t> structure;
  // Where the cell holds a pixel on an edge of the view (kSideEdge, kTopEdge bits): what is there
  // may go on out of view, so its top may not be its real top.
  static constexpr uint8_t kSideEdge = 1;
  static constexpr uint8_t kTopEdge = 2;
  std::vector<uint8_t> viewEdge;
  // 1 where the cell has held the same still thing for a while, away from anyone (furniture).
  std::vector<uint8_t> stillCell;
  // The top of the furniture that stood still in the cell, kept when someone comes into it; 0 for
  // none.
  std::vector<float> furnitureTopMm;
};

// One person found in a frame by shape: a head over a body.
struct PersonCandidate {
  FloorPoint placeMm;  // under the head
  int headCell = -1;
  float topMm = 0.0f;        // the head's height above the floor
  float bodyAreaMm2 = 0.0f;  // what the points around the head show the sensor
  float headAreaMm2 = 0.0f;  // what the points within a head's drop of its top show
  float headWidthMm = 0.0f;  // across the line of sight, between the outermost head cells' centres
  // The head is cut by a side edge of the view (someone coming in): its place is not to be trusted
  // for following anyone, only for finding someone new.
  bool cutByViewEdge = false;
  // Some of the head touches a side edge of the view, whether or not it is cut at its top: what
  // was first seen cut there (the end of a shelf, or someone coming in) does not show whole yet.
  bool headAtSideEdge = false;
  // The top edge of the view cuts the top: topMm is where the view ends, not the head.
  bool cutAbove = false;
  // Little body shows under the head (someone coming out from behind another): it may be a hidden
  // user found again, and someone new only away from everyone.
  bool partlyHidden = false;
};

// A person the tracker follows and places on the floor this frame; seedCell is where their floor
// column starts.
struct PlacedTrack {
  uint16_t id = 0;
  FloorPoint placeMm;
  int seedCell = -1;
  float headlessS = 0.0f;  // how long the user has been followed without their head
  float topMm = 0.0f;      // their height when their head was last found; 0 for not known
};

// A user as reported: id, pixels and the real-world mean of their pixels.
struct TrackedUser {
  uint16_t id = 0;
  int32_t pixelCount = 0;
  Vec3 centreOfMassMm;
};

}  // namespace corvane::people
