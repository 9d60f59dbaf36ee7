/*
 * Turns depth frames into results that several nodes can share, with one analysis and one lock per
 * depth node. A node finds its analysis through a registry, then asks for a result by frame id;
 * the first request for a frame runs the analysis under the lock and later ones get the stored
 * result. Results come from a pool and are told to be free by their reference count, so a node
 * must hold its shared_ptr for as long as it reads the data.
 */
#include "SharedAnalysis.h"

#include <algorithm>
#include <map>

namespace corvane::people::module {

// The registry holds weak pointers, so it keeps no analysis alive. Expired entries are swept
// first, so a key used again after its nodes are gone starts with a fresh analysis.
std::shared_ptr<SharedAnalysis> SharedAnalysis::forDepthNode(const void* key) {
  static std::mutex registryMutex;
  static std::map<const void*, std::weak_ptr<SharedAnalysis>> registry;
  std::lock_guard<std::mutex> lock(registryMutex);
  for (auto it = registry.begin(); it != registry.end();) {
    it = it->second.expired() ? registry.erase(it) : std::next(it);
  }
  std::weak_ptr<SharedAnalysis>& slot = registry[key];
  // The last holder can let go without taking registryMutex, so the slot may expire even after the
  // sweep; lock() settles it.
  std::shared_ptr<SharedAnalysis> shared = slot.lock();
  if (!shared) {
    shared = std::make_shared<SharedAnalysis>();
    slot = shared;
  }
  return shared;
}

void SharedAnalysis::prepare(const CameraModel& camera) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!analysis_ || analysis_->camera() != camera) analysis_ = std::make_unique<PeopleAnalysis>(camera, tuning_);
}

std::optional<std::string> SharedAnalysis::setTuningValue(const std::string& name, double value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Work on a copy, so that a refused name or value leaves both the tuning and the running
  // analysis as they were.
  AnalysisTuning tuning = tuning_;
  if (auto fault = people::setTuningValue(tuning, name, value)) return fault;
  tuning_ = tuning;
  if (analysis_) analysis_ = std::make_unique<PeopleAnalysis>(analysis_->camera(), tuning_);
  return std::nullopt;
}

std::shared_ptr<const FrameResult> SharedAnalysis::emptyResult(const CameraModel& camera) {
  auto result = std::make_shared<FrameResult>();
  result->camera = camera;
  result->labels.assign(static_cast<size_t>(camera.width) * static_cast<size_t>(camera.height), 0);
  return result;
}

std::shared_ptr<FrameResult> SharedAnalysis::recycledResult(const CameraModel& camera) {
  std::shared_ptr<FrameResult> result;
  for (const auto& candidate : pool_) {
    // Held by the pool alone: no node reads it any more.
    if (candidate.use_count() == 1) {
      result = candidate;
      break;
    }
  }
  if (!result) {
    result = std::make_shared<FrameResult>();
    pool_.push_back(result);
  }
  result->camera = camera;
  result->labels.resize(static_cast<size_t>(camera.width) * static_cast<size_t>(camera.height));
  return result;
}

std::shared_ptr<const FrameResult> SharedAnalysis::resultFor(uint32_t frameId, uint64_t timestampUs,
                                                             const uint16_t* depthMm, const CameraModel& camera) {
  if (frameId == 0) return emptyResult(camera);
  std::lock_guard<std::mutex> lock(mutex_);
  if (latest_ && latest_->frameId == frameId && latest_->camera == camera) return latest_;
  if (!analysis_ || analysis_->camera() != camera) analysis_ = std::make_unique<PeopleAnalysis>(camera, tuning_);
  // Drop our own reference before searching the pool: with it the previous result counts at least
  // 2 and could not be reused, even when no node holds it.
  latest_.reset();
  std::shared_ptr<FrameResult> result = recycledResult(camera);
  result->frameId = frameId;
  result->timestampUs = timestampUs;
  if (depthMm != nullptr) {
    analysis_->analyze(depthMm, static_cast<int64_t>(timestampUs), result->labels.data());
    result->floor = analysis_->floor();
    result->users = analysis_->users();
  } else {
    // A recycled buffer still carries the labels of an older frame, and resize() does not clear
    // them.
    std::fill(result->labels.begin(), result->labels.end(), uint16_t{0});
    result->floor.reset();
    result->users.clear();
  }
  latest_ = result;
  return latest_;
}

}  // namespace corvane::people::module
