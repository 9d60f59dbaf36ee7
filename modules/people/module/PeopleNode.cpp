/*
 * Runs the generator side of a people node on top of a depth generator. Starting and stopping flip
 * one atomic flag, which also decides whether the depth node's events are passed on. Frames move
 * only when takeCurrentFrame is called: it fetches the depth map, asks the shared analysis for its
 * result and keeps that as the state the timestamp, frame id and new-data answers are based on.
 */
#include "PeopleNode.h"

namespace corvane::people::module {

PeopleNode::PeopleNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                       const fault::FaultPlan& faults)
    : openni::GeneratorEvents(kGuard), depth_(depth), analysis_(std::move(analysis)), faults_(faults) {
  const CameraModel model = camera();
  analysis_->prepare(model);
  // Stands in until the first takeCurrentFrame, so the getters have a result to read from the
  // start.
  current_ = SharedAnalysis::emptyResult(model);
}

PeopleNode::~PeopleNode() {
  // The handle is null if connect was never called, and then there is nothing to unregister.
  if (depthNewData_ != nullptr && depth_.IsValid()) depth_.UnregisterFromNewDataAvailable(depthNewData_);
}

XnStatus PeopleNode::connect() {
  return depth_.RegisterToNewDataAvailable(&PeopleNode::onDepthNewData, this, depthNewData_);
}

void XN_CALLBACK_TYPE PeopleNode::onDepthNewData(xn::ProductionNode&, void* cookie) {
  kGuard.call("passing on the depth node's new data", [&] {
    PeopleNode* self = static_cast<PeopleNode*>(cookie);
    // Depth frames that arrive while the node is stopped raise nothing and are not queued for a
    // later start.
    if (self->generating_) self->raiseNewDataAvailable();
  });
}

CameraModel PeopleNode::camera() {
  CameraModel camera;
  XnMapOutputMode mode;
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

XnStatus PeopleNode::StartGenerating() {
  return kGuard.status("StartGenerating", [&]() -> XnStatus {
    if (!generating_.exchange(true)) raiseGenerationRunningChange();
    return XN_STATUS_OK;
  });
}

XnBool PeopleNode::IsGenerating() { return generating_ ? TRUE : FALSE; }

void PeopleNode::StopGenerating() {
  kGuard.call("StopGenerating", [&] {
    // Only the call that turns the flag from true to false raises the event, so stopping twice
    // reports one change.
    if (generating_.exchange(false)) raiseGenerationRunningChange();
  });
}

XnBool PeopleNode::IsNewDataAvailable(XnUInt64& timestamp) {
  return kGuard.value<XnBool>("IsNewDataAvailable", FALSE, [&]() -> XnBool {
    if (depth_.GetFrameID() != current_->frameId) {
      timestamp = depth_.GetTimestamp();
      return TRUE;
    }
    return depth_.IsNewDataAvailable(&timestamp) != FALSE ? TRUE : FALSE;
  });
}

// This and GetFrameID describe the frame last taken, not the depth node's live one, so they agree
// with current() even after the depth node has moved on.
XnUInt64 PeopleNode::GetTimestamp() { return current_->timestampUs; }

XnUInt32 PeopleNode::GetFrameID() { return current_->frameId; }

XnStatus PeopleNode::takeCurrentFrame() {
  depth_.GetMetaData(depthMeta_);
  CameraModel model = camera();
  model.width = static_cast<int>(depthMeta_.XRes());
  model.height = static_cast<int>(depthMeta_.YRes());
  // Read before current_ is replaced; taking the same frame twice makes currentIsNew_ false the
  // second time.
  const uint32_t previousFrame = current_->frameId;
  current_ = analysis_->resultFor(depthMeta_.FrameID(), depthMeta_.Timestamp(), depthMeta_.Data(), model);
  currentIsNew_ = current_->frameId != previousFrame;
  return XN_STATUS_OK;
}

}  // namespace corvane::people::module
