#pragma once
// One room from several sensors: every tracker's people turned into room coordinates, a person seen
// by two sensors in their overlap taken as one, and room-wide slots sent in the tracker's own
// vocabulary (/birth, /randinit, /start, /track, /death) with room floor x and z.
//
// How: each input's slot is a local track. A local track that has no room person yet is matched, at
// its first /track, to the nearest room person within the gate who has no track from the same sensor;
// with none in reach it founds a new room person, who gets the lowest free room slot and a birth
// triple. Once matched, a track stays with its person (hysteresis: attaching needs attachGateMm,
// letting go needs the track to stray beyond releaseMm from where the person is). Of a person's tracks
// one is primary, the one that sees the person best (the largest size, which grows with how much of the
// body is in view): its position, spans and size go out, once per frame of its sensor. Another track
// takes over only when its size beats the primary's by takeOverRatio, or when the primary has been
// quiet for staleMs (its death is being held). A person whose last track dies dies.
//
// A tracker that takes a person up again under another slot (after losing them behind someone) gives
// a new track near where its quiet track was: it joins the same person, so the slot stays.
//
// A person who walks from one view into the next keeps their slot: the second sensor's track is
// matched while the first still follows them (in an overlap), or while the first one's death is held
// for the grace time (across a gap); the gate widens with the time the person has not been seen, at a
// walking pace.
//
// Knobs (mm, ms, a ratio): see FusionKnobs. Cost: a new track is matched against every room person
// (at most 16 per sensor); every other message is a few look-ups. Fails: two people closer together
// than the gate, one seen by a single sensor and the other appearing only in another sensor's view,
// are taken as one; sensors placed wrongly by more than the gate see everyone twice.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "RoomPlacement.h"
#include "TrackerMessage.h"

namespace corvane::relay {

struct FusionKnobs {
  // Two sensors' positions of one person differ by what is left of the visible surface's offset (the
  // body is not a cylinder: up to about 100 mm each), each floor's error, and up to a few frames of
  // walking between the two trackers' frames: 600 mm covers that with room to spare.
  double attachGateMm = 600;
  // A track held by its person until it strays this far: well above the gate, so a person standing at
  // the gate's edge does not flicker between one slot and two.
  double releaseMm = 1000;
  // How fast the gate widens while the person is not seen: a brisk walk.
  double gateGrowthMmPerMs = 1.5;
  // A second sensor takes over a person when it sees 25 % more of the body: enough that two sensors
  // seeing a person about equally well do not hand them back and forth every frame.
  double takeOverRatio = 1.25;
  // A primary quiet this long (a third of a second, ten frames) no longer holds the person.
  int64_t staleMs = 330;
};

class RoomFusion {
 public:
  RoomFusion(const std::vector<SensorPlacement>& sensors, double surfaceToAxisMm, FusionKnobs knobs = {});

  // One message from input `input` (an index into the sensors); the room's messages that follow from
  // it are appended to out.
  void onMessage(std::size_t input, const TrackerMessage& message, int64_t nowMs, std::vector<TrackerMessage>& out);

  std::size_t peopleInRoom() const;

 private:
  struct LocalTrack {
    bool alive = false;
    RoomPoint position;
    TrackFigures figures;
    int64_t lastMs = 0;
    int person = -1;  // index into people_, -1 while unmatched
  };
  struct RoomPerson {
    int32_t slot = 0;  // 0: this entry is free
    RoomPoint position;
    int64_t lastMs = 0;
    std::size_t primaryInput = 0;
    int32_t primarySlot = 0;
    std::vector<std::pair<std::size_t, int32_t>> tracks;  // (input, local slot)
  };

  LocalTrack& local(std::size_t input, int32_t slot);
  void onTrack(std::size_t input, int32_t slot, const TrackFigures& figures, int64_t nowMs,
               std::vector<TrackerMessage>& out);
  void endTrack(std::size_t input, int32_t slot, std::vector<TrackerMessage>& out);
  void attach(std::size_t input, int32_t slot, int64_t nowMs, std::vector<TrackerMessage>& out);
  void detach(std::size_t input, int32_t slot, std::vector<TrackerMessage>& out);
  int32_t lowestFreeSlot() const;

  std::vector<RoomTransform> transforms_;
  FusionKnobs knobs_;
  std::vector<LocalTrack> locals_;  // input * 16 + slot - 1
  std::vector<RoomPerson> people_;
};

}  // namespace corvane::relay
