/*
 * Carries each datagram from decoding to the list of datagrams to send. Outside pass-through,
 * messages go through the SteadySlots of their input, then through the RoomFusion shared by the
 * inputs if there is a room, and emit encodes the result. Time drives the same path through
 * onTime, which a caller is to run when nextDeadlineMs falls due.
 */
#include "RelayCore.h"

#include "OscWire.h"

namespace corvane::relay {

// An input number indexes steady_ and refusals_ directly, so it has to be below settings.inputs.
RelayCore::RelayCore(const CoreSettings& settings)
    : passThrough_(!settings.room && !settings.times.any()),
      steady_(settings.inputs, SteadySlots(settings.times)),
      refusals_(settings.inputs) {
  if (settings.room) room_.emplace(*settings.room, settings.surfaceToAxisMm);
}

void RelayCore::emit(const std::vector<TrackerMessage>& messages, int64_t nowMs, std::vector<Outgoing>& out) {
  for (const TrackerMessage& m : messages) {
    if (observer_ != nullptr) observer_->onOutput(m, nowMs);
    Outgoing o;
    // The message is encoded once here and the bundled form is built around those same bytes, so
    // both kinds of destination get the same content.
    o.plain.push_back(plainForm(m));
    o.bundled = bundleAround(o.plain.front());
    out.push_back(std::move(o));
  }
}

void RelayCore::onDatagram(std::size_t input, const char* data, std::size_t size, int64_t nowMs,
                           std::vector<Outgoing>& out) {
  DecodedDatagram decoded = decodeDatagram(data, size, !passThrough_);
  if (!decoded.error.empty()) {
    refusals_[input].count++;
    refusals_[input].lastReason = decoded.error;
    return;
  }
  if (observer_ != nullptr) observer_->onInput(input, nowMs);
  if (passThrough_) {
    // This second decoding checks the vocabulary. If it refuses the datagram, the observer hears
    // of no output, yet the datagram is still sent.
    if (observer_ != nullptr) {
      // Passed through unread; read here only for the view.
      for (const TrackerMessage& m : decodeDatagram(data, size).messages) observer_->onOutput(m, nowMs);
    }
    Outgoing o;
    o.bundled.assign(data, size);
    // With the vocabulary unchecked every message is of kind Other, but its element holds the
    // received bytes, which is all that is needed here.
    for (auto& m : decoded.messages) o.plain.push_back(std::move(m.element));
    out.push_back(std::move(o));
    return;
  }
  forward(input, decoded.messages, nowMs, out);
}

void RelayCore::forward(std::size_t input, std::vector<TrackerMessage>& messages, int64_t nowMs,
                        std::vector<Outgoing>& out) {
  steadyOut_.clear();
  for (const TrackerMessage& m : messages) steady_[input].onMessage(m, nowMs, steadyOut_);
  if (!room_) {
    emit(steadyOut_, nowMs, out);
    return;
  }
  roomOut_.clear();
  for (const TrackerMessage& m : steadyOut_) room_->onMessage(input, m, nowMs, roomOut_);
  emit(roomOut_, nowMs, out);
}

void RelayCore::onTime(int64_t nowMs, std::vector<Outgoing>& out) {
  if (passThrough_) return;
  for (std::size_t input = 0; input < steady_.size(); ++input) {
    // Cleared for each input, because the room has to be told which input a message came from.
    steadyOut_.clear();
    steady_[input].onTime(nowMs, steadyOut_);
    if (steadyOut_.empty()) continue;
    if (!room_) {
      emit(steadyOut_, nowMs, out);
      continue;
    }
    roomOut_.clear();
    for (const TrackerMessage& m : steadyOut_) room_->onMessage(input, m, nowMs, roomOut_);
    emit(roomOut_, nowMs, out);
  }
}

std::optional<int64_t> RelayCore::nextDeadlineMs() const {
  std::optional<int64_t> next;
  for (const SteadySlots& s : steady_) {
    const auto t = s.nextDeadlineMs();
    // With deadlines of 500, none and 300 the result is 300; with none at all it stays empty.
    if (t && (!next || *t < *next)) next = t;
  }
  return next;
}

}  // namespace corvane::relay
