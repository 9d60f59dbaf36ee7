// The slot walk and the "/track" figures.
//
// Walk: slots 1 to 16 in ascending order, each a two-state machine driven by its label's pixel count
// in this frame: a free slot with pixels is born (birth triple) and updated, an alive slot with pixels
// is updated, an alive slot without pixels dies. No smoothing: one empty frame ends a person.
//
// Figures: the single-precision means of column, row and depth (each sum and the count converted to
// float, then divided as floats) give the centre (their floors) and, unrounded, the projective point
// that is converted to real-world millimetres. That point is dropped along the floor normal onto the
// plane, and its x and z relative to the camera's foot point are the floor position. The four spans
// are the pixel distances from the integer centre to the box edges times the centre's depth; the size
// is the depth times the square root of the pixel count, in double precision. No figure is clamped.
// Cost: a few dozen float operations per present person. Fails only when the floor is unknown or the
// conversion reports a failure: then there is no "/track".
#include "SlotWalk.h"

#include <cmath>

namespace corvane {

namespace {

struct Means {
  float x;
  float y;
  float z;
};

Means meansOf(const UserStats& stats) {
  const float count = static_cast<float>(stats.count);
  return Means{static_cast<float>(stats.sumX) / count, static_cast<float>(stats.sumY) / count,
               static_cast<float>(stats.sumZ) / count};
}

int32_t floorToInt(float value) { return static_cast<int32_t>(std::floor(value)); }

int32_t span(int32_t pixels, float depthFactor) {
  return static_cast<int32_t>(static_cast<float>(pixels) * depthFactor);
}

}  // namespace

void walkSlots(const FrameStats& stats, UserSlots& slots, SlotWalkHandler& handler) {
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const UserStats& frame = stats[slot - 1];
    UserData& data = slots[slot - 1];
    if (frame.count > 0) {
      if (!data.alive) {
        handler.sendBirthTriple(slot);
        data.alive = true;
      }
      handler.updateUser(slot, frame, data);
    } else if (data.alive) {
      handler.sendDeath(slot);
      data.alive = false;
    }
  }
}

void refreshUser(const UserStats& stats, UserData& data) {
  const Means means = meansOf(stats);
  data.centreX = floorToInt(means.x);
  data.centreY = floorToInt(means.y);
  data.centreZ = floorToInt(means.z);
  data.left = stats.leftmost.x;
  data.right = stats.rightmost.x;
  data.top = stats.topmost.y;
  data.bottom = stats.bottommost.y;
}

std::optional<TrackFigures> trackFigures(const UserStats& stats, const UserData& data,
                                         const FloorState& floor, const ProjectiveToRealWorld& convert) {
  if (!floor.valid) return std::nullopt;
  const Means means = meansOf(stats);
  Vec3f world{};
  if (!convert(Vec3f{means.x, means.y, means.z}, world)) return std::nullopt;

  const Vec3f& n = floor.plane.normal;
  const Vec3f& p = floor.plane.point;
  const float height = ((world.x - p.x) * n.x + (world.y - p.y) * n.y) + (world.z - p.z) * n.z;
  const float onFloorX = world.x - n.x * height;
  const float onFloorZ = world.z - n.z * height;

  const float depthFactor = static_cast<float>(data.centreZ);
  TrackFigures figures{};
  figures.floorX = onFloorX - floor.cameraFoot.x;
  figures.floorZ = onFloorZ - floor.cameraFoot.z;
  figures.leftSpan = span(data.centreX - data.left, depthFactor);
  figures.rightSpan = span(data.right - data.centreX, depthFactor);
  figures.upperSpan = span(data.centreY - data.top, depthFactor);
  figures.lowerSpan = span(data.bottom - data.centreY, depthFactor);
  figures.size = static_cast<int32_t>(static_cast<double>(depthFactor) *
                                      std::sqrt(static_cast<double>(stats.count)));
  return figures;
}

}  // namespace corvane
