#pragma once
// The scene analyzer: the floor plane and the scene's label map (every user's pixels carry the
// user's id, the rest 0) of the depth node's frames. Its map output mode is its input's: it accepts
// that mode and no other, and the depth node's mode changes are its own. Faults from the fault plan:
// config-scene refuses SetMapOutputMode, no-floor:N-M makes GetFloor fail for depth frames N to M,
// no-labels gives no label map.
#include <XnModuleCppInterface.h>

#include "OneModeMapGenerator.h"
#include "PeopleNode.h"

namespace corvane::people::module {

class SceneAnalyzerNode : public PeopleNode,
                          public openni::OneModeMapGenerator,
                          public virtual xn::ModuleSceneAnalyzer {
 public:
  SceneAnalyzerNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                    const fault::FaultPlan& faults);
  ~SceneAnalyzerNode() override;
  XnStatus connect();

  // Generator (the rest: PeopleNode)
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;

  // Scene analyzer
  const XnLabel* GetLabelMap() override;
  XnStatus GetFloor(XnPlane3D& plane) override;

 protected:
  // Map generator: the depth node's mode, and config-scene refuses to set it.
  XnStatus onlyMode(XnMapOutputMode& mode) override;
  XnStatus refusalOfModeChange() override;

 private:
  static void XN_CALLBACK_TYPE onDepthModeChange(xn::ProductionNode& depth, void* cookie);

  XnCallbackHandle depthModeChange_ = nullptr;
};

}  // namespace corvane::people::module
