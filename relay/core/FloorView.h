#pragma once
// What the live floor view shows, kept from the relay's streams: every person the relay sends, with
// their last room position; a log of births and deaths with their times; and per input how many
// messages came in the last second and how long ago the last one came. Snapshots are JSON texts for
// the page.
//
// Everything here is bounded, so a view left open for hours keeps a steady memory: the people are at
// most the room's slots, the log keeps its last kLogEntries entries, and the message rate is counted
// in one-second buckets. Cost: a few operations a message; a snapshot is linear in the people.
// Not thread-safe: the caller locks (the relay's thread writes, the server's threads read).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "RoomPlacement.h"
#include "TrackerMessage.h"

namespace corvane::relay {

struct ViewSensor {
  std::string name;
  SensorPlacement placement;
};

class FloorView {
 public:
  // The log keeps this many entries: several minutes of a busy room, a few kilobytes.
  static constexpr std::size_t kLogEntries = 200;

  explicit FloorView(std::vector<ViewSensor> sensors);

  // A message came in on this input.
  void onInput(std::size_t input, int64_t nowMs);
  // A message went out; wallMs is the clock time of it, for the log.
  void onOutput(const TrackerMessage& message, int64_t nowMs, int64_t wallMs);

  // {"sensors": [{"name", "xMm", "zMm", "headingDeg", "tiltDownDeg"}], "fovDeg": 58.1}
  std::string roomJson() const;
  // {"people": [{"slot", "xMm", "zMm", "ageMs"}], "sensors": [{"ratePerS", "sinceLastMs"}],
  //  "log": [{"seq", "wallMs", "text"}]} with the log entries after afterSeq; afterSeq is moved on.
  std::string snapshotJson(int64_t nowMs, uint64_t& afterSeq) const;

 private:
  struct Person {
    double xMm = 0;
    double zMm = 0;
    int64_t lastMs = 0;
    bool tracked = false;
  };
  struct InputStats {
    int64_t lastMs = -1;
    int64_t bucketSecond = 0;
    uint32_t thisSecond = 0;
    uint32_t lastSecond = 0;
  };
  struct LogEntry {
    uint64_t seq;
    int64_t wallMs;
    std::string text;
  };

  std::vector<ViewSensor> sensors_;
  std::vector<InputStats> inputs_;
  std::map<int32_t, Person> people_;
  std::deque<LogEntry> log_;
  uint64_t nextSeq_ = 1;
};

}  // namespace corvane::relay
