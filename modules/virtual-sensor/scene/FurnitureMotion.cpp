#include "FurnitureMotion.h"

#include <algorithm>
#include <cmath>

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPi; }

// A box's pivot on the floor and its yaw, degrees.
struct Placement {
  double xMm = 0;
  double zMm = 0;
  double yawDeg = 0;
};

Placement alongKeys(const std::vector<FurnitureKey>& keys, double timeS) {
  if (timeS <= keys.front().atS) return {keys.front().xMm, keys.front().zMm, keys.front().yawDeg};
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (timeS >= keys[i].atS) continue;
    const FurnitureKey& a = keys[i - 1];
    const FurnitureKey& b = keys[i];
    const double f = (timeS - a.atS) / (b.atS - a.atS);
    return {a.xMm + f * (b.xMm - a.xMm), a.zMm + f * (b.zMm - a.zMm), a.yawDeg + f * (b.yawDeg - a.yawDeg)};
  }
  return {keys.back().xMm, keys.back().zMm, keys.back().yawDeg};
}

// The placement of a box held since `held` (its placement then, relative to the holder then) at a
// moment the holder stands at `now`.
Placement carried(const Placement& held, const PersonPose& then, const PersonPose& now) {
  const double dx = held.xMm - then.groundMm.x, dz = held.zMm - then.groundMm.z;
  // Along the holder's right (cos f, 0, -sin f) and forward (sin f, 0, cos f).
  const double across = dx * std::cos(then.facingRad) - dz * std::sin(then.facingRad);
  const double ahead = dx * std::sin(then.facingRad) + dz * std::cos(then.facingRad);
  const double f = now.facingRad;
  return {now.groundMm.x + across * std::cos(f) + ahead * std::sin(f),
          now.groundMm.z - across * std::sin(f) + ahead * std::cos(f),
          held.yawDeg + degrees(now.facingRad - then.facingRad)};
}

FurniturePose placed(const FurnitureBox& box, const Placement& p, double liftMm, uint16_t label) {
  FurniturePose pose;
  pose.box.widthMm = box.widthMm;
  pose.box.depthMm = box.depthMm;
  pose.box.heightMm = box.heightMm;
  pose.box.dropout = box.dropout;
  const double yaw = radians(p.yawDeg);
  // The centre lies back from the pivot by the pivot's offset, turned with the box.
  const double a = box.pivotAcrossMm, b = box.pivotAlongMm;
  pose.box.xMm = p.xMm - a * std::cos(yaw) - b * std::sin(yaw);
  pose.box.zMm = p.zMm + a * std::sin(yaw) - b * std::cos(yaw);
  pose.box.yawDeg = p.yawDeg;
  pose.box.bottomMm = box.bottomMm + liftMm;
  pose.label = label;
  return pose;
}

}  // namespace

FurniturePose furniturePoseAt(const Scene& scene, std::size_t boxIndex, double timeS) {
  const FurnitureBox& box = scene.furniture[boxIndex];
  if (!box.keys.empty()) return placed(box, alongKeys(box.keys, timeS), 0, 0);
  Placement rest{box.xMm, box.zMm, box.yawDeg};
  for (const FurnitureHold& hold : box.holds) {
    if (timeS < hold.fromS) break;
    const Person& holder = scene.people[hold.personIndex];
    const PersonPose then = personPoseAt(holder, scene.sensor, hold.fromS);
    // A hold whose holder is not there when it starts holds nothing.
    if (!then.present) continue;
    const double s = std::min(timeS, hold.untilS);
    const PersonPose now = personPoseAt(holder, scene.sensor, s);
    if (!now.present) {
      FurniturePose gone;
      gone.present = false;
      return gone;
    }
    Placement at = carried(rest, then, now);
    at.yawDeg += hold.turnDeg * (s - hold.fromS) / (hold.untilS - hold.fromS);
    if (timeS < hold.untilS) {
      const double rise = std::clamp(std::min(s - hold.fromS, hold.untilS - s) / kLiftS, 0.0, 1.0);
      return placed(box, at, rise * hold.liftMm, static_cast<uint16_t>(hold.personIndex + 1));
    }
    rest = at;
  }
  return placed(box, rest, 0, 0);
}

}  // namespace corvane::scene
