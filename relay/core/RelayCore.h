#pragma once
// The relay between its sockets: datagrams in from the inputs, datagrams out for the destinations,
// with no socket of its own, so the whole path from received bytes to sent bytes is tested without
// a network.
//
// Three ways it works, chosen by the settings:
// - one tracker, nothing asked for: every OSC datagram goes out to the bundled destinations exactly as
//   it came, and its messages one by one to the plain destinations;
// - one tracker with a grace or silence time: its messages through SteadySlots;
// - a room (several sensors placed in it): each input through its own SteadySlots, then RoomFusion.
// Datagrams that are not OSC, or that break the tracker's vocabulary where the relay must read it,
// are dropped and counted per input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RoomFusion.h"
#include "SteadySlots.h"

namespace corvane::relay {

// One datagram to send: `bundled` to the destinations that take what the tracker sends, each of
// `plain` as its own datagram to those that take plain messages.
struct Outgoing {
  std::string bundled;
  std::vector<std::string> plain;
};

struct CoreSettings {
  std::size_t inputs = 1;
  SteadyTimes times;
  // Set for a room: one placement per input.
  std::optional<std::vector<SensorPlacement>> room;
  double surfaceToAxisMm = kDefaultSurfaceToAxisMm;
};

// Told of every message in and every message out, for a view of the stream.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void onInput(std::size_t input, int64_t nowMs) = 0;
  virtual void onOutput(const TrackerMessage& message, int64_t nowMs) = 0;
};

class RelayCore {
 public:
  explicit RelayCore(const CoreSettings& settings);

  // The observer must outlive the core; nullptr for none.
  void setObserver(StreamObserver* observer) { observer_ = observer; }

  void onDatagram(std::size_t input, const char* data, std::size_t size, int64_t nowMs, std::vector<Outgoing>& out);
  void onTime(int64_t nowMs, std::vector<Outgoing>& out);
  std::optional<int64_t> nextDeadlineMs() const;

  // The reason the last datagram of this input was dropped, and how many were.
  struct Refusals {
    uint64_t count = 0;
    std::string lastReason;
  };
  const Refusals& refusals(std::size_t input) const { return refusals_[input]; }

 private:
  void forward(std::size_t input, std::vector<TrackerMessage>& messages, int64_t nowMs, std::vector<Outgoing>& out);
  void emit(const std::vector<TrackerMessage>& messages, int64_t nowMs, std::vector<Outgoing>& out);

  bool passThrough_;
  std::vector<SteadySlots> steady_;
  std::optional<RoomFusion> room_;
  std::vector<Refusals> refusals_;
  StreamObserver* observer_ = nullptr;
  // Scratch for one step, kept to spare allocations.
  std::vector<TrackerMessage> steadyOut_;
  std::vector<TrackerMessage> roomOut_;
};

}  // namespace corvane::relay
