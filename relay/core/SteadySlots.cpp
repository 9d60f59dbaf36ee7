/*
 * Runs each slot through the states Free, Alive and DeathHeld and forwards, swallows or adds
 * messages on the way. A slot message first triggers the time step, so deaths already due go out
 * ahead of it, and then moves its own slot. nextDeadlineMs works from the same times as onTime, so
 * a caller can sleep until then and call onTime.
 */
#include "SteadySlots.h"

#include <algorithm>

namespace corvane::relay {

void SteadySlots::sendBirthTriple(int32_t slot, std::vector<TrackerMessage>& out) {
  for (MessageKind k : {MessageKind::Birth, MessageKind::Randinit, MessageKind::Start}) {
    out.push_back(makeSlotMessage(k, slot));
  }
}

void SteadySlots::onMessage(const TrackerMessage& m, int64_t nowMs, std::vector<TrackerMessage>& out) {
  // Leaving here also keeps Other messages, whose slot may be 0, away from the table index below.
  // They do not run the time step.
  if (!times_.any() || m.kind == MessageKind::Other) {
    out.push_back(m);
    return;
  }
  onTime(nowMs, out);
  Slot& s = slots_[static_cast<std::size_t>(m.slot - kFirstSlot)];
  switch (m.kind) {
    case MessageKind::Birth:
      if (s.state == State::DeathHeld) {
        // Going back to Alive is what cancels the held death. Each flag swallows one message and
        // is then cleared.
        s.dropRandinit = s.dropStart = true;
      } else {
        if (s.state == State::Alive) out.push_back(makeSlotMessage(MessageKind::Death, m.slot));
        s.dropRandinit = s.dropStart = false;
        out.push_back(m);
      }
      s.state = State::Alive;
      break;
    case MessageKind::Randinit:
    case MessageKind::Start: {
      bool& drop = m.kind == MessageKind::Randinit ? s.dropRandinit : s.dropStart;
      if (!drop) out.push_back(m);
      drop = false;
      break;
    }
    case MessageKind::Track:
      // A track in DeathHeld gets no triple: the receiver was never told of the death, so the
      // person simply goes on.
      if (s.state == State::Free) sendBirthTriple(m.slot, out);
      s.state = State::Alive;
      out.push_back(m);
      break;
    case MessageKind::Death:
      if (s.state == State::Alive) {
        // Tests whether a grace time is set, not its value: a grace of 0 still holds the death
        // until the next time step.
        if (times_.graceMs) {
          s.state = State::DeathHeld;
          s.deathHeldSinceMs = nowMs;
        } else {
          s.state = State::Free;
          out.push_back(m);
        }
      }
      break;
    case MessageKind::Other:
      break;
  }
  s.lastHeardMs = nowMs;
}

void SteadySlots::onTime(int64_t nowMs, std::vector<TrackerMessage>& out) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // DeathHeld is entered only when graceMs is set, so the dereference always finds a value.
    const bool graceOver = s.state == State::DeathHeld && nowMs - s.deathHeldSinceMs >= *times_.graceMs;
    const bool silent = s.state == State::Alive && times_.silenceMs && nowMs - s.lastHeardMs >= *times_.silenceMs;
    if (graceOver || silent) {
      s.state = State::Free;
      out.push_back(makeSlotMessage(MessageKind::Death, static_cast<int32_t>(i) + kFirstSlot));
    }
  }
}

std::optional<int64_t> SteadySlots::nextDeadlineMs() const {
  std::optional<int64_t> next;
  auto consider = [&next](int64_t t) { next = next ? std::min(*next, t) : t; };
  for (const Slot& s : slots_) {
    if (s.state == State::DeathHeld) consider(s.deathHeldSinceMs + *times_.graceMs);
    if (s.state == State::Alive && times_.silenceMs) consider(s.lastHeardMs + *times_.silenceMs);
  }
  return next;
}

}  // namespace corvane::relay
