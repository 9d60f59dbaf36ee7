#include "SensorGeometry.h"

#include <cmath>

namespace corvane::scene {
namespace {
// Real-world extent per unit of depth across the whole frame.
const double kXToZ = 2.0 * std::tan(kHorizontalFovRad / 2.0);
const double kYToZ = 2.0 * std::tan(kVerticalFovRad / 2.0);
}  // namespace

Vec3 pixelRay(double u, double v) { return {(u / kFrameWidth - 0.5) * kXToZ, (0.5 - v / kFrameHeight) * kYToZ, 1.0}; }

Vec3 projectiveToRealWorld(double u, double v, double depthMm) { return depthMm * pixelRay(u, v); }

Vec3 realWorldToProjective(Vec3 p) {
  return {(p.x / (p.z * kXToZ) + 0.5) * kFrameWidth, (0.5 - p.y / (p.z * kYToZ)) * kFrameHeight, p.z};
}

}  // namespace corvane::scene
