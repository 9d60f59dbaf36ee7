#pragma once
// Where a sensor stands in the room, and a tracker's floor position turned into room coordinates.
//
// Room coordinates: millimetres on the floor, x and z, with z the direction a sensor of heading 0
// looks along and x to its right. A sensor is placed by the room position of the floor point right
// below it, its heading (degrees, positive turns it to the right, towards +x) and its downward tilt
// (degrees). A tracker reports floor x along the sensor's real-world x axis, which lies level, and
// floor z along its real-world z axis, which is tilted down: a step d along the floor away from the
// sensor shows as d cos(tilt) in floor z, so floor z is divided by cos(tilt) to get d.
//
// A sensor sees the front of a person, so a tracker's position is the centre of the visible surface,
// which lies in front of the body's axis along the line of sight: for a body about 230 mm deep, by
// about 90 mm (the mean depth of a half cylinder of radius r seen from afar is pi/4 r). The transform
// moves every position that far on along the floor away from the sensor, so that two sensors looking
// at one person from different sides put them in the same place.
//
// Cost: a few multiplications a track. Fails: a tilt near 90 degrees (looking straight down) makes
// cos(tilt) tiny, so the settings refuse tilts from 85 degrees up.

namespace corvane::relay {

struct SensorPlacement {
  double xMm = 0;
  double zMm = 0;
  double headingDeg = 0;
  double tiltDownDeg = 0;
};

// The visible surface's centre, in front of the body's axis, mm (see above).
constexpr double kDefaultSurfaceToAxisMm = 90;

struct RoomPoint {
  double xMm = 0;
  double zMm = 0;
};

class RoomTransform {
 public:
  RoomTransform(const SensorPlacement& placement, double surfaceToAxisMm);
  RoomPoint toRoom(double floorXMm, double floorZMm) const;

 private:
  double xMm_, zMm_, cosHeading_, sinHeading_, floorZToDistance_, surfaceToAxisMm_;
};

double distanceMm(RoomPoint a, RoomPoint b);

}  // namespace corvane::relay
