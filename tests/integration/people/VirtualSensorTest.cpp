#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "SceneRenderer.h"

namespace {

namespace scene = corvane::scene;

// Two and a half seconds of the virtual sensor's demo scene through OpenNI with both our modules:
// the tall walker comes into view within the first second and a half.
constexpr XnUInt32 kFrames = 75;
constexpr uint32_t kFullViewPixels = 3000;
constexpr int kSideMarginPx = 5;

void XN_CALLBACK_TYPE onNewUser(XnNodeHandle, XnUserID user, void* cookie) {
  static_cast<std::set<XnUserID>*>(cookie)->insert(user);
}
void XN_CALLBACK_TYPE onLostUser(XnNodeHandle, XnUserID user, void* cookie) {
  static_cast<std::set<XnUserID>*>(cookie)->erase(user);
}

class VirtualSensor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The build's registry holds both our modules; the sensor plays the demo scene.
    setenv("OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT, 1);
    setenv("CORVANE_SENSOR_SOURCE", "demo", 1);
    unsetenv("CORVANE_SENSOR_FAULT");
    const XnMapOutputMode mode = {640, 480, 30};
    ASSERT_EQ(xnInit(&context_), XN_STATUS_OK);
    ASSERT_EQ(xnCreateDepthGenerator(context_, &depth_, nullptr, nullptr), XN_STATUS_OK);
    ASSERT_EQ(xnSetMapOutputMode(depth_, &mode), XN_STATUS_OK);
    ASSERT_EQ(xnCreateSceneAnalyzer(context_, &scene_, nullptr, nullptr), XN_STATUS_OK);
    ASSERT_EQ(xnSetMapOutputMode(scene_, &mode), XN_STATUS_OK);
    ASSERT_EQ(xnCreateUserGenerator(context_, &user_, nullptr, nullptr), XN_STATUS_OK);
    ASSERT_EQ(xnRegisterUserCallbacks(user_, &onNewUser, &onLostUser, &alive_, &callbacks_), XN_STATUS_OK);
    sceneMeta_ = xnAllocateSceneMetaData();
    scene::Result<scene::Scene> demo = scene::loadBuiltinScene("demo");
    ASSERT_TRUE(demo.ok()) << demo.error();
    demo_ = std::make_unique<scene::Scene>(*demo);
  }

  void TearDown() override {
    if (sceneMeta_ != nullptr) xnFreeSceneMetaData(sceneMeta_);
    if (callbacks_ != nullptr) xnUnregisterUserCallbacks(user_, callbacks_);
    for (XnNodeHandle node : {user_, scene_, depth_}) {
      if (node != nullptr) xnProductionNodeRelease(node);
    }
    if (context_ != nullptr) xnContextRelease(context_);
  }

  XnContext* context_ = nullptr;
  XnNodeHandle depth_ = nullptr;
  XnNodeHandle scene_ = nullptr;
  XnNodeHandle user_ = nullptr;
  XnCallbackHandle callbacks_ = nullptr;
  XnSceneMetaData* sceneMeta_ = nullptr;
  std::set<XnUserID> alive_;
  std::unique_ptr<scene::Scene> demo_;
};

TEST_F(VirtualSensor, FloorUsersAndLabelsOfTheDemoScene) {
  const char* vendor = xnNodeInfoGetDescription(xnGetNodeInfo(depth_))->strVendor;
  ASSERT_STREQ(vendor, "Corvane") << "the depth generator is not the virtual sensor";
  ASSERT_EQ(xnStartGeneratingAll(context_), XN_STATUS_OK);

  scene::SceneRenderer truthRenderer(*demo_);
  std::vector<uint16_t> truthDepth(scene::kFramePixels);
  std::vector<uint16_t> truth(scene::kFramePixels);
  const scene::Plane trueFloor = scene::trueFloorPlane(*demo_);
  std::set<XnUserID> everSeen;
  std::vector<double> ious;
  XnUInt32 firstFloorFrame = 0;
  // Counted in the sensor's frames, not in reads: a slow reader (a sanitized build, a loaded machine)
  // gets fewer of them but must not read on into the scene's later people.
  for (XnUInt32 frame = 0; frame < kFrames;) {
    ASSERT_EQ(xnWaitOneUpdateAll(context_, depth_), XN_STATUS_OK);
    frame = xnGetFrameID(depth_);
    // Both nodes took the depth node's frame.
    ASSERT_EQ(xnGetFrameID(user_), frame);
    ASSERT_EQ(xnGetFrameID(scene_), frame);

    XnPlane3D floor;
    if (xnGetFloor(scene_, &floor) == XN_STATUS_OK) {
      if (firstFloorFrame == 0) firstFloorFrame = frame;
      const double cosine = floor.vNormal.X * trueFloor.normal.x + floor.vNormal.Y * trueFloor.normal.y +
                            floor.vNormal.Z * trueFloor.normal.z;
      EXPECT_LT(std::acos(std::min(1.0, cosine)) * 180.0 / M_PI, 1.0) << "frame " << frame;
      const double offset = floor.vNormal.X * floor.ptPoint.X + floor.vNormal.Y * floor.ptPoint.Y +
                            floor.vNormal.Z * floor.ptPoint.Z;
      const double trueOffset = trueFloor.normal.x * trueFloor.point.x + trueFloor.normal.y * trueFloor.point.y +
                                trueFloor.normal.z * trueFloor.point.z;
      EXPECT_NEAR(offset, trueOffset, 20.0) << "frame " << frame;
    }

    ASSERT_EQ(xnGetUserPixels(user_, 0, sceneMeta_), XN_STATUS_OK);
    const XnLabel* labels = sceneMeta_->pData;
    ASSERT_NE(labels, nullptr);
    std::set<XnUserID> inMap;
    for (size_t i = 0; i < scene::kFramePixels; ++i) {
      if (labels[i] != 0) inMap.insert(labels[i]);
    }
    XnUserID ids[16];
    XnUInt16 count = 16;
    ASSERT_EQ(xnGetUsers(user_, ids, &count), XN_STATUS_OK);
    EXPECT_EQ(std::set<XnUserID>(ids, ids + count), inMap) << "frame " << frame;
    EXPECT_EQ(alive_, inMap) << "frame " << frame;
    everSeen.insert(inMap.begin(), inMap.end());

    // The frame the sensor delivered is scene frame id - 1; the label map lies on its people.
    const scene::FrameTruth frameTruth = truthRenderer.render(frame - 1, truthDepth.data(), truth.data());
    ASSERT_EQ(std::memcmp(xnGetDepthMap(depth_), truthDepth.data(), truthDepth.size() * sizeof(uint16_t)), 0)
        << "frame " << frame << " is not the scene frame the test scores against";
    for (const scene::PersonTruth& person : frameTruth.people) {
      if (person.pixelCount < kFullViewPixels || person.minColumn < kSideMarginPx ||
          person.maxColumn >= scene::kFrameWidth - kSideMarginPx) {
        continue;
      }
      std::map<XnLabel, size_t> votes;
      for (size_t i = 0; i < truth.size(); ++i) {
        if (truth[i] == person.label) ++votes[labels[i]];
      }
      const auto best = std::max_element(votes.begin(), votes.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
      if (best->first == 0) continue;
      size_t both = 0;
      size_t either = 0;
      for (size_t i = 0; i < truth.size(); ++i) {
        both += labels[i] == best->first && truth[i] == person.label;
        either += labels[i] == best->first || truth[i] == person.label;
      }
      ious.push_back(double(both) / double(either));
    }
  }
  EXPECT_GE(firstFloorFrame, 1u);
  EXPECT_LE(firstFloorFrame, 30u) << "no floor within the first second";
  EXPECT_EQ(everSeen, (std::set<XnUserID>{1}));
  ASSERT_FALSE(ious.empty());
  std::sort(ious.begin(), ious.end());
  EXPECT_GE(ious[ious.size() / 2], 0.9);
}

}  // namespace

namespace {

// Waits on our nodes wake with the sensor's frames: their new-data events follow the depth node's.
TEST_F(VirtualSensor, WaitsOnOurNodesGetEachNewFrame) {
  ASSERT_EQ(xnStartGeneratingAll(context_), XN_STATUS_OK);
  XnUInt32 last = 0;
  const auto advanced = [&](XnNodeHandle node) {
    const XnUInt32 frame = xnGetFrameID(node);
    const bool newer = frame > last;
    last = frame;
    return newer;
  };
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(xnWaitAndUpdateAll(context_), XN_STATUS_OK);
    EXPECT_TRUE(advanced(user_));
    EXPECT_EQ(xnGetFrameID(scene_), last);
  }
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(xnWaitOneUpdateAll(context_, user_), XN_STATUS_OK);
    EXPECT_TRUE(advanced(user_));
  }
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(xnWaitAndUpdateData(scene_), XN_STATUS_OK);
    EXPECT_TRUE(advanced(scene_));
  }
}

}  // namespace
