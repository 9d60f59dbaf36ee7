#pragma once
// Where each user's pixels will be in the next frame: the last frame's labels and depths, each
// user's pixels moved by that user's motion across the image.
//
// Each frame, every user's centre in the image (mean column and row of their pixels) is compared
// with the last frame's; the user's motion is learnt from that step as StepLearning says, at most
// kMaxStepPx per frame. The prediction moves each user's pixels by their motion, rounded to
// whole pixels; where two users land on one pixel the nearer one shows, as it would hide the other.
// People who cross keep their own pixels this way: matching this frame against the prediction
// instead of the last frame, each person meets their own pixels, not those of the one passing them.
//
// Cost: a pass over the users' runs, and one over the pixels of the last prediction to clear them. Fails for someone who
// turns around between two frames (the prediction is off by twice their step for one frame).
#include <array>
#include <cstdint>
#include <vector>

#include "IdentityTracker.h"
#include "Segmenter.h"

namespace corvane::people {

class LabelPrediction {
 public:
  LabelPrediction(int width, int height);

  // Learns from this frame's users (runs of regions, idOfRegion the user of each region, 0 none)
  // and writes the prediction for the next frame.
  void update(const uint16_t* depthMm, const std::vector<RegionRun>& runs, const std::vector<uint16_t>& idOfRegion);

  // The predicted labels and depths (width x height, owned here, valid until the next update).
  const uint16_t* labels() const { return labels_.data(); }
  const uint16_t* depthMm() const { return depthMm_.data(); }

  // 40 px a frame is a person sprinting across the view 1.5 m from the sensor.
  static constexpr float kMaxStepPx = 40.0f;

 private:
  struct Motion {
    bool seen = false;  // the user was there in the last frame
    int64_t pixels = 0;
    float centreU = 0.0f;
    float centreV = 0.0f;
    float stepU = 0.0f;
    float stepV = 0.0f;
  };

  int width_;
  int height_;
  std::array<Motion, IdentityTracker::kMaxUsers + 1> motion_{};
  std::vector<uint16_t> labels_;
  std::vector<uint16_t> depthMm_;
  std::vector<RegionRun> written_;  // where the prediction has pixels, to clear them next time
};

}  // namespace corvane::people
