#pragma once
// Delivers depth frames from a FrameSource on a thread of its own, one every 1/30 s of the steady clock,
// and hands the newest one to the consumer.
//
// Frame n (ids from 1) is due at origin + n/30 s, computed from n each time so the rate never drifts;
// its timestamp is that nominal time in microseconds, n * 1000000 / 30. The thread renders frame n ahead
// and publishes it when it is due. A consumer that falls behind gets the newest frame; the ones in
// between are dropped. When the thread itself was held up (the process was stopped and continued), it
// does what a sensor does: the frames that went by meanwhile are passed over in the source, never
// made, and the next one published is the one due now, its id and timestamp telling how many passed.
// Frames only made late (a slow machine) are published as soon as they are made. After the last
// allowed frame (lastFrameId), or when the source ends or fails, nothing more is published.
//
// Buffers: three of kFramePixels each. The thread renders into one, the newest published frame waits in
// the second, and the consumer reads the third (current()), which stays valid and unchanged until its
// next takeNewest().
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "FrameSource.h"

namespace corvane::sensor {

class FrameProducer {
 public:
  // onPublished runs on the producer thread after each frame is published.
  FrameProducer(std::unique_ptr<scene::FrameSource> source, std::optional<uint32_t> lastFrameId,
                std::function<void()> onPublished);
  ~FrameProducer();
  FrameProducer(const FrameProducer&) = delete;
  FrameProducer& operator=(const FrameProducer&) = delete;

  // Starts the thread; the next frame is due one period from now. Does nothing when running.
  void start();
  // Stops and joins the thread. Does nothing when stopped.
  void stop();
  bool running() const { return thread_.joinable(); }

  // Whether a frame newer than current() has been published, and its timestamp.
  bool hasNewFrame(uint64_t& timestampUs) const;
  // Makes the newest published frame current. False (and current() unchanged) when there is none new.
  bool takeNewest();

  // The current frame: kFramePixels depth values, all 0 before the first takeNewest().
  const uint16_t* current() const { return current_.data(); }
  uint16_t* current() { return current_.data(); }
  uint32_t currentId() const { return currentId_; }
  uint64_t currentTimestampUs() const { return currentTimestampUs_; }

  static uint64_t timestampUsOf(uint32_t frameId) { return static_cast<uint64_t>(frameId) * 1000000u / 30u; }

 private:
  void run(std::chrono::steady_clock::time_point origin, uint32_t firstId);
  void produce(std::chrono::steady_clock::time_point origin, uint32_t firstId);

  std::unique_ptr<scene::FrameSource> source_;
  const std::optional<uint32_t> lastFrameId_;
  const std::function<void()> onPublished_;

  std::vector<uint16_t> rendering_;  // the thread's own
  std::vector<uint16_t> ready_;      // guarded by mutex_
  std::vector<uint16_t> current_;    // the consumer's own

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;  // guarded by mutex_
  uint32_t readyId_ = 0;   // guarded by mutex_
  std::atomic<bool> newFrame_{false};
  // The thread's while it runs, start()'s while it does not:
  uint32_t nextId_ = 1;     // the next frame to publish
  bool rendered_ = false;   // rendering_ already holds frame nextId_
  bool exhausted_ = false;  // the source has no more frames

  uint32_t currentId_ = 0;
  uint64_t currentTimestampUs_ = 0;
  std::thread thread_;
};

}  // namespace corvane::sensor
