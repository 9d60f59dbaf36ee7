#include "MockDepthContext.h"

#include <XnPropNames.h>

#include <cstdlib>

namespace corvane::people::testing {

bool MockDepthContext::check(const char* step, XnStatus status) {
  if (status == XN_STATUS_OK) return true;
  if (setupError_.empty()) setupError_ = std::string(step) + ": " + xnGetStatusString(status);
  return false;
}

MockDepthContext::MockDepthContext() {
  // The tests' own registry: OpenNI's mock nodes and the people module.
  setenv("OPEN_NI_INSTALL_PATH", PEOPLE_MOCK_OPENNI_ROOT, 1);
  const XnMapOutputMode mode = {640, 480, 30};
  const XnFieldOfView fov = {1.0144686707507438, 0.78980943449644714};
  if (!check("init", xnInit(&context_))) return;
  if (!check("mock depth", xnCreateMockNode(context_, XN_NODE_TYPE_DEPTH, "TestDepth", &depth_))) return;
  if (!check("depth mode", xnSetMapOutputMode(depth_, &mode))) return;
  if (!check("depth fov", xnSetGeneralProperty(depth_, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov))) return;
  if (!check("scene analyzer", xnCreateSceneAnalyzer(context_, &scene_, nullptr, nullptr))) return;
  if (!check("scene mode", xnSetMapOutputMode(scene_, &mode))) return;
  if (!check("user generator", xnCreateUserGenerator(context_, &user_, nullptr, nullptr))) return;
  if (!check("user callbacks", xnRegisterUserCallbacks(user_, &onNewUser, &onLostUser, this, &callbacks_))) return;
  if (!check("start", xnStartGeneratingAll(context_))) return;
  sceneMeta_ = xnAllocateSceneMetaData();
}

MockDepthContext::~MockDepthContext() {
  if (sceneMeta_ != nullptr) xnFreeSceneMetaData(sceneMeta_);
  if (callbacks_ != nullptr) xnUnregisterUserCallbacks(user_, callbacks_);
  for (XnNodeHandle node : {user_, scene_, depth_}) {
    if (node != nullptr) xnProductionNodeRelease(node);
  }
  if (context_ != nullptr) xnContextRelease(context_);
}

void XN_CALLBACK_TYPE MockDepthContext::onNewUser(XnNodeHandle, XnUserID user, void* cookie) {
  auto* self = static_cast<MockDepthContext*>(cookie);
  self->events_.push_back("new " + std::to_string(user));
  self->alive_.insert(static_cast<uint16_t>(user));
}

void XN_CALLBACK_TYPE MockDepthContext::onLostUser(XnNodeHandle, XnUserID user, void* cookie) {
  auto* self = static_cast<MockDepthContext*>(cookie);
  self->events_.push_back("lost " + std::to_string(user));
  self->alive_.erase(static_cast<uint16_t>(user));
}

void MockDepthContext::setNextFrame(const RenderedFrame& frame) {
  ++frameId_;
  xnMockDepthSetData(depth_, frameId_, frameId_ * 33333ull,
                     static_cast<XnUInt32>(frame.depthMm.size() * sizeof(XnDepthPixel)), frame.depthMm.data());
}

bool MockDepthContext::feed(const RenderedFrame& frame) {
  setNextFrame(frame);
  // The mock node holds its data at once; no wait is needed, only the update of every node.
  return xnWaitNoneUpdateAll(context_) == XN_STATUS_OK;
}

const XnLabel* MockDepthContext::userLabels() {
  if (xnGetUserPixels(user_, 0, sceneMeta_) != XN_STATUS_OK) return nullptr;
  return sceneMeta_->pData;
}

std::set<uint16_t> MockDepthContext::labelsInUserMap() {
  std::set<uint16_t> found;
  const XnLabel* labels = userLabels();
  if (labels == nullptr) return found;
  for (size_t i = 0; i < kPixels; ++i) {
    if (labels[i] != 0) found.insert(labels[i]);
  }
  return found;
}

std::set<uint16_t> MockDepthContext::usersFromGetUsers() {
  XnUserID ids[32];
  XnUInt16 count = 32;
  std::set<uint16_t> found;
  if (xnGetUsers(user_, ids, &count) != XN_STATUS_OK) return found;
  for (XnUInt16 i = 0; i < count; ++i) found.insert(static_cast<uint16_t>(ids[i]));
  return found;
}

}  // namespace corvane::people::testing
