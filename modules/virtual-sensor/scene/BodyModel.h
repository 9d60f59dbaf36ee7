#pragma once
// A person as a few simple shapes: an ellipsoid head and torso, and capsules for neck, shoulders,
// pelvis, legs and arms, all scaled from the body height. Legs and arms swing with the gait phase while
// walking, and the whole body tilts about the feet by the person's lean. Proportions are of an adult;
// a 1.1 m child gets the same shape scaled down, which is enough for depth segmentation and floor
// positions.
#include <array>

#include "SceneModel.h"
#include "Vec3.h"

namespace corvane::scene {

struct Ellipsoid {
  Vec3 center;
  std::array<Vec3, 3> axes;  // unit, orthogonal
  std::array<double, 3> radii;
};

struct Capsule {
  Vec3 a;
  Vec3 b;
  double radius = 0;
};

struct Body {
  std::array<Ellipsoid, 2> ellipsoids;  // head, torso
  std::array<Capsule, 7> capsules;      // neck, shoulders, pelvis, two legs, two arms
};

// The body of a present person, in world coordinates.
Body bodyAt(const Person& person, const PersonPose& pose);

}  // namespace corvane::scene
