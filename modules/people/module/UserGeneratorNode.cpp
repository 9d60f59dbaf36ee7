/*
 * Answers questions about users from the frame result the node last took, and tells listeners who
 * came and who went. UpdateData drives it: it remembers the old users, takes the new result and
 * raises the differences, all before it returns. The getters then read that same result until the
 * next update. Tuning values set here go to the shared analysis, so they also change what the
 * scene analyzer on the same depth node sees.
 */
#include "UserGeneratorNode.h"

#include <algorithm>

namespace corvane::people::module {
namespace {

bool hasUser(const std::vector<TrackedUser>& users, XnUserID id) {
  return std::any_of(users.begin(), users.end(), [&](const TrackedUser& u) { return u.id == id; });
}

}  // namespace

UserGeneratorNode::UserGeneratorNode(const xn::DepthGenerator& depth, std::shared_ptr<SharedAnalysis> analysis,
                                     const fault::FaultPlan& faults)
    : PeopleNode(depth, std::move(analysis), faults) {}

XnStatus UserGeneratorNode::SetRealProperty(const XnChar* name, XnDouble value) {
  return kGuard.status("SetRealProperty", [&]() -> XnStatus {
    // Checked before the call below, which builds a std::string from the name; that is undefined
    // for a null pointer.
    if (name == nullptr) return XN_STATUS_NULL_INPUT_PTR;
    // setTuningValue returns a text on failure and nothing on success, so a value here means
    // refused.
    if (analysis().setTuningValue(name, value)) return XN_STATUS_BAD_PARAM;
    return XN_STATUS_OK;
  });
}

XnStatus UserGeneratorNode::UpdateData() {
  return kGuard.status("UpdateData", [&]() -> XnStatus {
    // Copy the users before taking the frame, since current() refers to the new result afterwards.
    // Assigning into the member reuses its storage.
    previousUsers_ = current().users;
    const XnStatus status = takeCurrentFrame();
    if (status != XN_STATUS_OK) return status;
    raiseUserChanges(previousUsers_, current().users);
    return XN_STATUS_OK;
  });
}

// Compares by id alone: with users 1 and 2 before and 2 and 3 after, it raises lost 1, then new 3,
// and nothing for 2. The new result is already current by then, so a handler for a new user can
// ask for its pixels, while GetCoM for a lost one gives XN_STATUS_NO_SUCH_USER.
void UserGeneratorNode::raiseUserChanges(const std::vector<TrackedUser>& before, const std::vector<TrackedUser>& after) {
  for (const TrackedUser& user : before) {
    if (hasUser(after, user.id)) continue;
    userHandlers_.raiseWith([&](const UserHandlers& handlers, void* cookie) {
      // Either handler of a pair may be null, for a listener that wants only one of the events.
      if (handlers.lostUser != nullptr) handlers.lostUser(user.id, cookie);
    });
  }
  for (const TrackedUser& user : after) {
    if (hasUser(before, user.id)) continue;
    userHandlers_.raiseWith([&](const UserHandlers& handlers, void* cookie) {
      if (handlers.newUser != nullptr) handlers.newUser(user.id, cookie);
    });
  }
}

XnUInt32 UserGeneratorNode::GetDataSize() { return 0; }

XnUInt16 UserGeneratorNode::GetNumberOfUsers() { return static_cast<XnUInt16>(current().users.size()); }

// On entry count is the room in the array, on return the number of ids written. With users 1, 2
// and 5 and a count of 2, it writes 1 and 2, leaves count at 2 and returns the overflow status. A
// null array is accepted with a count of 0.
XnStatus UserGeneratorNode::GetUsers(XnUserID* users, XnUInt16& count) {
  return kGuard.status("GetUsers", [&]() -> XnStatus {
    const std::vector<TrackedUser>& present = current().users;
    if (users == nullptr && count > 0) return XN_STATUS_NULL_OUTPUT_PTR;
    // Too small an array gets the lowest ids that fit, and the status says some are missing.
    const size_t fits = std::min<size_t>(count, present.size());
    for (size_t i = 0; i < fits; ++i) users[i] = present[i].id;
    count = static_cast<XnUInt16>(fits);
    if (fits < present.size()) return XN_STATUS_OUTPUT_BUFFER_OVERFLOW;
    return XN_STATUS_OK;
  });
}

// The pointer leads into the current result, so it must not be kept across an update. Null means
// the id is not in this frame.
const TrackedUser* UserGeneratorNode::findUser(XnUserID user) const {
  for (const TrackedUser& u : current().users) {
    if (u.id == user) return &u;
  }
  return nullptr;
}

XnStatus UserGeneratorNode::GetCoM(XnUserID user, XnPoint3D& com) {
  return kGuard.status("GetCoM", [&]() -> XnStatus {
    const TrackedUser* found = findUser(user);
    if (found == nullptr) return XN_STATUS_NO_SUCH_USER;
    com = {found->centreOfMassMm.x, found->centreOfMassMm.y, found->centreOfMassMm.z};
    return XN_STATUS_OK;
  });
}

// User 0 asks for the whole scene and gets the shared label map itself, without a copy. Any other
// id gets a map of the same size with the other users' pixels set to 0, built in
// singleUserLabels_. With labels 1 2 0 2, user 2 gets 0 2 0 2.
XnStatus UserGeneratorNode::GetUserPixels(XnUserID user, XnSceneMetaData* scene) {
  return kGuard.status("GetUserPixels", [&]() -> XnStatus {
    if (scene == nullptr || scene->pMap == nullptr) return XN_STATUS_NULL_OUTPUT_PTR;
    // A failed request leaves no map behind: a stale pointer could be read as this frame's.
    scene->pData = nullptr;
    if (faults().noLabels) return XN_STATUS_NO_MATCH;
    const FrameResult& result = current();
    const XnLabel* data = result.labels.data();
    if (user != 0) {
      if (findUser(user) == nullptr) return XN_STATUS_NO_SUCH_USER;
      singleUserLabels_.resize(result.labels.size());
      const XnLabel id = static_cast<XnLabel>(user);
      std::transform(result.labels.begin(), result.labels.end(), singleUserLabels_.begin(),
                     [id](uint16_t label) { return label == id ? id : XnLabel{0}; });
      data = singleUserLabels_.data();
    }
    // The mode supplies only the frame rate. The size comes from the result's own camera, so that
    // it fits the labels even if the depth node has changed mode since.
    XnMapOutputMode mode{};
    depth().GetMapOutputMode(mode);
    XnMapMetaData& map = *scene->pMap;
    map.Res.X = static_cast<XnUInt32>(result.camera.width);
    map.Res.Y = static_cast<XnUInt32>(result.camera.height);
    map.Offset.X = 0;
    map.Offset.Y = 0;
    map.FullRes = map.Res;
    map.PixelFormat = XN_PIXEL_FORMAT_GRAYSCALE_16_BIT;
    map.nFPS = mode.nFPS;
    // The output block is optional; a caller without one still gets the map.
    if (map.pOutput != nullptr) {
      map.pOutput->nTimestamp = result.timestampUs;
      map.pOutput->nFrameID = result.frameId;
      map.pOutput->nDataSize = static_cast<XnUInt32>(result.labels.size() * sizeof(XnLabel));
      map.pOutput->bIsNew = currentIsNew() ? TRUE : FALSE;
    }
    scene->pData = data;
    return XN_STATUS_OK;
  });
}

XnStatus UserGeneratorNode::RegisterUserCallbacks(XnModuleUserHandler newUser, XnModuleUserHandler lostUser,
                                                  void* cookie, XnCallbackHandle& handle) {
  return kGuard.status("RegisterUserCallbacks", [&]() -> XnStatus {
    // Both handlers go in as one entry under one handle, so a single unregister removes the pair.
    handle = userHandlers_.add({newUser, lostUser}, cookie);
    return XN_STATUS_OK;
  });
}

void UserGeneratorNode::UnregisterUserCallbacks(XnCallbackHandle handle) {
  kGuard.call("UnregisterUserCallbacks", [&] { userHandlers_.remove(handle); });
}

XnStatus UserGeneratorNode::RegisterToUserExit(XnModuleUserHandler, void*, XnCallbackHandle& handle) {
  // The handler is dropped, as this event is not raised. The handle is just a non-null token,
  // which the unregister call ignores.
  handle = static_cast<XnCallbackHandle>(this);
  return XN_STATUS_OK;
}

void UserGeneratorNode::UnregisterFromUserExit(XnCallbackHandle) {}

XnStatus UserGeneratorNode::RegisterToUserReEnter(XnModuleUserHandler, void*, XnCallbackHandle& handle) {
  handle = static_cast<XnCallbackHandle>(this);
  return XN_STATUS_OK;
}

void UserGeneratorNode::UnregisterFromUserReEnter(XnCallbackHandle) {}

}  // namespace corvane::people::module
