/*
 * Ties one node to its depth generator: depth events come in through onDepthNewData and go out to
 * the node's own handlers while it is generating, and updateData swaps in the analysis result for
 * the depth node's current frame. The frame id of that held result decides both whether new data
 * is waiting and whether an update moved on.
 */
#include "NodeCore.h"

#include "Guarded.h"

namespace corvane::people::module {

NodeCore::NodeCore(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis)
    : depth_(depth), analysis_(std::move(analysis)) {
  // The parameter has been moved from, so only analysis_ may be used here. The empty result means
  // current_ can be dereferenced before the first update.
  const CameraModel model = camera();
  analysis_->prepare(model);
  current_ = SharedAnalysis::emptyResult(model);
}

NodeCore::~NodeCore() {
  // The registration carries this object's address as its cookie, so it must end before the object
  // does.
  if (depthNewData_ != nullptr && depth_.IsValid()) depth_.UnregisterFromNewDataAvailable(depthNewData_);
}

XnStatus NodeCore::connect() { return depth_.RegisterToNewDataAvailable(&NodeCore::onDepthNewData, this, depthNewData_); }

void XN_CALLBACK_TYPE NodeCore::onDepthNewData(xn::ProductionNode&, void* cookie) {
  guardedVoid([&] {
    NodeCore* self = static_cast<NodeCore*>(cookie);
    if (!self->generating_) return;
    self->newData_.raise([](XnModuleStateChangedHandler handler, void* handlerCookie) { handler(handlerCookie); });
  });
}

CameraModel NodeCore::camera() {
  CameraModel camera;
  XnMapOutputMode mode;
  // The two queries stand alone: one that fails leaves CameraModel's own defaults for its pair of
  // values.
  if (depth_.GetMapOutputMode(mode) == XN_STATUS_OK) {
    camera.width = static_cast<int>(mode.nXRes);
    camera.height = static_cast<int>(mode.nYRes);
  }
  XnFieldOfView fov;
  if (depth_.GetFieldOfView(fov) == XN_STATUS_OK) {
    camera.hFovRad = fov.fHFOV;
    camera.vFovRad = fov.fVFOV;
  }
  return camera;
}

XnStatus NodeCore::startGenerating() {
  // exchange returns the old state, so a repeated start raises no second event, and handlers
  // already see the new state.
  if (!generating_.exchange(true)) {
    generationRunning_.raise([](XnModuleStateChangedHandler handler, void* cookie) { handler(cookie); });
  }
  return XN_STATUS_OK;
}

void NodeCore::stopGenerating() {
  if (generating_.exchange(false)) {
    generationRunning_.raise([](XnModuleStateChangedHandler handler, void* cookie) { handler(cookie); });
  }
}

XnStatus NodeCore::registerToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                                     XnCallbackHandle& handle) {
  handle = generationRunning_.add(handler, cookie);
  return XN_STATUS_OK;
}

XnStatus NodeCore::registerToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                              XnCallbackHandle& handle) {
  handle = newData_.add(handler, cookie);
  return XN_STATUS_OK;
}

bool NodeCore::isNewDataAvailable(XnUInt64& timestamp) {
  // With frame 41 held and the depth node at 42, this answers true with 42's timestamp.
  if (depth_.GetFrameID() != current_->frameId) {
    timestamp = depth_.GetTimestamp();
    return true;
  }
  return depth_.IsNewDataAvailable(&timestamp) != FALSE;
}

XnStatus NodeCore::updateData() {
  depth_.GetMetaData(depthMeta_);
  CameraModel model = camera();
  // The size comes from the frame itself, so it matches the pixels passed on below.
  model.width = static_cast<int>(depthMeta_.XRes());
  model.height = static_cast<int>(depthMeta_.YRes());
  const uint32_t previousFrame = current_->frameId;
  current_ = analysis_->resultFor(depthMeta_.FrameID(), depthMeta_.Timestamp(), depthMeta_.Data(), model);
  currentIsNew_ = current_->frameId != previousFrame;
  return XN_STATUS_OK;
}

}  // namespace corvane::people::module
