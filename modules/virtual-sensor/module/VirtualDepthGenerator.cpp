#include "VirtualDepthGenerator.h"

#include <cstdio>
#include <exception>

#include "SensorGeometry.h"

namespace corvane::sensor {
namespace {

// The status of an entry point that threw.
constexpr XnStatus kFailed = XN_STATUS_ERROR;
constexpr XnMapOutputMode kOnlyMode = {scene::kFrameWidth, scene::kFrameHeight, scene::kFramesPerSecond};

// Runs an entry point's body; an exception becomes a line on standard error and the fallback answer.
template <class Body, class Result>
Result guarded(const char* entry, Result fallback, Body body) {
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Corvane virtual sensor: %s failed: %s\n", entry, e.what());
  } catch (...) {
    std::fprintf(stderr, "Corvane virtual sensor: %s failed\n", entry);
  }
  return fallback;
}

}  // namespace

VirtualDepthGenerator::VirtualDepthGenerator(std::unique_ptr<scene::FrameSource> source, const fault::FaultPlan& faults)
    : faults_(faults), producer_(std::move(source), faults.waitFrom, [this] {
        guarded("raising new data", 0, [&] { return newDataAvailable_.Raise(); });
      }) {}

VirtualDepthGenerator::~VirtualDepthGenerator() {
  // The thread raises newDataAvailable_: join it while the event still exists.
  producer_.stop();
}

XnBool VirtualDepthGenerator::IsCapabilitySupported(const XnChar*) { return FALSE; }

XnStatus VirtualDepthGenerator::StartGenerating() {
  return guarded("StartGenerating", kFailed, [&]() -> XnStatus {
    // As an unplugged device would answer.
    if (faults_.start) return XN_STATUS_DEVICE_NOT_CONNECTED;
    if (producer_.running()) return XN_STATUS_OK;
    producer_.start();
    generationRunningChanged_.Raise();
    return XN_STATUS_OK;
  });
}

XnBool VirtualDepthGenerator::IsGenerating() { return producer_.running(); }

void VirtualDepthGenerator::StopGenerating() {
  guarded("StopGenerating", 0, [&] {
    if (!producer_.running()) return 0;
    producer_.stop();
    generationRunningChanged_.Raise();
    return 0;
  });
}

XnStatus VirtualDepthGenerator::RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                                                  XnCallbackHandle& callback) {
  return guarded("RegisterToGenerationRunningChange", kFailed,
                 [&] { return generationRunningChanged_.Register(handler, cookie, callback); });
}

void VirtualDepthGenerator::UnregisterFromGenerationRunningChange(XnCallbackHandle callback) {
  guarded("UnregisterFromGenerationRunningChange", 0, [&] { return generationRunningChanged_.Unregister(callback); });
}

XnStatus VirtualDepthGenerator::RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                                           XnCallbackHandle& callback) {
  return guarded("RegisterToNewDataAvailable", kFailed,
                 [&] { return newDataAvailable_.Register(handler, cookie, callback); });
}

void VirtualDepthGenerator::UnregisterFromNewDataAvailable(XnCallbackHandle callback) {
  guarded("UnregisterFromNewDataAvailable", 0, [&] { return newDataAvailable_.Unregister(callback); });
}

XnBool VirtualDepthGenerator::IsNewDataAvailable(XnUInt64& timestamp) {
  return guarded("IsNewDataAvailable", static_cast<XnBool>(FALSE), [&]() -> XnBool {
    uint64_t newest = 0;
    if (!producer_.hasNewFrame(newest)) return FALSE;
    timestamp = newest;
    return TRUE;
  });
}

XnStatus VirtualDepthGenerator::UpdateData() {
  // With nothing new the current frame stays, as OpenNI expects of a generator without new data.
  return guarded("UpdateData", kFailed, [&]() -> XnStatus {
    producer_.takeNewest();
    return XN_STATUS_OK;
  });
}

XnUInt32 VirtualDepthGenerator::GetDataSize() {
  return static_cast<XnUInt32>(scene::kFramePixels * sizeof(XnDepthPixel));
}

XnUInt64 VirtualDepthGenerator::GetTimestamp() { return producer_.currentTimestampUs(); }

XnUInt32 VirtualDepthGenerator::GetFrameID() { return producer_.currentId(); }

XnUInt32 VirtualDepthGenerator::GetSupportedMapOutputModesCount() { return 1; }

XnStatus VirtualDepthGenerator::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
  modes[0] = kOnlyMode;
  count = 1;
  return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::SetMapOutputMode(const XnMapOutputMode& mode) {
  return guarded("SetMapOutputMode", kFailed, [&]() -> XnStatus {
    if (faults_.configDepth) return XN_STATUS_INVALID_OPERATION;
    if (mode.nXRes != kOnlyMode.nXRes || mode.nYRes != kOnlyMode.nYRes || mode.nFPS != kOnlyMode.nFPS) {
      return XN_STATUS_BAD_PARAM;
    }
    mapOutputModeChanged_.Raise();
    return XN_STATUS_OK;
  });
}

XnStatus VirtualDepthGenerator::GetMapOutputMode(XnMapOutputMode& mode) {
  mode = kOnlyMode;
  return XN_STATUS_OK;
}

XnStatus VirtualDepthGenerator::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                                              XnCallbackHandle& callback) {
  return guarded("RegisterToMapOutputModeChange", kFailed,
                 [&] { return mapOutputModeChanged_.Register(handler, cookie, callback); });
}

void VirtualDepthGenerator::UnregisterFromMapOutputModeChange(XnCallbackHandle callback) {
  guarded("UnregisterFromMapOutputModeChange", 0, [&] { return mapOutputModeChanged_.Unregister(callback); });
}

XnDepthPixel* VirtualDepthGenerator::GetDepthMap() { return producer_.current(); }

XnDepthPixel VirtualDepthGenerator::GetDeviceMaxDepth() { return faults_.maxDepthZero ? 0 : scene::kDeviceMaxDepthMm; }

void VirtualDepthGenerator::GetFieldOfView(XnFieldOfView& fov) {
  fov.fHFOV = scene::kHorizontalFovRad;
  fov.fVFOV = scene::kVerticalFovRad;
}

XnStatus VirtualDepthGenerator::RegisterToFieldOfViewChange(XnModuleStateChangedHandler handler, void* cookie,
                                                            XnCallbackHandle& callback) {
  return guarded("RegisterToFieldOfViewChange", kFailed,
                 [&] { return fieldOfViewChanged_.Register(handler, cookie, callback); });
}

void VirtualDepthGenerator::UnregisterFromFieldOfViewChange(XnCallbackHandle callback) {
  guarded("UnregisterFromFieldOfViewChange", 0, [&] { return fieldOfViewChanged_.Unregister(callback); });
}

}  // namespace corvane::sensor
