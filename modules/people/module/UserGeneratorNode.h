#pragma once
// The user generator: the users of the depth node's frames with their label maps, centres of mass
// and new-user and lost-user callbacks. The callbacks are raised in UpdateData from the difference
// between the users of the previous and the new result, lost users first, each in id order, so they
// always agree with the label map the update brings. A user who leaves the view is lost at once:
// users never "exit" and "re-enter", so those two events are accepted and never raised.
// Fault from the fault plan: no-labels makes GetUserPixels fail.
#include <XnModuleCppInterface.h>

#include <vector>

#include "CallbackList.h"
#include "PeopleNode.h"

namespace corvane::people::module {

class UserGeneratorNode : public PeopleNode, public virtual xn::ModuleUserGenerator {
 public:
  UserGeneratorNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                    const fault::FaultPlan& faults);

  // Production node: a real property named like a tuning value (Tuning.h, e.g.
  // "tracker.keepHiddenS") sets it for the shared analysis; any other name is refused.
  XnStatus SetRealProperty(const XnChar* name, XnDouble value) override;

  // Generator (the rest: PeopleNode)
  XnStatus UpdateData() override;
  XnUInt32 GetDataSize() override;

  // User generator
  XnUInt16 GetNumberOfUsers() override;
  XnStatus GetUsers(XnUserID* users, XnUInt16& count) override;
  XnStatus GetCoM(XnUserID user, XnPoint3D& com) override;
  XnStatus GetUserPixels(XnUserID user, XnSceneMetaData* scene) override;
  XnStatus RegisterUserCallbacks(XnModuleUserHandler newUser, XnModuleUserHandler lostUser, void* cookie,
                                 XnCallbackHandle& handle) override;
  void UnregisterUserCallbacks(XnCallbackHandle handle) override;
  XnStatus RegisterToUserExit(XnModuleUserHandler handler, void* cookie, XnCallbackHandle& handle) override;
  void UnregisterFromUserExit(XnCallbackHandle handle) override;
  XnStatus RegisterToUserReEnter(XnModuleUserHandler handler, void* cookie, XnCallbackHandle& handle) override;
  void UnregisterFromUserReEnter(XnCallbackHandle handle) override;

 private:
  struct UserHandlers {
    XnModuleUserHandler newUser;
    XnModuleUserHandler lostUser;
  };

  const TrackedUser* findUser(XnUserID user) const;
  void raiseUserChanges(const std::vector<TrackedUser>& before, const std::vector<TrackedUser>& after);

  openni::CallbackList<UserHandlers> userHandlers_;
  std::vector<TrackedUser> previousUsers_;  // reused by every update
  std::vector<XnLabel> singleUserLabels_;   // GetUserPixels of one user; valid until the next such call
};

}  // namespace corvane::people::module
