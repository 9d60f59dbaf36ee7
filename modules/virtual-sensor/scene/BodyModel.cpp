#include "BodyModel.h"

#include <cmath>

namespace corvane::scene {
namespace {

// Body proportions as fractions of the height, measured from the floor.
constexpr double kHeadCentre = 0.935;
constexpr double kHeadRadii[3] = {0.045, 0.065, 0.055};  // across, up, front to back
constexpr double kTorsoCentre = 0.66;
constexpr double kTorsoRadii[3] = {0.095, 0.19, 0.06};
constexpr double kNeckBottom = 0.83, kNeckTop = 0.90, kNeckRadius = 0.028;
constexpr double kShoulderHeight = 0.80, kShoulderHalfWidth = 0.085, kShoulderRadius = 0.045;
constexpr double kHipHeight = 0.50, kHipHalfWidth = 0.055, kPelvisRadius = 0.05;
constexpr double kLegRadius = 0.04;
constexpr double kArmTopHalfWidth = 0.13, kHandHalfWidth = 0.15, kHandHeight = 0.44, kArmRadius = 0.028;
// Forward reach of a swinging foot and hand at full stride.
constexpr double kFootSwing = 0.11, kHandSwing = 0.07;

}  // namespace

Body bodyAt(const Person& person, const PersonPose& pose) {
  const double h = person.heightMm;
  const Vec3 level{std::sin(pose.facingRad), 0, std::cos(pose.facingRad)};
  const Vec3 right{std::cos(pose.facingRad), 0, -std::sin(pose.facingRad)};
  // Leaning back turns the body about the feet, about its right-hand axis: up tips towards the back.
  const double lean = pose.leanRad;
  const Vec3 vertical{0, 1, 0};
  const Vec3 up = std::cos(lean) * vertical - std::sin(lean) * level;
  const Vec3 forward = std::cos(lean) * level + std::sin(lean) * vertical;
  // Body-local point (across, up, forward), as fractions of the height, to world.
  auto at = [&](double across, double height, double ahead) {
    return pose.groundMm + (across * h) * right + (height * h) * up + (ahead * h) * forward;
  };
  const double swing = pose.gaitAmplitude * std::sin(pose.gaitPhaseRad);

  Body body;
  body.ellipsoids[0] = {
      at(0, kHeadCentre, 0), {right, up, forward}, {kHeadRadii[0] * h, kHeadRadii[1] * h, kHeadRadii[2] * h}};
  body.ellipsoids[1] = {
      at(0, kTorsoCentre, 0), {right, up, forward}, {kTorsoRadii[0] * h, kTorsoRadii[1] * h, kTorsoRadii[2] * h}};
  body.capsules[0] = {at(0, kNeckBottom, 0), at(0, kNeckTop, 0), kNeckRadius * h};
  body.capsules[1] = {at(-kShoulderHalfWidth, kShoulderHeight, 0), at(kShoulderHalfWidth, kShoulderHeight, 0),
                      kShoulderRadius * h};
  body.capsules[2] = {at(-kHipHalfWidth, kHipHeight, 0), at(kHipHalfWidth, kHipHeight, 0), kPelvisRadius * h};
  // The capsule's rounded end touches the floor: its axis ends one radius above it.
  body.capsules[3] = {at(-kHipHalfWidth, kHipHeight, 0), at(-kHipHalfWidth, kLegRadius, kFootSwing * swing),
                      kLegRadius * h};
  body.capsules[4] = {at(kHipHalfWidth, kHipHeight, 0), at(kHipHalfWidth, kLegRadius, -kFootSwing * swing),
                      kLegRadius * h};
  // Arms swing against the leg on the same side.
  body.capsules[5] = {at(-kArmTopHalfWidth, kShoulderHeight, 0), at(-kHandHalfWidth, kHandHeight, -kHandSwing * swing),
                      kArmRadius * h};
  body.capsules[6] = {at(kArmTopHalfWidth, kShoulderHeight, 0), at(kHandHalfWidth, kHandHeight, kHandSwing * swing),
                      kArmRadius * h};
  return body;
}

}  // namespace corvane::scene
