// The event list of our nodes, changed from within its own handlers: what a handler removes is not
// called later in the same raise, what it adds is called from the next raise on.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>

#include "CallbackList.h"

namespace {

using corvane::openni::CallbackList;

// A handler writes its name when called and acts on the list the first time.
struct Handler {
  const char* name;
  std::function<void()> firstTime;
};

// Raises the list; the calls of each raise end with "|".
void raise(const CallbackList<Handler*>& list, std::string& calls) {
  list.raiseWith([&](Handler* handler, void*) {
    calls += handler->name;
    if (handler->firstTime) std::exchange(handler->firstTime, nullptr)();
  });
  calls += "|";
}

TEST(CallbackList, AHandlerRemovedDuringARaiseIsNotCalledLaterInIt) {
  CallbackList<Handler*> list;
  XnCallbackHandle second = nullptr;
  Handler a{"a", [&] { list.remove(second); }};
  Handler b{"b", nullptr};
  list.add(&a, nullptr);
  second = list.add(&b, nullptr);
  std::string calls;
  raise(list, calls);
  raise(list, calls);
  EXPECT_EQ(calls, "a|a|");
}

TEST(CallbackList, AHandlerAddedDuringARaiseIsCalledFromTheNextOne) {
  CallbackList<Handler*> list;
  Handler late{"late", nullptr};
  Handler a{"a", [&] { list.add(&late, nullptr); }};
  list.add(&a, nullptr);
  std::string calls;
  raise(list, calls);
  raise(list, calls);
  EXPECT_EQ(calls, "a|alate|");
}

TEST(CallbackList, ARemovedHandlerIsNeverCalledAndRemovingTwiceIsHarmless) {
  CallbackList<Handler*> list;
  Handler a{"a", nullptr};
  Handler b{"b", nullptr};
  const XnCallbackHandle first = list.add(&a, nullptr);
  list.add(&b, nullptr);
  std::string calls;
  raise(list, calls);
  list.remove(first);
  list.remove(first);
  raise(list, calls);
  EXPECT_EQ(calls, "ab|b|");
}

}  // namespace
