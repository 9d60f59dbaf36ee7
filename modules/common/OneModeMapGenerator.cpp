/*
 * Answers the map mode calls from onlyMode(), which the derived node supplies and which is asked
 * again on each call, so no mode is stored here. SetMapOutputMode only compares, then tells the
 * node through modeAccepted().
 */
#include "OneModeMapGenerator.h"

namespace corvane::openni {

XnStatus OneModeMapGenerator::GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) {
  return guard_.status("GetSupportedMapOutputModes", [&]() -> XnStatus {
    // count comes in as the room in modes and goes out as the number written; with 0, modes[0]
    // must not be touched.
    if (count < 1) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    const XnStatus status = onlyMode(modes[0]);
    if (status != XN_STATUS_OK) return status;
    count = 1;
    return XN_STATUS_OK;
  });
}

XnStatus OneModeMapGenerator::SetMapOutputMode(const XnMapOutputMode& mode) {
  return guard_.status("SetMapOutputMode", [&]() -> XnStatus {
    // Asked first, so the node's refusal wins even over a mode that would be a bad parameter.
    const XnStatus refusal = refusalOfModeChange();
    if (refusal != XN_STATUS_OK) return refusal;
    XnMapOutputMode only{};
    const XnStatus status = onlyMode(only);
    if (status != XN_STATUS_OK) return status;
    // All three must match: the right resolution at another frame rate is refused.
    if (mode.nXRes != only.nXRes || mode.nYRes != only.nYRes || mode.nFPS != only.nFPS) return XN_STATUS_BAD_PARAM;
    modeAccepted();
    return XN_STATUS_OK;
  });
}

XnStatus OneModeMapGenerator::GetMapOutputMode(XnMapOutputMode& mode) {
  return guard_.status("GetMapOutputMode", [&] { return onlyMode(mode); });
}

XnStatus OneModeMapGenerator::RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                                            XnCallbackHandle& handle) {
  return registerHandler(guard_, "RegisterToMapOutputModeChange", modeChange_, handler, cookie, handle);
}

void OneModeMapGenerator::UnregisterFromMapOutputModeChange(XnCallbackHandle handle) {
  guard_.call("UnregisterFromMapOutputModeChange", [&] { modeChange_.remove(handle); });
}

}  // namespace corvane::openni
