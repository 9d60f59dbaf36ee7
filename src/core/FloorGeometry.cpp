#include "FloorGeometry.h"

namespace corvane {

Vec3f cameraFootOf(const FloorPlane& plane) {
  const Vec3f& n = plane.normal;
  const Vec3f& p = plane.point;
  // g = (O - p) . n with O the sensor origin, then O - g * n.
  const float g = (0.0f - p.x) * n.x + (0.0f - p.y) * n.y + (0.0f - p.z) * n.z;
  return Vec3f{0.0f - n.x * g, 0.0f - n.y * g, 0.0f - n.z * g};
}

}  // namespace corvane
