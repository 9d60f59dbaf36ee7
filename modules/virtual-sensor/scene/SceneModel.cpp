/*
 * Computes where a person is at a given scene time and how world points look from the sensor.
 * personPoseAt keeps no state: each call replays the path from its first waypoint, so times may be
 * asked for in any order. Camera turns the sensor's angles into right, up and forward axes once,
 * and trueFloorPlane expresses the world's floor through them.
 */
#include "SceneModel.h"

#include <algorithm>
#include <cmath>

namespace corvane::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;
double radians(double degrees) { return degrees * kPi / 180.0; }

// One full gait cycle (two steps) covers about 0.8 of the body height.
constexpr double kStrideToHeight = 0.8;

// x goes first so that 0 faces +z: a leg towards +x gives pi/2.
double headingRad(const Waypoint& from, const Waypoint& to) { return std::atan2(to.xMm - from.xMm, to.zMm - from.zMm); }

double segmentLengthMm(const Waypoint& from, const Waypoint& to) {
  return std::hypot(to.xMm - from.xMm, to.zMm - from.zMm);
}

// Facing while standing at waypoint i: along the next leg, else along the last one walked.
double standingFacingRad(const Person& person, const SensorPose& sensor, std::size_t i) {
  const auto& path = person.path;
  if (path[i].facingDeg) return radians(*path[i].facingDeg);
  if (i + 1 < path.size()) return headingRad(path[i], path[i + 1]);
  if (i > 0) return headingRad(path[i - 1], path[i]);
  if (person.facingDeg) return radians(*person.facingDeg);
  return std::atan2(sensor.xMm - path[i].xMm, sensor.zMm - path[i].zMm);
}

}  // namespace

PersonPose personPoseAt(const Person& person, const SensorPose& sensor, double timeS) {
  PersonPose pose;
  if (person.path.empty() || timeS < person.enterS) return pose;
  const double strideMm = kStrideToHeight * person.heightMm;
  double remainingS = timeS - person.enterS;
  double walkedMm = 0;
  const auto& path = person.path;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool staysHere = i + 1 == path.size() && !person.leaveAtEnd;
    // Strictly less, so a pause of 0 goes straight on to the leg. A last waypoint without
    // leaveAtEnd holds the person from then on.
    if (remainingS < path[i].pauseS || staysHere) {
      pose.present = true;
      pose.facingRad = standingFacingRad(person, sensor, i);
      // Settling into the lean since arriving, straightening up before leaving.
      const bool fromTheStart = i == 0 && person.enterS == 0;
      // With kLeanS 0.7 and a 2 s pause, 0.35 s after arriving or before leaving gives half the
      // lean.
      const double settledS = fromTheStart ? kLeanS : remainingS;
      const double leftS = staysHere ? kLeanS : path[i].pauseS - remainingS;
      pose.leanRad = radians(person.leanDeg) * std::clamp(std::min(settledS, leftS) / kLeanS, 0.0, 1.0);
      // Sideways, along the person's right.
      const double swayMm = person.swayMm * std::sin(2 * kPi * timeS / kSwayPeriodS);
      // Facing 0 looks along +z with +x on its right, so the right-hand direction is (cos, 0,
      // -sin).
      pose.groundMm = {path[i].xMm + swayMm * std::cos(pose.facingRad), 0,
                       path[i].zMm - swayMm * std::sin(pose.facingRad)};
      pose.gaitPhaseRad = 2 * kPi * walkedMm / strideMm;
      return pose;
    }
    remainingS -= path[i].pauseS;
    if (i + 1 == path.size()) break;
    const double legMm = segmentLengthMm(path[i], path[i + 1]);
    const double legS = legMm / person.speedMmPerS;
    // remainingS is not negative here, so a leg of no length (legS 0) fails this test and f is not
    // divided by zero.
    if (remainingS < legS) {
      const double f = remainingS / legS;
      pose.present = true;
      pose.groundMm = {path[i].xMm + f * (path[i + 1].xMm - path[i].xMm), 0,
                       path[i].zMm + f * (path[i + 1].zMm - path[i].zMm)};
      pose.facingRad = headingRad(path[i], path[i + 1]);
      pose.gaitPhaseRad = 2 * kPi * (walkedMm + f * legMm) / strideMm;
      pose.gaitAmplitude = 1;
      return pose;
    }
    remainingS -= legS;
    walkedMm += legMm;
  }
  return pose;  // walked off the end of the path
}

Camera::Camera(const SensorPose& pose) {
  const double tilt = radians(pose.tiltDownDeg);
  const double yaw = radians(pose.yawDeg);
  position_ = {pose.xMm, pose.heightMm, pose.zMm};
  forward_ = {std::sin(yaw) * std::cos(tilt), -std::sin(tilt), std::cos(yaw) * std::cos(tilt)};
  const Vec3 levelRight{std::cos(yaw), 0, -std::sin(yaw)};
  // The order matters: +z cross +x gives +y, and swapping the two would point up at the floor.
  const Vec3 unrolledUp = cross(forward_, levelRight);
  // Rolling clockwise about the view axis takes the right side down.
  const double roll = radians(pose.rollDeg);
  right_ = std::cos(roll) * levelRight - std::sin(roll) * unrolledUp;
  up_ = std::cos(roll) * unrolledUp + std::sin(roll) * levelRight;
}

Vec3 Camera::toSensor(Vec3 world) const { return directionToSensor(world - position_); }

Vec3 Camera::directionToSensor(Vec3 d) const { return {dot(d, right_), dot(d, up_), dot(d, forward_)}; }

Plane trueFloorPlane(const Scene& scene) {
  const Camera camera(scene.sensor);
  // The normal is a direction and is only rotated; the point is also shifted, giving (0, -2500, 0)
  // for a level sensor 2500 mm up.
  return {camera.directionToSensor({0, 1, 0}), camera.toSensor({scene.sensor.xMm, 0, scene.sensor.zMm})};
}

}  // namespace corvane::scene
