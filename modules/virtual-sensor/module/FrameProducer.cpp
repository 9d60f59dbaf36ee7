#include "FrameProducer.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "ConsoleText.h"
#include "SensorGeometry.h"

namespace corvane::sensor {
namespace {

using Clock = std::chrono::steady_clock;

// Offset of frame n's due time from the origin: n / 30 s, exact to the nanosecond, never accumulated.
Clock::duration dueOffset(uint32_t frameId) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::nanoseconds(static_cast<int64_t>(frameId) * 1000000000 / scene::kFramesPerSecond));
}

// Far longer than a frame takes to make (5 ms; some tens under a sanitizer on a loaded machine) plus a
// scheduler's delay. A thread held up longer than this, beyond the sleeps it asked for, was stopped
// (SIGSTOP, a debugger, a suspended machine). Frames merely made late, one after another, are still
// all given, so that a slow machine sees every frame of a scene.
constexpr std::chrono::milliseconds kHeldUp{250};

// The id of the last frame due by now: frame n is due at origin + n/30 s.
uint32_t latestDueId(Clock::time_point origin, Clock::time_point now) {
  if (now < origin) return 0;
  const auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - origin).count();
  const auto id = static_cast<uint64_t>(elapsedNs) * scene::kFramesPerSecond / 1000000000u;
  return static_cast<uint32_t>(std::min<uint64_t>(id, UINT32_MAX));
}

}  // namespace

FrameProducer::FrameProducer(std::unique_ptr<scene::FrameSource> source, std::optional<uint32_t> lastFrameId,
                             std::function<void()> onPublished)
    : source_(std::move(source)),
      lastFrameId_(lastFrameId),
      onPublished_(std::move(onPublished)),
      rendering_(scene::kFramePixels, 0),
      ready_(scene::kFramePixels, 0),
      current_(scene::kFramePixels, 0) {}

FrameProducer::~FrameProducer() { stop(); }

void FrameProducer::start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  // Frame nextId_ is due one period from now.
  const Clock::time_point origin = Clock::now() - dueOffset(nextId_ - 1);
  thread_ = std::thread(&FrameProducer::run, this, origin, nextId_);
}

void FrameProducer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FrameProducer::run(Clock::time_point origin, uint32_t firstId) {
  // Nothing may escape the thread: an exception ends the frames with a line, as a failing source does.
  try {
    produce(origin, firstId);
  } catch (const std::exception& e) {
    exhausted_ = true;
    std::fprintf(stderr, "Corvane virtual sensor: %s; no more frames\n", console::oneLine(e.what()).c_str());
  } catch (...) {
    exhausted_ = true;
    std::fprintf(stderr, "Corvane virtual sensor: frame production failed; no more frames\n");
  }
  // No more frames (or stopping): wait to be stopped.
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return stopping_; });
}

void FrameProducer::produce(Clock::time_point origin, uint32_t firstId) {
  // Since then the thread has only made frames and slept until they were due.
  Clock::time_point mark = Clock::now();
  for (uint32_t id = firstId;;) {
    nextId_ = id;
    if (!rendered_) {
      if (exhausted_ || (lastFrameId_ && id > *lastFrameId_)) return;
      if (!source_->next(rendering_.data())) {
        exhausted_ = true;
        if (source_->failure()) {
          std::fprintf(stderr, "Corvane virtual sensor: %s; no more frames\n",
                       console::oneLine(*source_->failure()).c_str());
        }
        return;
      }
      rendered_ = true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    const Clock::time_point due = origin + dueOffset(id);
    const Clock::time_point sleepFrom = Clock::now();
    // Stopped before the frame was due: it stays rendered and comes first after the next start.
    if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    const Clock::time_point now = Clock::now();
    const Clock::duration slept = std::max(Clock::duration::zero(), due - sleepFrom);
    const uint32_t dueNow = latestDueId(origin, now);
    if (now - mark - slept > kHeldUp && dueNow > id) {
      // The world went on while the thread stood still: as a sensor would, give the frame due now
      // instead of the ones nobody saw, its id and timestamp counting them. Frame id has been taken
      // from the source already.
      lock.unlock();
      rendered_ = false;
      if (!source_->skip(dueNow - id - 1)) {
        exhausted_ = true;
        nextId_ = dueNow;
        return;
      }
      id = dueNow;
      mark = Clock::now();
      continue;
    }
    std::swap(rendering_, ready_);
    readyId_ = id;
    newFrame_ = true;
    rendered_ = false;
    mark = Clock::now();
    lock.unlock();
    onPublished_();
    ++id;
  }
}

bool FrameProducer::hasNewFrame(uint64_t& timestampUs) const {
  if (!newFrame_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  timestampUs = timestampUsOf(readyId_);
  return newFrame_;
}

bool FrameProducer::takeNewest() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!newFrame_) return false;
  std::swap(ready_, current_);
  currentId_ = readyId_;
  currentTimestampUs_ = timestampUsOf(readyId_);
  newFrame_ = false;
  return true;
}

}  // namespace corvane::sensor
