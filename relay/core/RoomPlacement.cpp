/*
 * Turns a sensor's floor positions into room positions. The constructor works out the sines,
 * cosines and tilt factor once, so each toRoom call only undoes the tilt, pushes outward, rotates
 * and shifts.
 */
#include "RoomPlacement.h"

#include <cmath>

namespace corvane::relay {
namespace {
constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
}  // namespace

RoomTransform::RoomTransform(const SensorPlacement& p, double surfaceToAxisMm)
    : xMm_(p.xMm),
      zMm_(p.zMm),
      cosHeading_(std::cos(radians(p.headingDeg))),
      sinHeading_(std::sin(radians(p.headingDeg))),
      floorZToDistance_(1.0 / std::cos(radians(p.tiltDownDeg))),
      surfaceToAxisMm_(surfaceToAxisMm) {}

RoomPoint RoomTransform::toRoom(double floorXMm, double floorZMm) const {
  double across = floorXMm;
  double along = floorZMm * floorZToDistance_;
  const double fromFootMm = std::hypot(across, along);
  // The foot point has no direction to push along and would divide by zero, so it stays put.
  // Elsewhere one ratio scales both parts, which keeps the direction: 3000 mm out with a 90 mm
  // offset gives 1.03.
  if (fromFootMm > 0) {
    const double scale = (fromFootMm + surfaceToAxisMm_) / fromFootMm;
    across *= scale;
    along *= scale;
  }
  // The sensor's right is (cos h, -sin h) in the room and its forward (sin h, cos h).
  return {xMm_ + across * cosHeading_ + along * sinHeading_, zMm_ - across * sinHeading_ + along * cosHeading_};
}

double distanceMm(RoomPoint a, RoomPoint b) { return std::hypot(a.xMm - b.xMm, a.zMm - b.zMm); }

}  // namespace corvane::relay
