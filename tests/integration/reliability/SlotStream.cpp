/*
 * Runs a state machine over decoded messages: each is counted, checked for form, then judged
 * against the alive slots and any birth triple under way. The first misfit fills fault_, and after
 * it add() counts and changes nothing, so the state stays as the last accepted message left it.
 */
#include "SlotStream.h"

namespace corvane::test {

int SlotState::aliveCount() const {
  int n = 0;
  for (int slot = 1; slot <= 16; ++slot) n += alive[slot] ? 1 : 0;
  return n;
}

std::size_t SlotStream::count(const std::string& address) const {
  const auto it = counts_.find(address);
  return it == counts_.end() ? 0 : it->second;
}

bool SlotStream::refuse(const OscMessageSeen& message, const std::string& why) {
  // The number is 1-based, as add() counts a message before judging it.
  fault_ = "message " + std::to_string(messages_) + " (" + describe(message) + "): " + why;
  return false;
}

bool SlotStream::add(const OscMessageSeen& m) {
  if (!ok()) return false;
  ++messages_;
  ++counts_[m.address];
  const bool isTrack = m.address == "/track";
  const char* expectedTags = isTrack ? "iffiiiii" : "i";
  if (m.address != "/birth" && m.address != "/randinit" && m.address != "/start" && !isTrack &&
      m.address != "/death") {
    return refuse(m, "unknown address");
  }
  // Checked before the slot is read, so that argument 0 is known to be an integer.
  if (m.typeTags != expectedTags) return refuse(m, std::string("type tags are not ") + expectedTags);
  const int slot = m.intArg(0);
  if (slot < 1 || slot > 16) return refuse(m, "slot outside 1 to 16");

  // Within a birth triple only its next message may come.
  static const char* const kTriple[] = {"/birth", "/randinit", "/start"};
  // tripleStep indexes the message due: after "/birth" for slot 4 it is 1, so "/randinit" for slot
  // 4 must follow. At 3 the triple is complete and both fields return to 0.
  if (state_.tripleSlot != 0) {
    if (m.address != kTriple[state_.tripleStep] || slot != state_.tripleSlot) {
      return refuse(m, std::string("the birth triple of slot ") + std::to_string(state_.tripleSlot) +
                           " is broken: " + kTriple[state_.tripleStep] + " was due");
    }
    if (++state_.tripleStep == 3) state_.tripleSlot = state_.tripleStep = 0;
    return true;
  }
  if (m.address == "/randinit" || m.address == "/start") return refuse(m, "outside a birth triple");
  if (m.address == "/birth") {
    if (state_.alive[slot]) return refuse(m, "birth of a slot that is alive");
    // A slot is alive from its "/birth" on, before the triple ends.
    state_.alive[slot] = true;
    state_.tripleSlot = slot;
    state_.tripleStep = 1;
    return true;
  }
  if (!state_.alive[slot]) return refuse(m, "for a slot that is not alive");
  if (m.address == "/death") state_.alive[slot] = false;
  return true;
}

}  // namespace corvane::test
