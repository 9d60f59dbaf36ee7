// Any OpenNI 1.x program, not only ours, gets people from an .oni file through our people module: a
// small client written against OpenNI's documented C++ API opens the recording with OpenNI's player,
// creates a user generator and a scene analyzer on the player's depth node, and finds users, their
// labels and the floor, as it would with a live sensor.
#include <XnCppWrapper.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "OniFixture.h"

namespace corvane::test {
namespace {

struct Events {
  std::set<XnUserID> born;
  std::set<XnUserID> lost;
};

void XN_CALLBACK_TYPE onNewUser(xn::UserGenerator&, XnUserID id, void* cookie) {
  static_cast<Events*>(cookie)->born.insert(id);
}
void XN_CALLBACK_TYPE onLostUser(xn::UserGenerator&, XnUserID id, void* cookie) {
  static_cast<Events*>(cookie)->lost.insert(id);
}

TEST(OpenNiClient, GetsUsersLabelsAndTheFloorFromAnOniFile) {
  const std::string oni = oneWalkerOni();
  // The build's registry: our people module beside OpenNI's player, codecs and mock nodes.
  setenv("OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT, 1);

  xn::Context context;
  ASSERT_EQ(context.Init(), XN_STATUS_OK);
  xn::Player player;
  ASSERT_EQ(context.OpenFileRecording(oni.c_str(), player), XN_STATUS_OK);
  ASSERT_EQ(player.SetRepeat(FALSE), XN_STATUS_OK);
  xn::DepthGenerator depth;
  ASSERT_EQ(context.FindExistingNode(XN_NODE_TYPE_DEPTH, depth), XN_STATUS_OK);
  XnUInt32 frames = 0;
  ASSERT_EQ(player.GetNumFrames(depth.GetName(), frames), XN_STATUS_OK);
  ASSERT_EQ(frames, 240u);

  xn::UserGenerator users;
  ASSERT_EQ(users.Create(context), XN_STATUS_OK) << "no user generator for the player's depth node";
  xn::SceneAnalyzer scene;
  ASSERT_EQ(scene.Create(context), XN_STATUS_OK);
  Events events;
  XnCallbackHandle callbacks = nullptr;
  ASSERT_EQ(users.RegisterUserCallbacks(onNewUser, onLostUser, &events, callbacks), XN_STATUS_OK);
  ASSERT_EQ(context.StartGeneratingAll(), XN_STATUS_OK);

  std::size_t framesWithFloor = 0, framesWithUsers = 0, framesSeen = 0;
  while (!player.IsEOF()) {
    if (context.WaitOneUpdateAll(users) != XN_STATUS_OK) break;
    ++framesSeen;
    XnPlane3D floor;
    if (scene.GetFloor(floor) == XN_STATUS_OK) {
      ++framesWithFloor;
      EXPECT_GT(floor.vNormal.Y, 0.8f) << "a floor below the sensor faces up";
    }
    XnUserID ids[16];
    XnUInt16 count = 16;
    ASSERT_EQ(users.GetUsers(ids, count), XN_STATUS_OK);
    if (count == 0) continue;
    ++framesWithUsers;
    // Each user the generator reports labels pixels of the label map, and only users label it.
    xn::SceneMetaData labels;
    ASSERT_EQ(users.GetUserPixels(0, labels), XN_STATUS_OK);
    ASSERT_EQ(labels.XRes(), 640u);
    ASSERT_EQ(labels.YRes(), 480u);
    std::set<XnUserID> onMap;
    for (XnUInt32 i = 0; i < labels.XRes() * labels.YRes(); ++i) {
      if (labels.Data()[i] != 0) onMap.insert(labels.Data()[i]);
    }
    EXPECT_EQ(onMap, std::set<XnUserID>(ids, ids + count)) << "frame " << framesSeen;
    for (XnUInt16 k = 0; k < count; ++k) EXPECT_EQ(events.born.count(ids[k]), 1u) << "user " << ids[k] << " unannounced";
  }
  users.UnregisterUserCallbacks(callbacks);
  EXPECT_GE(framesSeen, 230u);
  // The floor is known within the first second and from then on.
  EXPECT_GE(framesWithFloor, framesSeen - 30);
  EXPECT_FALSE(events.born.empty()) << "no new-user event";
  EXPECT_GT(framesWithUsers, framesSeen / 3) << "the walker was a user in few frames";
}

}  // namespace
}  // namespace corvane::test
