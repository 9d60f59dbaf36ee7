#pragma once
// The handlers OpenNI (or an application) registered on one of our nodes' events: the one event
// mechanism of both modules. A handler may be a plain function pointer or a struct of several that
// are registered under one handle.
//
// Registration and removal come from the application's threads, raising may come from a producer
// thread or the depth node's. As with OpenNI's own events, a raise holds the list's (recursive) lock
// while it calls the handlers, so once remove() has returned on another thread the handler is never
// called again, and its cookie may be freed. A handler may add or remove registrations itself: one
// it removes is not called later in the same raise, one it adds is called from the next raise on.
// The handle given out is the registration's own address; it stays valid until it is removed.
#include <XnTypes.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::openni {

template <typename Handler>
class CallbackList {
 public:
  XnCallbackHandle add(Handler handler, void* cookie) {
    auto registration = std::make_shared<Registration>(Registration{handler, cookie, false});
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    registrations_.push_back(registration);
    return static_cast<XnCallbackHandle>(registration.get());
  }

  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto found = std::find_if(registrations_.begin(), registrations_.end(),
                                    [&](const auto& r) { return static_cast<XnCallbackHandle>(r.get()) == handle; });
    if (found == registrations_.end()) return;
    (*found)->removed = true;
    registrations_.erase(found);
  }

  // Calls call(handler, cookie) for each registration.
  template <typename Call>
  void raiseWith(Call call) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A copy, since a handler may change the list.
    const std::vector<std::shared_ptr<Registration>> copy = registrations_;
    for (const auto& r : copy) {
      if (!r->removed) call(r->handler, r->cookie);
    }
  }

  // Calls each state-changed handler (XnModuleStateChangedHandler) with its cookie.
  void raise() const {
    raiseWith([](Handler handler, void* cookie) { handler(cookie); });
  }

 private:
  struct Registration {
    Handler handler;
    void* cookie;
    bool removed;  // guarded by mutex_
  };

  mutable std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace corvane::openni
