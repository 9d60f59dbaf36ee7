#include "Vocabulary.h"

namespace corvane::people {

FloorFrame floorFrameOf(const Plane& floor) {
  const Vec3 up = (1.0f / length(floor.normal)) * floor.normal;
  // The view axis laid on the floor; a sensor looking straight down takes its own up axis instead.
  Vec3 along = alongPlane(Vec3{0.0f, 0.0f, 1.0f}, up);
  if (length(along) < 0.05f) along = alongPlane(Vec3{0.0f, 1.0f, 0.0f}, up);
  along = (1.0f / length(along)) * along;
  const Vec3 across = cross(up, along);
  return {up, across, along, floor.point};
}

}  // namespace corvane::people
