#pragma once
// A request to stop scoring, safe to make from a signal handler: rendering and playback look at it
// before each frame and give up with a failure, so that their temporary recording is still removed.
#include <signal.h>

#include <atomic>

namespace corvane::scoring {

inline std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

inline void requestStop() { stopFlag.store(true); }
inline bool stopRequested() { return stopFlag.load(); }

// Ctrl-C or a termination request asks to stop: the run in progress ends at its next frame.
inline void stopOnInterruptOrTermination() {
  struct sigaction action {};
  action.sa_handler = [](int) { requestStop(); };
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace corvane::scoring
