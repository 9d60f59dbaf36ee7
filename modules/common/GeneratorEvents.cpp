/*
 * Adds and removes handlers for two events, each kept in its own list. Both registrations go
 * through registerHandler, so they share one null check and one guard; the removals have no status
 * to give back and run under guard_.call.
 */
#include "GeneratorEvents.h"

namespace corvane::openni {

XnStatus registerHandler(const EntryGuard& guard, const char* entry, StateEvent& event,
                         XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle) {
  return guard.status(entry, [&]() -> XnStatus {
    if (handler == nullptr) return XN_STATUS_NULL_INPUT_PTR;
    // Assigned only once add has returned, so a refusal or an exception leaves the caller's handle
    // unchanged.
    handle = event.add(handler, cookie);
    return XN_STATUS_OK;
  });
}

XnStatus GeneratorEvents::RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                                            XnCallbackHandle& handle) {
  return registerHandler(guard_, "RegisterToGenerationRunningChange", generationRunning_, handler, cookie, handle);
}

// Waits while another thread raises this event, since remove takes the list's lock. An unknown
// handle is ignored.
void GeneratorEvents::UnregisterFromGenerationRunningChange(XnCallbackHandle handle) {
  guard_.call("UnregisterFromGenerationRunningChange", [&] { generationRunning_.remove(handle); });
}

XnStatus GeneratorEvents::RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                                     XnCallbackHandle& handle) {
  return registerHandler(guard_, "RegisterToNewDataAvailable", newData_, handler, cookie, handle);
}

void GeneratorEvents::UnregisterFromNewDataAvailable(XnCallbackHandle handle) {
  guard_.call("UnregisterFromNewDataAvailable", [&] { newData_.remove(handle); });
}

}  // namespace corvane::openni
