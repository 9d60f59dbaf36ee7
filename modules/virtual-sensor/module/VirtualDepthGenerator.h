#pragma once
// The virtual sensor's OpenNI depth generator: 640 x 480 at 30 frames per second only, frames from a
// FrameSource paced by a FrameProducer thread, timestamps in microseconds, maximum depth 10000 and a
// Kinect-class field of view. Faults from the fault plan make the matching calls fail.
//
// Every entry point catches everything and answers with an OpenNI status (or a harmless value where
// OpenNI expects no status), so no exception reaches OpenNI.
#include <XnEventT.h>
#include <XnModuleCppInterface.h>

#include <memory>

#include "FaultPlan.h"
#include "FrameProducer.h"

namespace corvane::sensor {

class VirtualDepthGenerator : public virtual xn::ModuleDepthGenerator {
 public:
  VirtualDepthGenerator(std::unique_ptr<scene::FrameSource> source, const fault::FaultPlan& faults);
  ~VirtualDepthGenerator() override;

  XnBool IsCapabilitySupported(const XnChar* name) override;

  XnStatus StartGenerating() override;
  XnBool IsGenerating() override;
  void StopGenerating() override;
  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& callback) override;
  void UnregisterFromGenerationRunningChange(XnCallbackHandle callback) override;
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                      XnCallbackHandle& callback) override;
  void UnregisterFromNewDataAvailable(XnCallbackHandle callback) override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;
  XnUInt64 GetTimestamp() override;
  XnUInt32 GetFrameID() override;

  XnUInt32 GetSupportedMapOutputModesCount() override;
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& callback) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle callback) override;

  XnDepthPixel* GetDepthMap() override;
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fov) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                       XnCallbackHandle& callback) override;
  void UnregisterFromFieldOfViewChange(XnCallbackHandle callback) override;

 private:
  const fault::FaultPlan faults_;
  XnEventNoArgs generationRunningChanged_;
  XnEventNoArgs newDataAvailable_;
  XnEventNoArgs mapOutputModeChanged_;
  XnEventNoArgs fieldOfViewChanged_;  // the field of view never changes; registrations are kept all the same
  // Declared last: destroyed (and its thread joined) before the events it raises.
  FrameProducer producer_;
};

}  // namespace corvane::sensor
