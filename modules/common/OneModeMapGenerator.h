#pragma once
// The map generator part of our nodes, all of which offer one map output mode only: the mode
// onlyMode() tells. It is listed as the one supported mode, it is the current mode, and
// SetMapOutputMode accepts it and refuses any other with XN_STATUS_BAD_PARAM. Mode change
// registrations are kept in a CallbackList; the node raises the event. Entry points run under the
// module's guard.
#include <XnModuleCppInterface.h>

#include "EntryGuard.h"
#include "GeneratorEvents.h"

namespace corvane::openni {

class OneModeMapGenerator : public virtual xn::ModuleMapGenerator {
 public:
  explicit OneModeMapGenerator(const EntryGuard& guard) : guard_(guard) {}

  XnUInt32 GetSupportedMapOutputModesCount() override { return 1; }
  XnStatus GetSupportedMapOutputModes(XnMapOutputMode modes[], XnUInt32& count) override;
  XnStatus SetMapOutputMode(const XnMapOutputMode& mode) override;
  XnStatus GetMapOutputMode(XnMapOutputMode& mode) override;
  XnStatus RegisterToMapOutputModeChange(XnModuleStateChangedHandler handler, void* cookie,
                                         XnCallbackHandle& handle) override;
  void UnregisterFromMapOutputModeChange(XnCallbackHandle handle) override;

 protected:
  // The one mode, or the status of failing to tell it.
  virtual XnStatus onlyMode(XnMapOutputMode& mode) = 0;
  // What SetMapOutputMode answers before it looks at the mode: XN_STATUS_OK, or a fault's status.
  virtual XnStatus refusalOfModeChange() { return XN_STATUS_OK; }
  // SetMapOutputMode has accepted the mode.
  virtual void modeAccepted() {}
  void raiseMapOutputModeChange() const { modeChange_.raise(); }

 private:
  const EntryGuard guard_;
  StateEvent modeChange_;
};

}  // namespace corvane::openni
