#include <gtest/gtest.h>

#include <XnOpenNI.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "MockDepthContext.h"
#include "PeopleAnalysis.h"
#include "SyntheticRoom.h"

namespace corvane::people::testing {
namespace {

using Ids = std::set<uint16_t>;

// Enough frames of the empty room for the module to find the floor.
constexpr int kLearnFrames = 12;

Room tiltedRoom() {
  Room room;
  room.pose = {2000, 20, 0};
  return room;
}

class PeopleModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openni_.setupError(), ""); }

  void learnEmptyRoom(Room room) {
    room.people.clear();
    const RenderedFrame empty = render(room);
    for (int i = 0; i < kLearnFrames; ++i) ASSERT_TRUE(openni_.feed(empty));
  }

  // Two frames of the same view: someone new is a user once found again a frame later.
  void feedHeld(const RenderedFrame& frame) {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(openni_.feed(frame));
  }

  MockDepthContext openni_;
};

TEST_F(PeopleModule, BothNodesComeFromOurModuleOverTheDepthNode) {
  for (XnNodeHandle node : {openni_.scene(), openni_.user()}) {
    const XnProductionNodeDescription* description = xnNodeInfoGetDescription(xnGetNodeInfo(node));
    EXPECT_STREQ(description->strVendor, "Corvane");
    XnNodeInfoList* needed = xnNodeInfoGetNeededNodes(xnGetNodeInfo(node));
    XnNodeInfoListIterator it = xnNodeInfoListGetFirst(needed);
    ASSERT_TRUE(xnNodeInfoListIteratorIsValid(it));
    EXPECT_EQ(xnNodeInfoGetRefHandle(xnNodeInfoListGetCurrent(it)), openni_.depth());
    xnProductionNodeRelease(openni_.depth());
  }
  EXPECT_EQ(xnNodeInfoGetDescription(xnGetNodeInfo(openni_.scene()))->Type, XN_NODE_TYPE_SCENE);
  EXPECT_EQ(xnNodeInfoGetDescription(xnGetNodeInfo(openni_.user()))->Type, XN_NODE_TYPE_USER);
}

TEST_F(PeopleModule, TheSceneAnalyzerTakesItsInputsModeAndNoOther) {
  XnMapOutputMode modes[4];
  XnUInt32 count = 4;
  ASSERT_EQ(xnGetSupportedMapOutputModes(openni_.scene(), modes, &count), XN_STATUS_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(modes[0].nXRes, 640u);
  EXPECT_EQ(modes[0].nYRes, 480u);
  EXPECT_EQ(modes[0].nFPS, 30u);
  const XnMapOutputMode smaller = {320, 240, 30};
  EXPECT_EQ(xnSetMapOutputMode(openni_.scene(), &smaller), XN_STATUS_BAD_PARAM);
  XnMapOutputMode current;
  ASSERT_EQ(xnGetMapOutputMode(openni_.scene(), &current), XN_STATUS_OK);
  EXPECT_EQ(current.nXRes, 640u);
  EXPECT_EQ(current.nYRes, 480u);
}

TEST_F(PeopleModule, NoFloorBeforeTheFirstFrameThenTheTrueFloor) {
  XnPlane3D plane;
  EXPECT_NE(xnGetFloor(openni_.scene(), &plane), XN_STATUS_OK);
  const RenderedFrame frame = render(tiltedRoom());
  ASSERT_TRUE(openni_.feed(frame));
  ASSERT_EQ(xnGetFloor(openni_.scene(), &plane), XN_STATUS_OK);
  const Plane found{{plane.vNormal.X, plane.vNormal.Y, plane.vNormal.Z}, {plane.ptPoint.X, plane.ptPoint.Y, plane.ptPoint.Z}};
  EXPECT_LT(angleBetweenNormals(found, frame.floor) * 180.0 / M_PI, 1.0);
  EXPECT_NEAR(signedDistance(frame.floor, found.point), 0.0, 20.0);
  EXPECT_NEAR(length(found.normal), 1.0, 1e-4);
}

TEST_F(PeopleModule, NoFloorInViewFailsTheFloorRequest) {
  Room room;
  room.pose = {1500, -10, 0};
  room.backWallZMm = 1500.0f;
  ASSERT_TRUE(openni_.feed(render(room)));
  XnPlane3D plane;
  EXPECT_EQ(xnGetFloor(openni_.scene(), &plane), XN_STATUS_NO_MATCH);
}

TEST_F(PeopleModule, LabelMapsAreThePureAnalysisOfTheDepthFrames) {
  Room room = tiltedRoom();
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> expected(MockDepthContext::kPixels);
  const auto both = [&](const RenderedFrame& frame) {
    ASSERT_TRUE(openni_.feed(frame));
    // The mock depth node stamps frame n at n / 30 s.
    analysis.analyze(frame.depthMm.data(), int64_t{openni_.lastFrameId()} * 33333, expected.data());
  };
  room.people.clear();
  const RenderedFrame empty = render(room);
  for (int i = 0; i < kLearnFrames; ++i) both(empty);
  for (int k = 0; k < 6; ++k) {
    room.people = {{-900.0f + 60.0f * k, 3000}, {900, 3600.0f - 50.0f * k}};
    const RenderedFrame frame = render(room);
    both(frame);
    const XnLabel* userMap = openni_.userLabels();
    ASSERT_NE(userMap, nullptr);
    EXPECT_EQ(std::memcmp(userMap, expected.data(), expected.size() * sizeof(XnLabel)), 0) << "frame " << k;
    const XnLabel* sceneMap = xnGetLabelMap(openni_.scene());
    ASSERT_NE(sceneMap, nullptr);
    EXPECT_EQ(std::memcmp(sceneMap, expected.data(), expected.size() * sizeof(XnLabel)), 0) << "frame " << k;
    // Pixel-aligned with the depth map: each person's pixels carry one id once they are users.
    const std::vector<uint16_t> labels(userMap, userMap + MockDepthContext::kPixels);
    for (uint16_t person = 1; person <= 2 && k >= 2; ++person) {
      const uint16_t id = dominantLabel(labels, frame.personOfPixel, person);
      EXPECT_NE(id, 0) << "frame " << k << " person " << person;
      EXPECT_GE(maskIoU(labels, id, frame.personOfPixel, person), 0.9) << "frame " << k << " person " << person;
    }
  }
  EXPECT_EQ(openni_.usersFromGetUsers(), (Ids{1, 2}));
}

TEST_F(PeopleModule, CallbacksAgreeWithTheLabelMap) {
  Room room = tiltedRoom();
  learnEmptyRoom(room);
  const std::vector<std::vector<Person>> script = {
      {{-1200, 3000}},                  // a comes in
      {{-1150, 3000}, {1200, 3200}},    // b comes in
      {{1150, 3200}},                   // a is gone
      {{1100, 3200}, {0, 4300}},        // c comes in: id 1 is kept for a for two seconds
      {},                               // everyone leaves
  };
  const std::vector<std::vector<std::string>> expectedEvents = {
      {"new 1"}, {"new 2"}, {"lost 1"}, {"new 3"}, {"lost 2", "lost 3"}};
  for (size_t step = 0; step < script.size(); ++step) {
    room.people = script[step];
    openni_.events().clear();
    feedHeld(render(room));
    EXPECT_EQ(openni_.events(), expectedEvents[step]) << "step " << step;
    const Ids inMap = openni_.labelsInUserMap();
    EXPECT_EQ(inMap.size(), script[step].size()) << "step " << step;
    EXPECT_EQ(openni_.usersFromGetUsers(), inMap) << "step " << step;
    EXPECT_EQ(openni_.usersFromCallbacks(), inMap) << "step " << step;
    EXPECT_EQ(xnGetNumberOfUsers(openni_.user()), inMap.size()) << "step " << step;
  }
}

TEST_F(PeopleModule, UserPixelsOfOneUserAndTheirCentreOfMass) {
  Room room = tiltedRoom();
  learnEmptyRoom(room);
  room.people = {{-700, 3000}, {800, 3400}};
  const RenderedFrame frame = render(room);
  feedHeld(frame);
  const XnLabel* all = openni_.userLabels();
  ASSERT_NE(all, nullptr);
  const std::vector<XnLabel> allUsers(all, all + MockDepthContext::kPixels);

  for (XnUserID id : {1u, 2u}) {
    ASSERT_EQ(xnGetUserPixels(openni_.user(), id, &openni_.sceneMeta()), XN_STATUS_OK);
    const XnSceneMetaData& meta = openni_.sceneMeta();
    EXPECT_EQ(meta.pMap->Res.X, 640u);
    EXPECT_EQ(meta.pMap->Res.Y, 480u);
    EXPECT_EQ(meta.pMap->PixelFormat, XN_PIXEL_FORMAT_GRAYSCALE_16_BIT);
    EXPECT_EQ(meta.pMap->pOutput->nFrameID, openni_.lastFrameId());
    std::vector<XnPoint3D> projective;
    for (size_t i = 0; i < MockDepthContext::kPixels; ++i) {
      ASSERT_EQ(meta.pData[i], allUsers[i] == id ? id : 0) << "pixel " << i;
      if (meta.pData[i] == id) {
        projective.push_back({float(i % 640), float(i / 640), float(frame.depthMm[i])});
      }
    }
    ASSERT_FALSE(projective.empty());
    // The centre of mass is the mean of the user's pixels in OpenNI's own real-world conversion.
    std::vector<XnPoint3D> world(projective.size());
    ASSERT_EQ(xnConvertProjectiveToRealWorld(openni_.depth(), static_cast<XnUInt32>(projective.size()),
                                             projective.data(), world.data()),
              XN_STATUS_OK);
    double sum[3] = {0, 0, 0};
    for (const XnPoint3D& p : world) {
      sum[0] += p.X;
      sum[1] += p.Y;
      sum[2] += p.Z;
    }
    XnPoint3D com;
    ASSERT_EQ(xnGetUserCoM(openni_.user(), id, &com), XN_STATUS_OK);
    EXPECT_NEAR(com.X, sum[0] / world.size(), 1.0);
    EXPECT_NEAR(com.Y, sum[1] / world.size(), 1.0);
    EXPECT_NEAR(com.Z, sum[2] / world.size(), 1.0);
  }
  XnPoint3D com;
  EXPECT_EQ(xnGetUserCoM(openni_.user(), 7, &com), XN_STATUS_NO_SUCH_USER);
  EXPECT_EQ(xnGetUserPixels(openni_.user(), 7, &openni_.sceneMeta()), XN_STATUS_NO_SUCH_USER);
}

TEST_F(PeopleModule, GetUsersIntoTooSmallAnArrayGivesTheLowestIdsAndSaysSo) {
  Room room = tiltedRoom();
  learnEmptyRoom(room);
  room.people = {{-1000, 3000}, {0, 3000}, {1000, 3000}};
  feedHeld(render(room));
  XnUserID ids[2] = {0, 0};
  XnUInt16 count = 2;
  EXPECT_EQ(xnGetUsers(openni_.user(), ids, &count), XN_STATUS_OUTPUT_BUFFER_OVERFLOW);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 2u);
}

TEST_F(PeopleModule, NewDataWhenTheDepthNodeHasAFrameTheNodeHasNotTaken) {
  const RenderedFrame frame = render(tiltedRoom());
  ASSERT_TRUE(openni_.feed(frame));
  EXPECT_FALSE(xnIsNewDataAvailable(openni_.user(), nullptr));
  EXPECT_FALSE(xnIsNewDataAvailable(openni_.scene(), nullptr));
  openni_.setNextFrame(frame);
  EXPECT_TRUE(xnIsNewDataAvailable(openni_.user(), nullptr));
  EXPECT_TRUE(xnIsNewDataAvailable(openni_.scene(), nullptr));
  ASSERT_EQ(xnWaitNoneUpdateAll(openni_.context()), XN_STATUS_OK);
  EXPECT_FALSE(xnIsNewDataAvailable(openni_.user(), nullptr));
  EXPECT_EQ(xnGetFrameID(openni_.user()), openni_.lastFrameId());
  EXPECT_EQ(xnGetFrameID(openni_.scene()), openni_.lastFrameId());
}

TEST_F(PeopleModule, BothNodesShareOneAnalysisAndEachKeepsItsFrameUntilItsOwnUpdate) {
  Room room = tiltedRoom();
  learnEmptyRoom(room);
  room.people = {{-500, 3000}};
  feedHeld(render(room));
  const XnLabel* sceneMap = xnGetLabelMap(openni_.scene());
  ASSERT_EQ(openni_.userLabels(), sceneMap);
  const std::vector<XnLabel> before(sceneMap, sceneMap + MockDepthContext::kPixels);
  const uint32_t sceneFrame = xnGetFrameID(openni_.scene());

  // Only the user generator moves on to the next frame.
  room.people = {{200, 3000}};
  openni_.setNextFrame(render(room));
  ASSERT_EQ(xnWaitAndUpdateData(openni_.user()), XN_STATUS_OK);
  EXPECT_EQ(xnGetFrameID(openni_.user()), openni_.lastFrameId());
  EXPECT_EQ(xnGetFrameID(openni_.scene()), sceneFrame);
  EXPECT_EQ(std::memcmp(xnGetLabelMap(openni_.scene()), before.data(), before.size() * sizeof(XnLabel)), 0);
  const XnLabel* userMap = openni_.userLabels();
  ASSERT_NE(userMap, nullptr);
  EXPECT_NE(std::memcmp(userMap, before.data(), before.size() * sizeof(XnLabel)), 0);

  // The scene analyzer catches up to the very result the user generator has.
  ASSERT_EQ(xnWaitAndUpdateData(openni_.scene()), XN_STATUS_OK);
  EXPECT_EQ(xnGetLabelMap(openni_.scene()), openni_.userLabels());
}

}  // namespace
}  // namespace corvane::people::testing
