/*
 * Presents a FrameProducer as an OpenNI depth node with one fixed map mode. Starting and stopping
 * the node starts and joins the producer's thread, which raises the new-data event for each
 * published frame. The consumer reacts by calling UpdateData, which makes the newest frame
 * current; the depth map, timestamp and frame id all describe that frame. Faults from the plan
 * change single answers, such as a refused start.
 */
#include "VirtualDepthGenerator.h"

#include "SensorGeometry.h"

namespace corvane::sensor {
namespace {

constexpr XnMapOutputMode kOnlyMode = {scene::kFrameWidth, scene::kFrameHeight, scene::kFramesPerSecond};

}  // namespace

VirtualDepthGenerator::VirtualDepthGenerator(std::unique_ptr<scene::FrameSource> source, const fault::FaultPlan& faults)
    : openni::GeneratorEvents(kGuard),
      openni::OneModeMapGenerator(kGuard),
      faults_(faults),
      producer_(std::move(source), faults.waitFrom,
                [this] { kGuard.call("raising new data", [&] { raiseNewDataAvailable(); }); }) {}

VirtualDepthGenerator::~VirtualDepthGenerator() {
  // The thread raises the new-data event: join it while the event still exists.
  producer_.stop();
}

XnBool VirtualDepthGenerator::IsCapabilitySupported(const XnChar*) { return FALSE; }

XnStatus VirtualDepthGenerator::StartGenerating() {
  return kGuard.status("StartGenerating", [&]() -> XnStatus {
    // As an unplugged device would answer.
    if (faults_.start) return XN_STATUS_DEVICE_NOT_CONNECTED;
    // Starting a running node succeeds without an event, so listeners hear only of real changes.
    if (producer_.running()) return XN_STATUS_OK;
    producer_.start();
    raiseGenerationRunningChange();
    return XN_STATUS_OK;
  });
}

// Stays true after the source has run out, because the thread then waits to be stopped.
XnBool VirtualDepthGenerator::IsGenerating() { return producer_.running(); }

void VirtualDepthGenerator::StopGenerating() {
  kGuard.call("StopGenerating", [&] {
    if (!producer_.running()) return;
    producer_.stop();
    raiseGenerationRunningChange();
  });
}

XnBool VirtualDepthGenerator::IsNewDataAvailable(XnUInt64& timestamp) {
  return kGuard.value<XnBool>("IsNewDataAvailable", FALSE, [&]() -> XnBool {
    uint64_t newest = 0;
    if (!producer_.hasNewFrame(newest)) return FALSE;
    // Written only when there is a frame to report, and the frame is not taken: frame 3 gives 3 *
    // 1000000 / 30 = 100000 microseconds until UpdateData makes it current.
    timestamp = newest;
    return TRUE;
  });
}

XnStatus VirtualDepthGenerator::UpdateData() {
  // With nothing new the current frame stays, as OpenNI expects of a generator without new data.
  return kGuard.status("UpdateData", [&]() -> XnStatus {
    producer_.takeNewest();
    return XN_STATUS_OK;
  });
}

XnUInt32 VirtualDepthGenerator::GetDataSize() {
  return static_cast<XnUInt32>(scene::kFramePixels * sizeof(XnDepthPixel));
}

XnUInt64 VirtualDepthGenerator::GetTimestamp() { return producer_.currentTimestampUs(); }

XnUInt32 VirtualDepthGenerator::GetFrameID() { return producer_.currentId(); }

XnStatus VirtualDepthGenerator::onlyMode(XnMapOutputMode& mode) {
  mode = kOnlyMode;
  return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::refusalOfModeChange() {
  if (faults_.configDepth) return XN_STATUS_INVALID_OPERATION;
  return XN_STATUS_OK;
}

void VirtualDepthGenerator::modeAccepted() { raiseMapOutputModeChange(); }

// An update that brings a new frame swaps buffers, and the old one goes back to the producer to be
// overwritten. Fetch the pointer again after each UpdateData.
XnDepthPixel* VirtualDepthGenerator::GetDepthMap() { return producer_.current(); }

XnDepthPixel VirtualDepthGenerator::GetDeviceMaxDepth() { return faults_.maxDepthZero ? 0 : scene::kDeviceMaxDepthMm; }

void VirtualDepthGenerator::GetFieldOfView(XnFieldOfView& fov) {
  fov.fHFOV = scene::kHorizontalFovRad;
  fov.fVFOV = scene::kVerticalFovRad;
}

XnStatus VirtualDepthGenerator::RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                                            XnCallbackHandle& handle) {
  return openni::registerHandler(kGuard, "RegisterToFieldOfViewChange", fieldOfViewChanged_, handler, cookie, handle);
}

void VirtualDepthGenerator::UnregisterFromFieldOfViewChange(XnCallbackHandle handle) {
  kGuard.call("UnregisterFromFieldOfViewChange", [&] { fieldOfViewChanged_.remove(handle); });
}

}  // namespace corvane::sensor
