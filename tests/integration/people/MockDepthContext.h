#pragma once
// An OpenNI context with OpenNI's mock depth node and the people module's scene analyzer and user
// generator on it, generating. Each fed frame becomes the mock node's next frame and one update of
// all nodes. The new-user and lost-user callbacks are recorded as "new N" and "lost N".
#include <XnOpenNI.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "SyntheticRoom.h"

namespace corvane::people::testing {

class MockDepthContext {
 public:
  MockDepthContext();
  ~MockDepthContext();
  MockDepthContext(const MockDepthContext&) = delete;
  MockDepthContext& operator=(const MockDepthContext&) = delete;

  // Empty when everything was set up, else the step that failed and its status.
  const std::string& setupError() const { return setupError_; }

  // Makes frame the depth node's next frame (ids from 1) without updating any node.
  void setNextFrame(const RenderedFrame& frame);
  // setNextFrame, then one update of every node; false if the update failed.
  bool feed(const RenderedFrame& frame);

  XnNodeHandle depth() const { return depth_; }
  XnNodeHandle scene() const { return scene_; }
  XnNodeHandle user() const { return user_; }
  XnContext* context() const { return context_; }
  uint32_t lastFrameId() const { return frameId_; }

  // The user generator's label map for all users (null if the request failed).
  const XnLabel* userLabels();
  XnSceneMetaData& sceneMeta() { return *sceneMeta_; }

  std::set<uint16_t> labelsInUserMap();
  std::set<uint16_t> usersFromGetUsers();
  // The users the callbacks said are there: every "new" minus every later "lost".
  const std::set<uint16_t>& usersFromCallbacks() const { return alive_; }
  std::vector<std::string>& events() { return events_; }

  static constexpr size_t kPixels = 640 * 480;

 private:
  static void XN_CALLBACK_TYPE onNewUser(XnNodeHandle node, XnUserID user, void* cookie);
  static void XN_CALLBACK_TYPE onLostUser(XnNodeHandle node, XnUserID user, void* cookie);
  bool check(const char* step, XnStatus status);

  XnContext* context_ = nullptr;
  XnNodeHandle depth_ = nullptr;
  XnNodeHandle scene_ = nullptr;
  XnNodeHandle user_ = nullptr;
  XnCallbackHandle callbacks_ = nullptr;
  XnSceneMetaData* sceneMeta_ = nullptr;
  uint32_t frameId_ = 0;
  std::string setupError_;
  std::vector<std::string> events_;
  std::set<uint16_t> alive_;
};

}  // namespace corvane::people::testing
