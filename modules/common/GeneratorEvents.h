#pragma once
// The events every generator of ours offers OpenNI, kept in CallbackLists: generation running
// changes and new data. A node class derives from GeneratorEvents (and from OneModeMapGenerator when
// it is a map generator) beside OpenNI's interface class itself; these implement the registration
// entry points, under the module's guard, and the node raises the events through raise*().
#include <XnModuleCppInterface.h>

#include "CallbackList.h"
#include "EntryGuard.h"

namespace corvane::openni {

using StateEvent = CallbackList<XnModuleStateChangedHandler>;

// Registers handler on event; a null handler is refused, as OpenNI's own event class does.
XnStatus registerHandler(const EntryGuard& guard, const char* entry, StateEvent& event,
                         XnModuleStateChangedHandler handler, void* cookie, XnCallbackHandle& handle);

class GeneratorEvents : public virtual xn::ModuleGenerator {
 public:
  explicit GeneratorEvents(const EntryGuard& guard) : guard_(guard) {}

  XnStatus RegisterToGenerationRunningChange(XnModuleStateChangedHandler handler, void* cookie,
                                             XnCallbackHandle& handle) override;
  void UnregisterFromGenerationRunningChange(XnCallbackHandle handle) override;
  XnStatus RegisterToNewDataAvailable(XnModuleStateChangedHandler handler, void* cookie,
                                      XnCallbackHandle& handle) override;
  void UnregisterFromNewDataAvailable(XnCallbackHandle handle) override;

 protected:
  void raiseGenerationRunningChange() const { generationRunning_.raise(); }
  void raiseNewDataAvailable() const { newData_.raise(); }
  const EntryGuard& guard() const { return guard_; }

 private:
  const EntryGuard guard_;
  StateEvent generationRunning_;
  StateEvent newData_;
};

}  // namespace corvane::openni
