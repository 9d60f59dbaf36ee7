#pragma once
// Checks a whole logged run from the sender's side: the stream of sent messages must be one a
// receiver can follow (SlotStream), and every frame must track either no slot (no floor) or each
// alive slot exactly once. Keeps the slots' state before every send, so that a receiver that joined
// in the middle can be checked from where it joined.
#include <cstddef>
#include <string>
#include <vector>

#include "FrameLog.h"
#include "SlotStream.h"

namespace corvane::test {

struct SentStream {
  std::string fault;                     // the first fault, empty when none
  std::vector<SlotState> stateBefore;    // stateBefore[i]: the slots before send i; one more at the end
  SlotStream stream;                     // the whole stream folded in
  std::size_t trackingFrames = 0;        // frames that sent at least one "/track"
};

SentStream checkSentStream(const FrameLog& log);

// The number of "/track" messages frame f sent.
std::size_t tracksIn(const FrameLog& log, const LoggedFrame& frame);

}  // namespace corvane::test
