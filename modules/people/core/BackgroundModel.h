#pragma once
// Learns the static scene, per pixel, and marks the pixels that something stands in front of.
//
// Each pixel keeps a background depth. During the first kLearnFrames the background takes the
// farthest reading seen, so the room is learnt before anyone is reported. Afterwards, per frame:
// - a reading within the pixel's band of the background (kBandBaseMm plus a share growing with the
//   square of the depth, above a Kinect-class sensor's noise and depth steps) refines it by a
//   running mean;
// - a reading farther than the band shows what was hidden: the background jumps to it;
// - a reading nearer than the band is foreground. If it stays within the band of one depth for
//   kAbsorbFrames on a pixel that carries no user label, it is something put down (a chair, a bag)
//   and becomes background. Pixels of users are never absorbed, so a person standing still stays
//   foreground for as long as they stay a user.
// Pixels without a reading (0) are neither foreground nor learnt.
//
// Cost: one vectorised pass over the map, a second one that works on foreground pixels only; 6 bytes
// of state per pixel.
// Fails for a person who stands in view, unmoving, from the start (learnt as background until they
// move), and for surfaces within the band of the background (a person pressed against a wall).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvane::people {

class BackgroundModel {
 public:
  BackgroundModel(int width, int height);

  // Folds this frame into the model and writes 1 into foregroundOut (width x height, caller-owned)
  // where the pixel is nearer than the background, 0 elsewhere. previousLabels (the last frame's user
  // labels, 0 = no user; may be null) keeps user pixels from being absorbed.
  void update(const uint16_t* depthMm, const uint16_t* previousLabels, uint8_t* foregroundOut);

  // True while the model still learns the room and reports no foreground.
  bool learning() const { return frames_ < kLearnFrames; }

  // A third of a second at 30 frames per second: enough frames to see the whole room once.
  static constexpr uint32_t kLearnFrames = 10;
  // Five seconds at 30 frames per second: anything still that long and not a person is furniture.
  static constexpr uint16_t kAbsorbFrames = 150;
  // The band's floor: twice the depth noise of a Kinect-class sensor at arm's length.
  static constexpr int kBandBaseMm = 40;

 private:
  std::vector<uint16_t> backgroundMm_;  // 0 = nothing seen yet
  std::vector<uint16_t> candidateAge_;  // frames the pixel has stayed at its nearer candidate depth
  std::vector<uint16_t> candidateMm_;   // the nearer depth a pixel has shown lately
  uint32_t frames_ = 0;
};

}  // namespace corvane::people
