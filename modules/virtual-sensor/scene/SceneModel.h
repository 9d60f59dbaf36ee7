#pragma once
// The scene model: a sensor pose in a room with a floor, walls and a ceiling, furniture boxes (still,
// moved along timed keys, swung about a hinge, or carried by a person), and people walking waypoint
// paths with pauses. World coordinates are millimetres with the floor at y = 0,
// y up, x to the right and z forward of a sensor with no yaw. The sensor's own frame is OpenNI's real
// world: x right, y up, z forward from the sensor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DepthNoise.h"
#include "SensorGeometry.h"
#include "Vec3.h"

namespace corvane::scene {

struct SensorPose {
  double xMm = 0;
  double zMm = 0;
  double heightMm = 2500;
  // Positive tilts the view down towards the floor.
  double tiltDownDeg = 0;
  // Positive turns the view to the right (towards +x).
  double yawDeg = 0;
  // Positive turns the image clockwise as the sensor sees it: its right side goes down.
  double rollDeg = 0;
};

// The room is the inside of an axis-aligned box: floor, ceiling and four walls.
struct Room {
  double xMinMm = -4000;
  double xMaxMm = 4000;
  double zMinMm = -500;
  double zMaxMm = 8000;
  double ceilingMm = 3000;
};

// Where a moving box's pivot is at one time; between two keys it moves and turns evenly.
struct FurnitureKey {
  double atS = 0;
  double xMm = 0;
  double zMm = 0;
  double yawDeg = 0;  // may pass beyond +-180 so that a turn can go either way
};

// A person holding a box from fromS until untilS: the box keeps its place relative to the holder's
// feet and facing as it was at fromS (so it moves and turns with them), raised by liftMm while
// held, turned by the holder about its pivot by turnDeg evenly over the hold, and is left where it
// was at untilS. personIndex counts the scene's people from 0.
struct FurnitureHold {
  std::size_t personIndex = 0;
  double fromS = 0;
  double untilS = 0;
  double liftMm = 0;
  double turnDeg = 0;
};

// A box standing on the floor (or raised by bottomMm), turned by yawDeg about the vertical through
// its pivot, the point (xMm, zMm) stands for. The pivot is the box's centre unless pivotAcrossMm or
// pivotAlongMm move it (in the box's own frame, along its width and its depth): a door is a thin box
// whose pivot is its hinge. A box with keys moves along them and ignores xMm, zMm and yawDeg; one
// with holds is carried or pushed by people.
struct FurnitureBox {
  std::string name;
  double xMm = 0;
  double zMm = 0;
  double widthMm = 1000;  // along x before the turn
  double depthMm = 500;   // along z before the turn
  double heightMm = 800;
  double bottomMm = 0;
  double yawDeg = 0;
  double pivotAcrossMm = 0;
  double pivotAlongMm = 0;
  // Chance of a hole per pixel: dark or shiny surfaces return too little of the pattern.
  double dropout = 0;
  std::vector<FurnitureKey> keys;    // by time
  std::vector<FurnitureHold> holds;  // by time, none overlapping
};

struct Waypoint {
  double xMm = 0;
  double zMm = 0;
  // Time standing still on arrival here, seconds.
  double pauseS = 0;
  // Facing while standing here; by default along the next leg (or the last one, at the end).
  std::optional<double> facingDeg{};
};

// A person appears at the first waypoint at enterS, walks the path at speedMmPerS with the pauses,
// and disappears after the last waypoint's pause (or stays there when leaveAtEnd is false).
struct Person {
  std::string name;
  double heightMm = 1750;
  double speedMmPerS = 1200;
  double enterS = 0;
  bool leaveAtEnd = true;
  // Facing of a person who never walks; by default they face the sensor.
  std::optional<double> facingDeg{};
  // While standing the whole body tilts back by this much about the feet (forward when negative): a
  // person leaning on a wall behind them. They settle into it over kLeanS and straighten up as long
  // before walking on; someone standing there from the scene's start already leans.
  double leanDeg = 0;
  // A person standing shifts their weight from side to side by up to this much, once per
  // kSwayPeriodS; 0 stands stock still.
  double swayMm = 0;
  std::vector<Waypoint> path;
};

// About the time a person standing at ease takes to shift their weight from one foot to the other
// and back.
constexpr double kSwayPeriodS = 4.0;
// About the time a person takes to lean back against a wall, or to push off from it.
constexpr double kLeanS = 0.7;

struct Scene {
  std::string name;
  std::string description;
  uint32_t lengthFrames = 300;
  // The scene time of frame 0: a scene can start with its people already in the middle of things.
  double startS = 0;
  // A looping scene starts over after lengthFrames; one that does not loop ends there.
  bool loop = false;
  uint64_t seed = 1;
  SensorPose sensor;
  Room room;
  std::vector<FurnitureBox> furniture;
  std::vector<Person> people;
  DepthNoiseParams noise;
};

// Where a person is at one moment.
struct PersonPose {
  bool present = false;
  Vec3 groundMm;             // world point on the floor under the body's centre
  double facingRad = 0;      // 0 faces +z, positive turns towards +x
  double gaitPhaseRad = 0;   // advances one turn per stride
  double gaitAmplitude = 0;  // 1 while walking, 0 while standing
  double leanRad = 0;        // how far the body tilts back about the feet now
};

PersonPose personPoseAt(const Person& person, const SensorPose& sensor, double timeS);

// Seconds from the start of the scene to frame frameIndex (frames counted from 0).
inline double frameTimeS(uint32_t frameIndex) { return static_cast<double>(frameIndex) / kFramesPerSecond; }

// The scene time that frame frameIndex shows: where people and furniture are.
inline double sceneTimeS(const Scene& scene, uint32_t frameIndex) { return scene.startS + frameTimeS(frameIndex); }

// World to sensor (OpenNI real-world) coordinates.
class Camera {
 public:
  explicit Camera(const SensorPose& pose);
  Vec3 toSensor(Vec3 world) const;
  Vec3 directionToSensor(Vec3 worldDirection) const;

 private:
  Vec3 position_;
  Vec3 right_;
  Vec3 up_;
  Vec3 forward_;
};

// The true floor plane in sensor coordinates: the unit normal points up, the point is the floor right
// under the sensor.
Plane trueFloorPlane(const Scene& scene);

}  // namespace corvane::scene
