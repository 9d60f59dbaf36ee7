#pragma once
// Steady people: one tracker's stream with short gaps in a person's life folded away, and a slot that
// falls silent given its death.
//
// A tracker ends a person the first frame their label has no pixels and starts a new one the next
// frame they have some, so a person briefly hidden reaches the receiver as a death and a new birth.
// With a grace time G, a /death is held for G: if the same slot is born again within G, the held death
// and the new birth triple are dropped and the tracks go on as one person; otherwise the death goes out
// when G ends. A tracker that ended, crashed or was unplugged sends nothing more, so with a silence
// time T a slot that has been alive and silent for T gets its /death.
//
// Also, once either is set, the stream out is always well formed: a /track of a slot not alive (the
// relay started while the person was present, or the slot was given its death for silence) gets a
// birth triple first, a /birth of a slot still alive (its /death was lost) gets that /death first, and
// a /death of a slot not alive is dropped. With neither set, every message passes unchanged.
//
// Knobs: graceMs, silenceMs (both optional, milliseconds). Cost: a fixed table of 16 slots; each
// message and each time step is a few comparisons. Times are the caller's monotonic milliseconds; a
// death is sent at the first time step at or after its moment, so its precision is the caller's step.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "TrackerMessage.h"

namespace corvane::relay {

struct SteadyTimes {
  std::optional<int64_t> graceMs;
  std::optional<int64_t> silenceMs;
  bool any() const { return graceMs.has_value() || silenceMs.has_value(); }
};

class SteadySlots {
 public:
  explicit SteadySlots(SteadyTimes times) : times_(times) {}

  // The messages that go on for one received message, appended to out in order. Runs the time step
  // to nowMs first, so a death whose grace ended before this message goes out before it.
  void onMessage(const TrackerMessage& message, int64_t nowMs, std::vector<TrackerMessage>& out);

  // The deaths whose moment has come by nowMs, appended to out.
  void onTime(int64_t nowMs, std::vector<TrackerMessage>& out);

  // When the next death is due, if one is.
  std::optional<int64_t> nextDeadlineMs() const;

 private:
  enum class State { Free, Alive, DeathHeld };
  struct Slot {
    State state = State::Free;
    int64_t lastHeardMs = 0;
    int64_t deathHeldSinceMs = 0;
    // After a folded birth, the /randinit and /start of that birth triple are dropped too.
    bool dropRandinit = false;
    bool dropStart = false;
  };

  void sendBirthTriple(int32_t slot, std::vector<TrackerMessage>& out);

  SteadyTimes times_;
  std::array<Slot, kLastSlot> slots_{};
};

}  // namespace corvane::relay
