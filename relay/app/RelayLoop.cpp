/*
 * Turns the settings into sockets and then moves datagrams from the inputs through the core to the
 * destinations, all on the calling thread. Each pass of run() waits, drains the readable inputs,
 * gives the core its time-driven turn, sends, and prints statistics when due. outgoing_ carries
 * messages from the core to send(), which empties it, so each call into the core is followed by a
 * send(). Deadlines and reports use the monotonic clock; the real-time clock serves only for
 * comparison with the kernel's arrival stamps.
 */
#include "RelayLoop.h"

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace corvane::relay {
namespace {
// Larger than any UDP datagram, so none is cut short.
constexpr std::size_t kDatagramBufferBytes = 65536;
// The longest wait, so a stop request is seen promptly.
constexpr int kMaxWaitMs = 100;
// Refused datagrams are reported at most this often per input: one sender sending garbage at frame
// rate must not flood the console.
constexpr int64_t kRefusalReportEveryMs = 10000;

CoreSettings coreSettings(const RelaySettings& s) {
  CoreSettings c;
  c.inputs = s.inputs.size();
  c.times = s.times;
  // Room mode needs a placement on every input. They are copied in input order, so index i means
  // the same input in both lists.
  if (s.room) {
    std::vector<SensorPlacement> placements;
    for (const auto& input : s.inputs) placements.push_back(*input.placement);
    c.room = placements;
    c.surfaceToAxisMm = s.surfaceToAxisMm;
  }
  return c;
}

}  // namespace

int64_t realtimeNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A steady clock, so setting the system time neither delays nor triggers a deadline.
int64_t monotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

RelayLoop::RelayLoop(const RelaySettings& settings)
    : core_(coreSettings(settings)), buffer_(kDatagramBufferBytes), statsEverySeconds_(settings.statsEverySeconds) {
  for (const auto& d : settings.destinations) {
    Destination destination;
    destination.address.sin_family = AF_INET;
    destination.address.sin_port = htons(static_cast<uint16_t>(d.port));
    // Resolved once here and kept for the whole run. The rethrow adds the destination as the
    // settings give it, so the user sees which one failed.
    try {
      destination.address.sin_addr.s_addr = resolveIpv4(d.host);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("destination \"" + d.text + "\": " + e.what());
    }
    destination.plain = d.plain;
    destination.text = d.text;
    destinations_.push_back(destination);
  }
  for (const auto& i : settings.inputs) {
    // Left empty when the input names no sender; drain() then accepts datagrams from anyone.
    std::optional<in_addr_t> from;
    if (i.from) from = resolveIpv4(*i.from);
    inputs_.push_back(Input{i.name, InputSocket(i.listenAddress, i.port), from});
  }
}

void RelayLoop::run(const std::atomic<bool>& stop) {
  statsSinceMs_ = monotonicMs();
  std::vector<pollfd> fds;
  // Built once: position i here is input i in inputs_ and in the core, so inputs_ must not change
  // while this runs.
  for (const auto& i : inputs_) fds.push_back({i.socket.fd(), POLLIN, 0});
  while (!stop.load()) {
    int64_t nowMs = monotonicMs();
    int waitMs = kMaxWaitMs;
    // A deadline 30 ms ahead waits 30 ms, an overdue one 0, and one 5 s ahead only 100.
    if (const auto next = core_.nextDeadlineMs()) waitMs = static_cast<int>(std::clamp<int64_t>(*next - nowMs, 0, kMaxWaitMs));
    const int ready = ::poll(fds.data(), fds.size(), waitMs);
    // Read again because poll may have slept up to 100 ms.
    nowMs = monotonicMs();
    if (ready > 0) {
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents & POLLIN) drain(i, nowMs);
      }
    }
    // Runs on every pass, also when poll timed out or a signal interrupted it, so deadlines are
    // met without traffic.
    core_.onTime(nowMs, outgoing_);
    send();
    reportStats(nowMs);
  }
}

void RelayLoop::drain(std::size_t input, int64_t nowMs) {
  Input& in = inputs_[input];
  std::size_t size = 0;
  in_addr_t sender = 0;
  int64_t arrivedNs = 0;
  while (in.socket.receive(buffer_, size, sender, arrivedNs)) {
    if (in.from && sender != *in.from) continue;
    // receive() gives the datagram's full length, so a size above the buffer's means the tail was
    // cut off.
    if (size > buffer_.size()) continue;
    core_.onDatagram(input, buffer_.data(), size, nowMs, outgoing_);
    // Sent at once rather than after the drain, so one input's burst does not delay its first message.
    send();
    // Taken after send(), so the sending counts too. A stamp of 0 means the kernel gave none, and
    // the datagram is left out of the statistics.
    if (statsEverySeconds_ && arrivedNs != 0) stats_.addDatagram(realtimeNs() - arrivedNs);
  }
  reportRefusals(input, nowMs);
}

void RelayLoop::send() {
  for (const Outgoing& o : outgoing_) {
    for (Destination& d : destinations_) {
      if (d.plain) {
        // Drops are counted per datagram: three plain messages can add three, the bundle at most
        // one.
        for (const auto& p : o.plain) d.dropped += sender_.sendTo(d.address, p) ? 0 : 1;
      } else {
        d.dropped += sender_.sendTo(d.address, o.bundled) ? 0 : 1;
      }
    }
  }
  outgoing_.clear();
}

void RelayLoop::reportStats(int64_t nowMs) {
  if (!statsEverySeconds_ || nowMs - statsSinceMs_ < *statsEverySeconds_ * 1000LL) return;
  for (Destination& d : destinations_) {
    stats_.addDropped(d.text, d.dropped);
    d.dropped = 0;
  }
  // Divides by the time really elapsed, which can exceed the configured period.
  std::printf("Relay stats: %s.\n", stats_.takeLine(static_cast<double>(nowMs - statsSinceMs_) / 1000.0).c_str());
  std::fflush(stdout);
  statsSinceMs_ = nowMs;
}

void RelayLoop::reportRefusals(std::size_t input, int64_t nowMs) {
  Input& in = inputs_[input];
  const auto& r = core_.refusals(input);
  // r.count is a running total: at 50 with 20 already reported, the line says 30. Refusals held
  // back by the interval stay in the difference for a later report.
  if (r.count == in.refusedReported || nowMs - in.lastReportMs < kRefusalReportEveryMs) return;
  std::fprintf(stderr, "corvane-relay: %s: dropped %llu datagram(s) that the relay cannot read; the last: %s\n",
               in.name.c_str(), static_cast<unsigned long long>(r.count - in.refusedReported), r.lastReason.c_str());
  in.refusedReported = r.count;
  in.lastReportMs = nowMs;
}

}  // namespace corvane::relay
