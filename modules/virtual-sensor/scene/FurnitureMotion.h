#pragma once
// Where each box of a scene is at a given time: standing still, moving along timed keys (a chair
// pushed across the floor, parked and turned; a door swinging about its hinge), or carried or pushed
// by a person between two times.
//
// Keys: before the first key the box stands at the first key, after the last at the last; in between
// its pivot moves on a straight line and its yaw turns evenly.
// Holds: at a hold's start the box's pivot and yaw are fixed relative to the holder's feet and facing;
// while held it moves and turns with them, rising by liftMm over the first kLiftS and coming down over
// the last kLiftS, turning about its pivot by the hold's turnDeg evenly over the hold, and its pixels
// are the holder's in the truth. From the hold's end it stays where it
// was let go. A holder who walks out of the scene takes the box along: it is gone from then on.
// Cost: two person poses per hold up to the time asked, per box and frame; nothing per pixel.
#include <cstddef>
#include <cstdint>

#include "SceneModel.h"

namespace corvane::scene {

// About the time a person takes to lift a box off the floor to carrying height, or set it down.
constexpr double kLiftS = 0.5;

struct FurniturePose {
  bool present = true;
  // The box as it stands then, without keys or holds: xMm and zMm its centre (its pivot moved
  // there), yawDeg and bottomMm as placed then; no name.
  FurnitureBox box;
  // The truth label of the box's pixels: the holder's (person k is k) while held, else 0.
  uint16_t label = 0;
};

FurniturePose furniturePoseAt(const Scene& scene, std::size_t boxIndex, double timeS);

}  // namespace corvane::scene
