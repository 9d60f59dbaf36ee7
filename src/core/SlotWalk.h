#pragma once
// The slot walk and the figures of one "/track" message. Pure code: the coordinate conversion and the
// sending are passed in, so the walk is tested without OpenNI or a socket.
#include <cstdint>
#include <functional>
#include <optional>

#include "FloorGeometry.h"
#include "UserRecords.h"

namespace corvane {

// The floor as the current frame knows it.
struct FloorState {
  bool valid;
  FloorPlane plane;
  Vec3f cameraFoot;
};

// Projective (column, row, depth) to real-world millimetres; false when the conversion failed.
using ProjectiveToRealWorld = std::function<bool(const Vec3f& projective, Vec3f& realWorld)>;

// The arguments of "/track" after the slot number.
struct TrackFigures {
  float floorX;
  float floorZ;
  int32_t leftSpan;
  int32_t rightSpan;
  int32_t upperSpan;
  int32_t lowerSpan;
  int32_t size;
};

// What the walk asks of its caller, in the order the messages must leave.
class SlotWalkHandler {
 public:
  virtual ~SlotWalkHandler() = default;
  // Sends "/birth", "/randinit" and "/start" for the slot.
  virtual void sendBirthTriple(int slot) = 0;
  // Refreshes the slot from its stats and sends its "/track" when there is one.
  virtual void updateUser(int slot, const UserStats& stats, UserData& data) = 0;
  virtual void sendDeath(int slot) = 0;
};

// Slots 1 to 16 in ascending order: a label with pixels is born (if free) and updated; an alive slot
// whose label has no pixels dies.
void walkSlots(const FrameStats& stats, UserSlots& slots, SlotWalkHandler& handler);

// The centre and the box of a present user, from its stats (count > 0).
void refreshUser(const UserStats& stats, UserData& data);

// The "/track" figures of a user that refreshUser has just updated from the same stats, or nothing
// when the floor is unknown or the coordinate conversion fails.
std::optional<TrackFigures> trackFigures(const UserStats& stats, const UserData& data,
                                         const FloorState& floor, const ProjectiveToRealWorld& convert);

}  // namespace corvane
