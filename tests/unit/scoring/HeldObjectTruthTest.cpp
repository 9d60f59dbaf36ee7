// How the scoring counts the renderer's truth around objects: a box a person holds is that person's,
// so their user must cover it, and a box nobody holds is nobody's, so a user on it is a false user.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneRenderer.h"
#include "SceneScorer.h"

namespace corvane::scoring {
namespace {

using scene::kFrameHeight;
using scene::kFramePixels;
using scene::kFrameWidth;

// A person stands by a box until 1 s, carries it from 1 s to 3 s (walking from 2 s), and sets it
// down there; noise off, so that depth and labels are exact.
scene::Scene carryScene() {
  scene::Scene s;
  s.lengthFrames = 150;
  s.sensor = {0, 0, 2500, 25, 0};
  s.room = {-3000, 3000, -300, 8000, 3000};
  s.noise.enabled = false;
  scene::Person p;
  p.speedMmPerS = 1000;
  p.path = {{-1500, 3500, 2}, {0, 3500, 2}};
  p.leaveAtEnd = false;
  s.people.push_back(p);
  scene::FurnitureBox box;
  box.xMm = -1100;
  box.zMm = 3500;
  box.widthMm = box.depthMm = 350;
  box.heightMm = 300;
  box.holds = {{0, 1, 3, 600}};
  s.furniture.push_back(box);
  return s;
}

struct Rendered {
  std::vector<uint16_t> labels = std::vector<uint16_t>(kFramePixels);
  std::vector<bool> box = std::vector<bool>(kFramePixels);  // the pixels that show the box
};

Rendered render(const scene::Scene& s, uint32_t frame) {
  Rendered r;
  std::vector<uint16_t> depth(kFramePixels), bareLabels(kFramePixels);
  scene::SceneRenderer with(s);
  with.render(frame, depth.data(), r.labels.data());
  scene::Scene bare = s;
  bare.furniture.clear();
  scene::SceneRenderer without(bare);
  without.render(frame, depth.data(), bareLabels.data());
  for (std::size_t i = 0; i < kFramePixels; ++i) r.box[i] = with.idealDepthMm()[i] != without.idealDepthMm()[i];
  return r;
}

// Scores one frame with the given user map.
SceneScore scoreOne(const std::vector<uint16_t>& truth, const std::vector<uint16_t>& users) {
  SceneScorer scorer(kFrameWidth, kFrameHeight, std::nullopt);
  scorer.addFrame(0, truth.data(), users.data(), std::nullopt);
  return scorer.score();
}

TEST(HeldObjectTruth, AHeldBoxIsItsHoldersAndAFreeBoxIsNobodys) {
  const scene::Scene s = carryScene();
  // Held and carried at 2.5 s; set down and let go at 4 s.
  const Rendered held = render(s, 75), free = render(s, 120);
  for (const Rendered* r : {&held, &free}) {
    std::size_t boxPixels = 0;
    for (std::size_t i = 0; i < kFramePixels; ++i) {
      if (!r->box[i]) continue;
      ++boxPixels;
      EXPECT_EQ(r->labels[i], r == &held ? 1 : 0) << "pixel " << i;
    }
    ASSERT_GT(boxPixels, 500u);
  }

  // Held: a user that is the truth scores perfectly; one that leaves the box out loses it from the IoU.
  EXPECT_DOUBLE_EQ(*scoreOne(held.labels, held.labels).medianIoU, 1.0);
  std::vector<uint16_t> withoutBox = held.labels;
  for (std::size_t i = 0; i < kFramePixels; ++i) withoutBox[i] = held.box[i] ? 0 : withoutBox[i];
  EXPECT_LT(*scoreOne(held.labels, withoutBox).medianIoU, 0.95);
  EXPECT_EQ(scoreOne(held.labels, withoutBox).falseUserFrames, 0u);

  // Let go: the person's user still covering the box loses IoU; a user of its own on it is false.
  std::vector<uint16_t> personAndBox = free.labels, boxUser = free.labels;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    if (!free.box[i]) continue;
    personAndBox[i] = 1;
    boxUser[i] = 2;
  }
  EXPECT_LT(*scoreOne(free.labels, personAndBox).medianIoU, 0.95);
  EXPECT_EQ(scoreOne(free.labels, personAndBox).falseUserFrames, 0u);
  const SceneScore onBox = scoreOne(free.labels, boxUser);
  EXPECT_DOUBLE_EQ(*onBox.medianIoU, 1.0);
  EXPECT_EQ(onBox.falseUserFrames, 1u);
  EXPECT_EQ(onBox.spuriousNewUsers, 1u);
}

}  // namespace
}  // namespace corvane::scoring
