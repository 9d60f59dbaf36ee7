#pragma once
// Follows the 16 slots through a stream of tracker messages, as a receiver does, and names the first
// message that does not fit: a birth triple broken or out of order, a track or a death for a slot
// that is not alive, a birth for one that is, a slot outside 1 to 16, an unknown address or wrong
// argument types. A stream taken up in the middle starts from the state the slots were in.
#include <array>
#include <cstddef>
#include <map>
#include <string>

#include "OscDecode.h"

namespace corvane::test {

struct SlotState {
  std::array<bool, 17> alive{};  // by slot; element 0 unused
  int tripleSlot = 0;            // slot whose birth triple is under way, 0 when none
  int tripleStep = 0;            // messages of it seen so far: 1 after "/birth", 2 after "/randinit"

  int aliveCount() const;
};

class SlotStream {
 public:
  SlotStream() = default;
  explicit SlotStream(const SlotState& start) : state_(start) {}

  // Folds in the next message. False at the first one that does not fit, and for every one after
  // it; fault() then names it.
  bool add(const OscMessageSeen& message);

  const SlotState& state() const { return state_; }
  const std::string& fault() const { return fault_; }
  bool ok() const { return fault_.empty(); }
  std::size_t messages() const { return messages_; }
  std::size_t count(const std::string& address) const;
  const std::map<std::string, std::size_t>& counts() const { return counts_; }

 private:
  bool refuse(const OscMessageSeen& message, const std::string& why);

  SlotState state_;
  std::string fault_;
  std::size_t messages_ = 0;
  std::map<std::string, std::size_t> counts_;
};

}  // namespace corvane::test
