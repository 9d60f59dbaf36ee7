#pragma once
// What the scene analyzer and the user generator share as OpenNI generators: the depth node they
// need (one reference held for the node's life), the shared analysis of its frames, the result the
// node last updated to, generation on and off, and new-data events passed on from the depth node.
//
// New data: a node has new data when the depth node's current frame is not the one it last took;
// otherwise it passes the depth node's own answer through, so waits on our nodes wake with the depth
// node's frames. Its new-data event is raised whenever the depth node raises its own.
#include <XnCppWrapper.h>

#include <atomic>
#include <memory>

#include "CallbackList.h"
#include "SharedAnalysis.h"

namespace corvane::people::module {

class NodeCore {
 public:
  NodeCore(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis);
  ~NodeCore();
  NodeCore(const NodeCore&) = delete;
  NodeCore& operator=(const NodeCore&) = delete;

  // Listens to the depth node's new frames; call once, before the node is handed to OpenNI.
  XnStatus connect();

  XnStatus startGenerating();
  bool isGenerating() const { return generating_; }
  void stopGenerating();
  XnStatus registerToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& handle);
  void unregisterFromGenerationRunningChange(XnCallbackHandle handle) { generationRunning_.remove(handle); }
  XnStatus registerToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle);
  void unregisterFromNewDataAvailable(XnCallbackHandle handle) { newData_.remove(handle); }
  bool isNewDataAvailable(XnUInt64& timestamp);

  // Takes the analysis of the depth node's current frame.
  XnStatus updateData();

  // The result of the last update; stays unchanged until the next updateData.
  const FrameResult& current() const { return *current_; }
  // Whether the last update moved to a frame this node had not shown before.
  bool currentIsNew() const { return currentIsNew_; }

  xn::DepthGenerator& depth() { return depth_; }
  SharedAnalysis& analysis() { return *analysis_; }
  // The depth node's map size and field of view.
  CameraModel camera();

 private:
  static void XN_CALLBACK_TYPE onDepthNewData(xn::ProductionNode& depth, void* cookie);

  xn::DepthGenerator depth_;
  xn::DepthMetaData depthMeta_;  // reused by every update
  std::shared_ptr<SharedAnalysis> analysis_;
  std::shared_ptr<const FrameResult> current_;
  bool currentIsNew_ = false;
  std::atomic<bool> generating_{false};
  CallbackList<XnModuleStateChangedHandler> newData_;
  CallbackList<XnModuleStateChangedHandler> generationRunning_;
  XnCallbackHandle depthNewData_ = nullptr;
};

}  // namespace corvane::people::module
