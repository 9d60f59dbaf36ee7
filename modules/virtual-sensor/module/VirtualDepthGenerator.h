#pragma once
// The virtual sensor's OpenNI depth generator: 640 x 480 at 30 frames per second only, frames from a
// FrameSource paced by a FrameProducer thread, timestamps in microseconds, maximum depth 10000 and a
// Kinect-class field of view. Faults from the fault plan make the matching calls fail. Every entry
// point runs under the module's guard (kGuard).
#include <XnModuleCppInterface.h>

#include <memory>

#include "EntryGuard.h"
#include "FaultPlan.h"
#include "FrameProducer.h"
#include "GeneratorEvents.h"
#include "OneModeMapGenerator.h"

namespace corvane::sensor {

// The guard of every entry point of the virtual sensor.
inline constexpr openni::EntryGuard kGuard{"Corvane virtual sensor"};

class VirtualDepthGenerator : public openni::GeneratorEvents,
                              public openni::OneModeMapGenerator,
                              public virtual xn::ModuleDepthGenerator {
 public:
  VirtualDepthGenerator(std::unique_ptr<scene::FrameSource> source, const fault::FaultPlan& faults);
  ~VirtualDepthGenerator() override;

  // Production node
  XnBool IsCapabilitySupported(const XnChar* name) override;

  // Generator (event registration: GeneratorEvents)
  XnStatus StartGenerating() override;
  XnBool IsGenerating() override;
  void StopGenerating() override;
  XnBool IsNewDataAvailable(XnUInt64& timestamp) override;
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;
  XnUInt64 GetTimestamp() override;
  XnUInt32 GetFrameID() override;

  // Depth generator
  XnDepthPixel* GetDepthMap() override;
  XnDepthPixel GetDeviceMaxDepth() override;
  void GetFieldOfView(XnFieldOfView& fov) override;
  XnStatus RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                       XnCallbackHandle& handle) override;
  void UnregisterFromFieldOfViewChange(XnCallbackHandle handle) override;

 protected:
  // Map generator: 640 x 480 at 30 frames per second; config-depth refuses to set it, and setting it
  // raises the mode change event.
  XnStatus onlyMode(XnMapOutputMode& mode) override;
  XnStatus refusalOfModeChange() override;
  void modeAccepted() override;

 private:
  const fault::FaultPlan faults_;
  openni::StateEvent fieldOfViewChanged_;  // the field of view never changes; registrations are kept all the same
  // Declared last: destroyed (and its thread joined) before the events it raises.
  FrameProducer producer_;
};

}  // namespace corvane::sensor
