#include "SceneAnalyzerNode.h"

#include "Guarded.h"

namespace corvane::people::module {

SceneAnalyzerNode::SceneAnalyzerNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                                     const fault::FaultPlan& faults)
    : core_(depth, std::move(analysis)), faults_(faults) {}

SceneAnalyzerNode::~SceneAnalyzerNode() {
  if (depthModeChange_ != nullptr && core_.depth().IsValid()) {
    core_.depth().UnregisterFromMapOutputModeChange(depthModeChange_);
  }
}

XnStatus SceneAnalyzerNode::connect() {
  const XnStatus status = core_.connect();
  if (status != XN_STATUS_OK) return status;
  // Our mode is the depth node's, so its mode changes are ours.
  return core_.depth().RegisterToMapOutputModeChange(&SceneAnalyzerNode::onDepthModeChange, this, depthModeChange_);
}

void XN_CALLBACK_TYPE SceneAnalyzerNode::onDepthModeChange(xn::ProductionNode&, void* cookie) {
  guardedVoid([&] {
    static_cast<SceneAnalyzerNode*>(cookie)->modeChange_.raise(
        [](XnModuleStateChangedHandler handler, void* handlerCookie) { handler(handlerCookie); });
  });
}

XnStatus SceneAnalyzerNode::StartGenerating() {
  return guarded([&]() -> XnStatus { return core_.startGenerating(); });
}

XnBool SceneAnalyzerNode::IsGenerating() { return core_.isGenerating() ? TRUE : FALSE; }

void SceneAnalyzerNode::StopGenerating() {
  guardedVoid([&] { core_.stopGenerating(); });
}

XnStatus SceneAnalyzerNode::RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                                              XnCallbackHandle& handle) {
  return guarded([&]() -> XnStatus { return core_.registerToGenerationRunningChange(handler, cookie, handle); });
}

void SceneAnalyzerNode::UnregisterFromGenerationRunningChange(XnCallbackHandle handle) {
  guardedVoid([&] { core_.unregisterFromGenerationRunningChange(handle); });
}

XnStatus SceneAnalyzerNode::RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                                       XnCallbackHandle& handle) {
  return guarded([&]() -> XnStatus { return core_.registerToNewDataAvailable(handler, cookie, handle); });
}

void SceneAnalyzerNode::UnregisterFromNewDataAvailable(XnCallbackHandle handle) {
  guardedVoid([&] { core_.unregisterFromNewDataAvailable(handle); });
}

XnBool SceneAnalyzerNode::IsNewDataAvailable(XnUInt64& timestamp) {
  return guardedValue<XnBool>(FALSE, [&] { return core_.isNewDataAvailable(timestamp) ? TRUE : FALSE; });
}

XnStatus SceneAnalyzerNode::UpdateData() {
  return guarded([&]() -> XnStatus { return core_.updateData(); });
}

XnUInt32 SceneAnalyzerNode::GetDataSize() {
  return static_cast<XnUInt32>(core_.current().labels.size() * sizeof(XnLabel));
}

XnUInt64 SceneAnalyzerNode::GetTimestamp() { return core_.current().timestampUs; }

XnUInt32 SceneAnalyzerNode::GetFrameID() { return core_.current().frameId; }

XnUInt32 SceneAnalyzerNode::GetSupportedMapOutputModesCount() { return 1; }

XnStatus SceneAnalyzerNode::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  return guarded([&]() -> XnStatus {
    if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    const XnStatus status = core_.depth().GetMapOutputMode(modes[0]);
    if (status != XN_STATUS_OK) return status;
    count = 1;
    return XN_STATUS_OK;
  });
}

XnStatus SceneAnalyzerNode::SetMapOutputMode(const XnMapOutputMode& mode) {
  return guarded([&]() -> XnStatus {
    if (faults_.configScene) return XN_STATUS_BAD_PARAM;
    XnMapOutputMode input;
    const XnStatus status = core_.depth().GetMapOutputMode(input);
    if (status != XN_STATUS_OK) return status;
    const bool same = mode.nXRes == input.nXRes && mode.nYRes == input.nYRes && mode.nFPS == input.nFPS;
    if (!same) return XN_STATUS_BAD_PARAM;
    return XN_STATUS_OK;
  });
}

XnStatus SceneAnalyzerNode::GetMapOutputMode(XnMapOutputMode& mode) {
  return guarded([&]() -> XnStatus { return core_.depth().GetMapOutputMode(mode); });
}

XnStatus SceneAnalyzerNode::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                                          XnCallbackHandle& handle) {
  return guarded([&]() -> XnStatus {
    handle = modeChange_.add(handler, cookie);
    return XN_STATUS_OK;
  });
}

void SceneAnalyzerNode::UnregisterFromMapOutputModeChange(XnCallbackHandle handle) {
  guardedVoid([&] { modeChange_.remove(handle); });
}

const XnLabel* SceneAnalyzerNode::GetLabelMap() {
  if (faults_.noLabels) return nullptr;
  return core_.current().labels.data();
}

XnStatus SceneAnalyzerNode::GetFloor(XnPlane3D& plane) {
  return guarded([&]() -> XnStatus {
    const FrameResult& result = core_.current();
    if (faults_.noFloor && faults_.noFloor->contains(result.frameId)) return XN_STATUS_NO_MATCH;
    if (!result.floor) return XN_STATUS_NO_MATCH;
    plane.vNormal = {result.floor->normal.x, result.floor->normal.y, result.floor->normal.z};
    plane.ptPoint = {result.floor->point.x, result.floor->point.y, result.floor->point.z};
    return XN_STATUS_OK;
  });
}

}  // namespace corvane::people::module
