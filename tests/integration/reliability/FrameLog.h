#pragma once
// Reading what the frame-log preload (FrameLogPreload.cpp) wrote about a tracker run: its sensor waits
// in order, and every datagram it sent with the frame that sent it and what the send returned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OscDecode.h"

namespace corvane::test {

struct LoggedFrame {
  uint32_t id = 0;           // the depth generator's frame id, from 1
  long long takenNs = 0;     // CLOCK_MONOTONIC when the wait returned
  uint64_t timestampUs = 0;  // the depth generator's timestamp of the frame
  std::size_t firstSend = 0;  // its sends are sends[firstSend, endSend)
  std::size_t endSend = 0;
};

struct LoggedWaitFailure {
  uint32_t status = 0;  // the OpenNI status the wait returned
  long long atNs = 0;
  std::size_t framesBefore = 0;  // successful waits before this one
};

// One message the tracker sent. A send that failed and was tried again at once with the same bytes,
// in the same frame, is one message with several attempts: times from the first, result of the last.
struct LoggedSend {
  long long startNs = 0;  // CLOCK_MONOTONIC around the send call
  long long endNs = 0;
  long result = 0;  // bytes sent, or -errno
  int attempts = 1;
  int firstError = 0;  // errno of the first attempt when it failed, else 0
  std::vector<uint8_t> bytes;
  OscMessageSeen message;  // the datagram decoded
  bool delivered() const { return result == static_cast<long>(bytes.size()); }
};

struct FrameLog {
  std::vector<LoggedFrame> frames;
  std::vector<LoggedWaitFailure> waitFailures;
  std::vector<LoggedSend> sends;
};

// Throws std::runtime_error naming the file and line when the log cannot be read, a line is
// malformed, a datagram does not decode, or a send comes before any frame.
FrameLog readFrameLog(const std::string& path);

// CLOCK_MONOTONIC now, on the clock the log uses.
long long monotonicNowNs();

}  // namespace corvane::test
