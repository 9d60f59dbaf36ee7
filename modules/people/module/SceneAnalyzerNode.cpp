/*
 * Serves the floor and the label map out of the frame result this node last took, so the getters
 * do no analysis of their own. UpdateData moves the node to the depth node's frame, and until then
 * the getters keep answering from the earlier result. Connecting is a step apart from
 * construction, because it can fail and because it hands the depth node a pointer to this object.
 */
#include "SceneAnalyzerNode.h"

namespace corvane::people::module {

SceneAnalyzerNode::SceneAnalyzerNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                                     const fault::FaultPlan& faults)
    : PeopleNode(depth, std::move(analysis), faults), openni::OneModeMapGenerator(kGuard) {}

SceneAnalyzerNode::~SceneAnalyzerNode() {
  // The handle is still null if connect() was not called or stopped early. Once registered, the
  // depth node holds this object as cookie, so the registration must not outlive it.
  if (depthModeChange_ != nullptr && depth().IsValid()) {
    depth().UnregisterFromMapOutputModeChange(depthModeChange_);
  }
}

XnStatus SceneAnalyzerNode::connect() {
  const XnStatus status = PeopleNode::connect();
  if (status != XN_STATUS_OK) return status;
  // Our mode is the depth node's, so its mode changes are ours.
  return depth().RegisterToMapOutputModeChange(&SceneAnalyzerNode::onDepthModeChange, this, depthModeChange_);
}

void XN_CALLBACK_TYPE SceneAnalyzerNode::onDepthModeChange(xn::ProductionNode&, void* cookie) {
  kGuard.call("passing on the depth node's mode change",
              [&] { static_cast<SceneAnalyzerNode*>(cookie)->raiseMapOutputModeChange(); });
}

XnStatus SceneAnalyzerNode::UpdateData() {
  return kGuard.status("UpdateData", [&] { return takeCurrentFrame(); });
}

XnUInt32 SceneAnalyzerNode::GetDataSize() {
  return static_cast<XnUInt32>(current().labels.size() * sizeof(XnLabel));
}

XnStatus SceneAnalyzerNode::onlyMode(XnMapOutputMode& mode) { return depth().GetMapOutputMode(mode); }

XnStatus SceneAnalyzerNode::refusalOfModeChange() {
  if (faults().configScene) return XN_STATUS_BAD_PARAM;
  return XN_STATUS_OK;
}

const XnLabel* SceneAnalyzerNode::GetLabelMap() {
  if (faults().noLabels) return nullptr;
  return current().labels.data();
}

XnStatus SceneAnalyzerNode::GetFloor(XnPlane3D& plane) {
  return kGuard.status("GetFloor", [&]() -> XnStatus {
    const FrameResult& result = current();
    // The range is matched against the depth frame id of the result, not a count of calls, so
    // repeated calls on one frame agree.
    if (faults().noFloor && faults().noFloor->contains(result.frameId)) return XN_STATUS_NO_MATCH;
    if (!result.floor) return XN_STATUS_NO_MATCH;
    plane.vNormal = {result.floor->normal.x, result.floor->normal.y, result.floor->normal.z};
    plane.ptPoint = {result.floor->point.x, result.floor->point.y, result.floor->point.z};
    return XN_STATUS_OK;
  });
}

}  // namespace corvane::people::module
