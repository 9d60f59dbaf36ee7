#pragma once
// How a user's motion is learnt from frame to frame, in the image (LabelPrediction) and along the
// floor (IdentityTracker) alike: a running mean of the per-frame step with weight kWeight, fast
// enough to follow a walker within a few frames, so a centre that jumps when a user is half hidden
// for a frame moves the estimate only half as far. A frame teaches the step only when the user
// shows about as much of themselves as in the frame before (at least kMinShownShare of its pixels,
// at most 1 / kMinShownShare of them): someone coming out from behind another, or going behind
// them, moves their centre with what shows, not with them.
namespace corvane::people::stepLearning {

inline constexpr float kWeight = 0.5f;
inline constexpr float kMinShownShare = 0.8f;

// Whether a frame showing pixelsNow of a user, after pixelsBefore, teaches the step.
inline bool comparable(float pixelsNow, float pixelsBefore) {
  return pixelsNow >= kMinShownShare * pixelsBefore && pixelsBefore >= kMinShownShare * pixelsNow;
}

// The running mean of the step after a frame that moved the user by observed.
template <typename Step>
Step blend(Step step, Step observed) {
  return (1.0f - kWeight) * step + kWeight * observed;
}

}  // namespace corvane::people::stepLearning
