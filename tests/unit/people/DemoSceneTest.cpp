#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "BuiltinScenes.h"
#include "PeopleAnalysis.h"
#include "SceneRenderer.h"

namespace corvane::people {
namespace {

namespace scene = corvane::scene;

// The first eight seconds of the virtual sensor's demo scene, with its Kinect-like noise: a tall
// walker crosses, a child comes in, a third person enters.
constexpr uint32_t kFrames = 240;
// A person counts as fully in view once this many pixels show and the body is clear of the sides.
constexpr uint32_t kFullViewPixels = 3000;
constexpr int kSideMarginPx = 5;

struct Scored {
  uint16_t id = 0;  // the label most of the person's pixels carry
  double iou = 0.0;
};

Scored score(const std::vector<uint16_t>& labels, const std::vector<uint16_t>& truth, uint16_t person) {
  std::map<uint16_t, size_t> votes;
  for (size_t i = 0; i < truth.size(); ++i) {
    if (truth[i] == person) ++votes[labels[i]];
  }
  Scored s;
  size_t most = 0;
  for (const auto& [label, count] : votes) {
    if (count > most) {
      most = count;
      s.id = label;
    }
  }
  if (s.id == 0) return s;
  size_t both = 0;
  size_t either = 0;
  for (size_t i = 0; i < truth.size(); ++i) {
    both += labels[i] == s.id && truth[i] == person;
    either += labels[i] == s.id || truth[i] == person;
  }
  s.iou = double(both) / double(either);
  return s;
}

TEST(DemoScene, FloorPeopleAndIdsOfTheFirstSeconds) {
  scene::Result<scene::Scene> demo = scene::loadBuiltinScene("demo");
  ASSERT_TRUE(demo.ok()) << demo.error();
  scene::SceneRenderer renderer(*demo);
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> truth(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);

  std::map<uint16_t, uint32_t> fullViewSince;
  std::map<uint16_t, uint16_t> idOf;
  std::vector<double> ious;
  for (uint32_t frame = 0; frame < kFrames; ++frame) {
    const scene::FrameTruth frameTruth = renderer.render(frame, depth.data(), truth.data());
    analysis.analyze(depth.data(), int64_t{frame} * 1000000 / 30, labels.data());
    if (frame == 29) {
      ASSERT_TRUE(analysis.floor().has_value()) << "no floor after one second";
    }

    for (const scene::PersonTruth& person : frameTruth.people) {
      const bool fullView = person.pixelCount >= kFullViewPixels && person.minColumn >= kSideMarginPx &&
                            person.maxColumn < scene::kFrameWidth - kSideMarginPx;
      if (!fullView) continue;
      fullViewSince.emplace(person.label, frame);
      const Scored s = score(labels, truth, person.label);
      // Labelled within three frames of coming fully into view, and under one id from then on.
      if (frame >= fullViewSince[person.label] + 2) {
        ASSERT_NE(s.id, 0) << "frame " << frame << " person " << person.label;
      }
      if (s.id == 0) continue;
      const auto known = idOf.emplace(person.label, s.id).first;
      EXPECT_EQ(known->second, s.id) << "frame " << frame << " person " << person.label;
      ious.push_back(s.iou);
    }
    // Every user is mostly someone.
    for (const TrackedUser& user : analysis.users()) {
      std::map<uint16_t, int32_t> under;
      for (size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == user.id) ++under[truth[i]];
      }
      int32_t best = 0;
      for (const auto& [person, count] : under) {
        if (person != 0) best = std::max(best, count);
      }
      EXPECT_GT(best, user.pixelCount / 2) << "frame " << frame << " user " << user.id;
    }
  }
  EXPECT_GE(fullViewSince.size(), 2u);
  ASSERT_FALSE(ious.empty());
  std::sort(ious.begin(), ious.end());
  EXPECT_GE(ious[ious.size() / 2], 0.9);

  const scene::Plane trueFloor = scene::trueFloorPlane(*demo);
  const Plane& found = *analysis.floor();
  const Vec3 trueNormal{float(trueFloor.normal.x), float(trueFloor.normal.y), float(trueFloor.normal.z)};
  const Vec3 truePoint{float(trueFloor.point.x), float(trueFloor.point.y), float(trueFloor.point.z)};
  EXPECT_LT(std::acos(std::min(1.0f, dot(found.normal, trueNormal))) * 180.0 / M_PI, 1.0);
  EXPECT_NEAR(dot(found.normal, found.point), dot(trueNormal, truePoint), 20.0);
}

}  // namespace
}  // namespace corvane::people
