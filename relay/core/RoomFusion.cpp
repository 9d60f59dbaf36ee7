/*
 * Merges the tracks of several sensors into one set of people with slots of their own. onTrack
 * places a track in room coordinates, links it to a person through attach or unlinks it through
 * detach, and sends a message only when the track is that person's primary. The links run both
 * ways, from LocalTrack::person to an index in people_ and from RoomPerson::tracks back, and have
 * to change together. A person is born with the first track and dies with the last.
 */
#include "RoomFusion.h"

#include <algorithm>
#include <limits>

namespace corvane::relay {

RoomFusion::RoomFusion(const std::vector<SensorPlacement>& sensors, double surfaceToAxisMm, FusionKnobs knobs)
    : knobs_(knobs), locals_(sensors.size() * kLastSlot) {
  for (const auto& s : sensors) transforms_.emplace_back(s, surfaceToAxisMm);
}

RoomFusion::LocalTrack& RoomFusion::local(std::size_t input, int32_t slot) {
  // One row of kLastSlot entries per sensor: with slots 1 to 16, input 1 and slot 3 give 1 * 16 +
  // 2 = 18.
  return locals_[input * kLastSlot + static_cast<std::size_t>(slot - kFirstSlot)];
}

std::size_t RoomFusion::peopleInRoom() const {
  return static_cast<std::size_t>(std::count_if(people_.begin(), people_.end(), [](const RoomPerson& p) { return p.slot != 0; }));
}

void RoomFusion::onMessage(std::size_t input, const TrackerMessage& m, int64_t nowMs, std::vector<TrackerMessage>& out) {
  switch (m.kind) {
    case MessageKind::Track:
      onTrack(input, m.slot, m.track, nowMs, out);
      break;
    case MessageKind::Birth:  // a birth of a slot still alive: its death was lost
    case MessageKind::Death:
      endTrack(input, m.slot, out);
      break;
    default:  // the room sends its own birth triples; other addresses have no room meaning
      break;
  }
}

void RoomFusion::onTrack(std::size_t input, int32_t slot, const TrackFigures& figures, int64_t nowMs,
                         std::vector<TrackerMessage>& out) {
  LocalTrack& t = local(input, slot);
  t.alive = true;
  t.position = transforms_[input].toRoom(figures.floorXMm, figures.floorZMm);
  t.figures = figures;
  t.lastMs = nowMs;
  if (t.person >= 0) {
    const RoomPerson& p = people_[static_cast<std::size_t>(t.person)];
    const bool primary = p.primaryInput == input && p.primarySlot == slot;
    // The primary is exempt because the person's position is taken from it. Another track that has
    // moved too far away is released and attached anew below, perhaps as a new person.
    if (!primary && distanceMm(t.position, p.position) > knobs_.releaseMm) detach(input, slot, out);
  }
  if (t.person < 0) attach(input, slot, nowMs, out);

  // Looked up only now, since attach may grow people_ and so invalidate earlier references into
  // it.
  RoomPerson& p = people_[static_cast<std::size_t>(t.person)];
  if (p.primaryInput != input || p.primarySlot != slot) {
    const LocalTrack& primary = local(p.primaryInput, p.primarySlot);
    const bool stale = nowMs - primary.lastMs > knobs_.staleMs;
    const bool better = figures.size > primary.figures.size * knobs_.takeOverRatio;
    // The track stays attached and its figures are stored, but only the primary speaks for a
    // person. If the ratio were 1.25, a fresh primary of size 400 would hold against 500 and yield
    // to 501.
    if (!stale && !better) return;
    p.primaryInput = input;
    p.primarySlot = slot;
  }
  p.position = t.position;
  p.lastMs = nowMs;
  // Only the floor position is converted to the room; the spans and the size go out as the sensor
  // gave them.
  TrackFigures room = figures;
  room.floorXMm = static_cast<float>(t.position.xMm);
  room.floorZMm = static_cast<float>(t.position.zMm);
  out.push_back(makeTrackMessage(p.slot, room));
}

void RoomFusion::attach(std::size_t input, int32_t slot, int64_t nowMs, std::vector<TrackerMessage>& out) {
  LocalTrack& t = local(input, slot);
  int best = -1;
  double bestMm = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < people_.size(); ++i) {
    const RoomPerson& p = people_[i];
    if (p.slot == 0) continue;
    // A sensor never sees one person twice at once; but a track of this sensor that has gone quiet
    // (its death held for the grace time) no longer counts, so a person the tracker took up again
    // under another slot stays one person.
    const bool seenHereAlready = std::any_of(p.tracks.begin(), p.tracks.end(), [&](const auto& tr) {
      return tr.first == input && nowMs - local(tr.first, tr.second).lastMs <= knobs_.staleMs;
    });
    if (seenHereAlready) continue;
    // The longer a person has gone without an update, the farther away a track may be and still
    // join. The max keeps a clock that steps back from shrinking the gate.
    const double gateMm = knobs_.attachGateMm + knobs_.gateGrowthMmPerMs * static_cast<double>(std::max<int64_t>(0, nowMs - p.lastMs));
    const double d = distanceMm(t.position, p.position);
    if (d <= gateMm && d < bestMm) {
      best = static_cast<int>(i);
      bestMm = d;
    }
  }
  if (best < 0) {
    auto freeEntry = std::find_if(people_.begin(), people_.end(), [](const RoomPerson& p) { return p.slot == 0; });
    if (freeEntry == people_.end()) freeEntry = people_.insert(people_.end(), RoomPerson{});
    RoomPerson& p = *freeEntry;
    p = RoomPerson{};
    p.slot = lowestFreeSlot();
    p.position = t.position;
    p.lastMs = nowMs;
    p.primaryInput = input;
    p.primarySlot = slot;
    best = static_cast<int>(freeEntry - people_.begin());
    // These go out before the first track message of the person, which onTrack appends after
    // attach returns.
    for (MessageKind k : {MessageKind::Birth, MessageKind::Randinit, MessageKind::Start}) out.push_back(makeSlotMessage(k, p.slot));
  }
  people_[static_cast<std::size_t>(best)].tracks.emplace_back(input, slot);
  t.person = best;
}

void RoomFusion::detach(std::size_t input, int32_t slot, std::vector<TrackerMessage>& out) {
  LocalTrack& t = local(input, slot);
  if (t.person < 0) return;
  RoomPerson& p = people_[static_cast<std::size_t>(t.person)];
  t.person = -1;
  p.tracks.erase(std::remove(p.tracks.begin(), p.tracks.end(), std::make_pair(input, slot)), p.tracks.end());
  if (p.tracks.empty()) {
    out.push_back(makeSlotMessage(MessageKind::Death, p.slot));
    // The entry is marked free and not erased, because erasing would shift the indices that other
    // tracks hold in person.
    p.slot = 0;
    return;
  }
  if (p.primaryInput == input && p.primarySlot == slot) {
    // The track that sees the person best of those left takes over.
    auto bestTrack = std::max_element(p.tracks.begin(), p.tracks.end(), [this](const auto& a, const auto& b) {
      return local(a.first, a.second).figures.size < local(b.first, b.second).figures.size;
    });
    p.primaryInput = bestTrack->first;
    p.primarySlot = bestTrack->second;
  }
}

void RoomFusion::endTrack(std::size_t input, int32_t slot, std::vector<TrackerMessage>& out) {
  // Has to come before the reset, which wipes the link that detach follows to the person.
  detach(input, slot, out);
  local(input, slot) = LocalTrack{};
}

int32_t RoomFusion::lowestFreeSlot() const {
  for (int32_t s = kFirstSlot;; ++s) {
    // With slots 1 and 3 taken this gives 2. Free entries hold 0 and so never block a number.
    if (std::none_of(people_.begin(), people_.end(), [s](const RoomPerson& p) { return p.slot == s; })) return s;
  }
}

}  // namespace corvane::relay
