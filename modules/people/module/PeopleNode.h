#pragma once
// What the scene analyzer and the user generator share as OpenNI generators: the depth node they
// need (one reference held for the node's life), the shared analysis of its frames, the result the
// node last updated to, the fault plan it was made under, generation on and off, and new-data
// events passed on from the depth node. Each node adds its UpdateData, GetDataSize and the
// interface of its own type.
//
// New data: a node has new data when the depth node's current frame is not the one it last took;
// otherwise it passes the depth node's own answer through, so waits on our nodes wake with the depth
// node's frames. Its new-data event is raised whenever the depth node raises its own.
#include <XnCppWrapper.h>

#include <atomic>
#include <memory>

#include "EntryGuard.h"
#include "FaultPlan.h"
#include "GeneratorEvents.h"
#include "SharedAnalysis.h"

namespace corvane::people::module {

// The guard of every entry point of the people module.
inline constexpr openni::EntryGuard kGuard{"Corvane people module"};

class PeopleNode : public openni::GeneratorEvents {
 public:
  PeopleNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis, const fault::FaultPlan& faults);
  ~PeopleNode() override;
  PeopleNode(const PeopleNode&) = delete;
  PeopleNode& operator=(const PeopleNode&) = delete;

  // Listens to the depth node's new frames; call once, before the node is handed to OpenNI.
  XnStatus connect();

  // Generator
  XnStatus StartGenerating() override;
  XnBool IsGenerating() override;
  void StopGenerating() override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnUInt64 GetTimestamp() override;
  XnUInt32 GetFrameID() override;

 protected:
  // Takes the analysis of the depth node's current frame.
  XnStatus takeCurrentFrame();

  // The result of the last update; stays unchanged until the next takeCurrentFrame.
  const FrameResult& current() const { return *current_; }
  // Whether the last update moved to a frame this node had not shown before.
  bool currentIsNew() const { return currentIsNew_; }

  xn::DepthGenerator& depth() { return depth_; }
  SharedAnalysis& analysis() { return *analysis_; }
  const fault::FaultPlan& faults() const { return faults_; }

 private:
  static void XN_CALLBACK_TYPE onDepthNewData(xn::ProductionNode& depth, void* cookie);
  // The depth node's map size and field of view.
  CameraModel camera();

  xn::DepthGenerator depth_;
  xn::DepthMetaData depthMeta_;  // reused by every update
  std::shared_ptr<SharedAnalysis> analysis_;
  const fault::FaultPlan faults_;
  std::shared_ptr<const FrameResult> current_;
  bool currentIsNew_ = false;
  std::atomic<bool> generating_{false};
  XnCallbackHandle depthNewData_ = nullptr;
};

}  // namespace corvane::people::module
