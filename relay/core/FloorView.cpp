/*
 * Keeps the state behind the floor view and renders it as JSON. onInput() counts messages per
 * input, and onOutput() updates people and the log; the two JSON methods only read that state. A
 * snapshot's log position is held by the caller, so several readers can share one view.
 */
#include "FloorView.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace corvane::relay {
namespace {
// A Kinect-class sensor's horizontal field of view, degrees (1.0145 rad).
constexpr double kHorizontalFovDeg = 58.12;
}  // namespace

FloorView::FloorView(std::vector<ViewSensor> sensors) : sensors_(std::move(sensors)), inputs_(sensors_.size()) {}

void FloorView::onInput(std::size_t input, int64_t nowMs) {
  if (input >= inputs_.size()) return;
  InputStats& s = inputs_[input];
  // Messages at 5200 and 5900 ms count in second 5. One at 6100 moves that 2 to lastSecond,
  // whereas one at 8000 instead would store 0, because second 7 was empty.
  const int64_t second = nowMs / 1000;
  if (second != s.bucketSecond) {
    s.lastSecond = second == s.bucketSecond + 1 ? s.thisSecond : 0;
    s.thisSecond = 0;
    s.bucketSecond = second;
  }
  ++s.thisSecond;
  s.lastMs = nowMs;
}

void FloorView::onOutput(const TrackerMessage& m, int64_t nowMs, int64_t wallMs) {
  switch (m.kind) {
    case MessageKind::Birth:
      // A birth brings no position, so tracked stays false and snapshots leave the person out
      // until the first track.
      people_[m.slot] = Person{0, 0, nowMs, false};
      break;
    case MessageKind::Track: {
      Person& p = people_[m.slot];
      // Also creates the person when no birth was seen. Returning here keeps position updates out
      // of the log.
      p = {m.track.floorXMm, m.track.floorZMm, nowMs, true};
      return;
    }
    case MessageKind::Death:
      people_.erase(m.slot);
      break;
    default:
      return;
  }
  // The address loses its first character in the log text. Numbers are never reused, even after
  // old entries are removed.
  log_.push_back({nextSeq_++, wallMs, std::string(addressOf(m.kind)).substr(1) + " " + std::to_string(m.slot)});
  if (log_.size() > kLogEntries) log_.pop_front();
}

std::string FloorView::roomJson() const {
  nlohmann::json room;
  room["fovDeg"] = kHorizontalFovDeg;
  room["sensors"] = nlohmann::json::array();
  for (const auto& s : sensors_) {
    room["sensors"].push_back({{"name", s.name},
                               {"xMm", s.placement.xMm},
                               {"zMm", s.placement.zMm},
                               {"headingDeg", s.placement.headingDeg},
                               {"tiltDownDeg", s.placement.tiltDownDeg}});
  }
  return room.dump();
}

std::string FloorView::snapshotJson(int64_t nowMs, uint64_t& afterSeq) const {
  nlohmann::json snap;
  snap["people"] = nlohmann::json::array();
  for (const auto& [slot, p] : people_) {
    if (!p.tracked) continue;
    snap["people"].push_back({{"slot", slot}, {"xMm", std::round(p.xMm)}, {"zMm", std::round(p.zMm)}, {"ageMs", nowMs - p.lastMs}});
  }
  snap["sensors"] = nlohmann::json::array();
  for (const auto& s : inputs_) {
    // Only onInput() moves the buckets, so a silent input lags behind. With bucketSecond 5, a
    // snapshot in second 5 reads lastSecond, one in second 6 reads the now complete thisSecond,
    // and later ones read 0.
    const int64_t second = nowMs / 1000;
    // Messages in the last whole second; a second with nothing in it counts as 0.
    const uint32_t rate = second == s.bucketSecond ? s.lastSecond : second == s.bucketSecond + 1 ? s.thisSecond : 0;
    // An input that has had no message still has lastMs at -1 and gives null rather than a false
    // age.
    snap["sensors"].push_back({{"ratePerS", rate}, {"sinceLastMs", s.lastMs < 0 ? nlohmann::json() : nlohmann::json(nowMs - s.lastMs)}});
  }
  snap["log"] = nlohmann::json::array();
  for (const auto& e : log_) {
    // With afterSeq 12 and entries 11 to 14, this sends 13 and 14 and leaves afterSeq at 14.
    if (e.seq <= afterSeq) continue;
    snap["log"].push_back({{"seq", e.seq}, {"wallMs", e.wallMs}, {"text", e.text}});
    afterSeq = e.seq;
  }
  return snap.dump();
}

}  // namespace corvane::relay
