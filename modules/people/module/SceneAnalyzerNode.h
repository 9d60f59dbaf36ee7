#pragma once
// The scene analyzer: the floor plane and the scene's label map (every user's pixels carry the
// user's id, the rest 0) of the depth node's frames. Its map output mode is its input's: it accepts
// that mode and no other. Faults from the fault plan: config-scene refuses SetMapOutputMode,
// no-floor:N-M makes GetFloor fail for depth frames N to M, no-labels gives no label map.
#include <XnModuleCppInterface.h>

#include "CallbackList.h"
#include "FaultPlan.h"
#include "NodeCore.h"

namespace corvane::people::module {

class SceneAnalyzerNode : public virtual xn::ModuleSceneAnalyzer {
 public:
  SceneAnalyzerNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                    const fault::FaultPlan& faults);
  ~SceneAnalyzerNode() override;
  XnStatus connect();

  // Generator
  XnStatus StartGenerating() override;
  XnBool IsGenerating() override;
  void StopGenerating() override;
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& handle) override;
  void UnregisterFromGenerationRunningChange(XnCallbackHandle handle) override;
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                      XnCallbackHandle& handle) override;
  void UnregisterFromNewDataAvailable(XnCallbackHandle handle) override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;
  XnUInt64 GetTimestamp() override;
  XnUInt32 GetFrameID() override;

  // Map generator
  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& handle) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle handle) override;

  // Scene analyzer
  const XnLabel* GetLabelMap() override;
  XnStatus GetFloor(XnPlane3D& plane) override;

 private:
  static void XN_CALLBACK_TYPE onDepthModeChange(xn::ProductionNode& depth, void* cookie);

  NodeCore core_;
  fault::FaultPlan faults_;
  CallbackList<XnModuleStateChangedHandler> modeChange_;
  XnCallbackHandle depthModeChange_ = nullptr;
};

}  // namespace corvane::people::module
