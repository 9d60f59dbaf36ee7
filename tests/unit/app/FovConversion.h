#pragma once
// Projective to real world for tests: the pinhole model of the sensor of SensorFrame.h with its field
// of view (1.0145 rad across, 0.7898 rad down), X = (u / 640 - 0.5) * Z * 2 tan(hfov / 2) and
// Y = (0.5 - v / 480) * Z * 2 tan(vfov / 2), Z unchanged. It remembers every point it was given.
#include <cmath>
#include <vector>

#include "SensorFrame.h"
#include "SlotWalk.h"

namespace corvane::test {

struct WorldPoint {
  double x;
  double y;
  double z;
};

// The same formula in double precision, for expected values.
inline WorldPoint fovToWorld(double u, double v, double z) {
  return WorldPoint{(u / kFrameWidth - 0.5) * z * 2.0 * std::tan(kHorizontalFovRad / 2.0),
                    (0.5 - v / kFrameHeight) * z * 2.0 * std::tan(kVerticalFovRad / 2.0), z};
}

class FovConversion {
 public:
  // When failing, every conversion reports a failure.
  bool failing = false;
  std::vector<Vec3f> received;

  ProjectiveToRealWorld function() {
    return [this](const Vec3f& projective, Vec3f& world) {
      received.push_back(projective);
      if (failing) return false;
      const WorldPoint w = fovToWorld(projective.x, projective.y, projective.z);
      world = Vec3f{static_cast<float>(w.x), static_cast<float>(w.y), static_cast<float>(w.z)};
      return true;
    };
  }
};

}  // namespace corvane::test
