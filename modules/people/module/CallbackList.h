#pragma once
// The handlers OpenNI (or an application) registered on one of our node events. Registration and
// removal come from the application's threads, raising may come from the depth node's thread, so
// the list is locked, and handlers run outside the lock on a copy (a handler may unregister itself).
// The handle given out is the registration's own address; it stays valid until it is removed.
#include <XnTypes.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace corvane::people::module {

template <typename Handler>
class CallbackList {
 public:
  struct Registration {
    Handler handler;
    void* cookie;
  };

  XnCallbackHandle add(Handler handler, void* cookie) {
    auto registration = std::make_shared<Registration>(Registration{handler, cookie});
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(registration);
    return static_cast<XnCallbackHandle>(registration.get());
  }

  void remove(XnCallbackHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [&](const auto& r) { return static_cast<XnCallbackHandle>(r.get()) == handle; }),
                         registrations_.end());
  }

  // Calls call(handler, cookie) for each registration.
  template <typename Call>
  void raise(Call call) const {
    std::vector<std::shared_ptr<Registration>> copy;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      copy = registrations_;
    }
    for (const auto& r : copy) call(r->handler, r->cookie);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace corvane::people::module
