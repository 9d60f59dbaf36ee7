#pragma once
// One people analysis per depth node, shared by the scene analyzer and the user generator that
// read it: whichever node updates first to a depth frame analyses it, the other takes the same
// result. Results are immutable once published; a node holds the one it last updated to, so its
// label map, floor and users stay unchanged until its own next update, whatever the other node does.
// Result buffers are recycled once no node holds them, so a steady run allocates nothing per frame.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Geometry.h"
#include "PeopleAnalysis.h"
#include "Tuning.h"
#include "Vocabulary.h"

namespace corvane::people::module {

struct FrameResult {
  uint32_t frameId = 0;        // the depth node's frame id, 0 before its first frame
  uint64_t timestampUs = 0;
  CameraModel camera;
  std::vector<uint16_t> labels;  // camera.width x camera.height user ids, 0 = no user
  std::optional<Plane> floor;
  std::vector<TrackedUser> users;  // sorted by id
};

class SharedAnalysis {
 public:
  // The analysis of the depth node identified by key (its handle), made on first use; it lives as
  // long as some node holds it.
  static std::shared_ptr<SharedAnalysis> forDepthNode(const void* key);

  // Builds the analysis for this camera now (its buffers are some megabytes), so that the first
  // frame costs no more than any other.
  void prepare(const CameraModel& camera);

  // The result for this depth frame: analysed now if no node asked for it before. depthMm may be null
  // (a depth node without a frame): the result then has no users and no floor. Frame id 0 is never
  // analysed.
  std::shared_ptr<const FrameResult> resultFor(uint32_t frameId, uint64_t timestampUs, const uint16_t* depthMm,
                                               const CameraModel& camera);

  // Sets the tuning value called name (Tuning.h) for the frames from the next one on; the analysis
  // starts over with it. The failure names the unknown name or the bad value.
  std::optional<std::string> setTuningValue(const std::string& name, double value);

  // A result with no frame, for nodes that have not updated yet.
  static std::shared_ptr<const FrameResult> emptyResult(const CameraModel& camera);

 private:
  std::shared_ptr<FrameResult> recycledResult(const CameraModel& camera);

  std::mutex mutex_;
  AnalysisTuning tuning_;
  std::unique_ptr<PeopleAnalysis> analysis_;
  std::shared_ptr<const FrameResult> latest_;
  std::vector<std::shared_ptr<FrameResult>> pool_;
};

}  // namespace corvane::people::module
