#pragma once
// No C++ exception may cross into OpenNI, so every entry point of our modules runs its body inside
// the module's one EntryGuard. An exception becomes one line on standard error, naming the module
// and the entry point, and the answer OpenNI gets is a status: XN_STATUS_ALLOC_FAILED for an
// allocation failure, XN_STATUS_ERROR for anything else; an entry point that answers with a value
// instead of a status gives its fallback.
#include <XnStatusCodes.h>

#include <cstdio>
#include <exception>
#include <new>

namespace corvane::openni {

class EntryGuard {
 public:
  // module: how the lines name the module ("Corvane virtual sensor"); a literal, kept by pointer.
  constexpr explicit EntryGuard(const char* module) : module_(module) {}

  template <typename Body>
  XnStatus status(const char* entry, Body body) const noexcept {
    try {
      return body();
    } catch (const std::bad_alloc& e) {
      report(entry, e.what());
      return XN_STATUS_ALLOC_FAILED;
    } catch (const std::exception& e) {
      report(entry, e.what());
    } catch (...) {
      report(entry, nullptr);
    }
    return XN_STATUS_ERROR;
  }

  template <typename Value, typename Body>
  Value value(const char* entry, Value fallback, Body body) const noexcept {
    try {
      return body();
    } catch (const std::exception& e) {
      report(entry, e.what());
    } catch (...) {
      report(entry, nullptr);
    }
    return fallback;
  }

  template <typename Body>
  void call(const char* entry, Body body) const noexcept {
    try {
      body();
    } catch (const std::exception& e) {
      report(entry, e.what());
    } catch (...) {
      report(entry, nullptr);
    }
  }

  const char* module() const { return module_; }

 private:
  void report(const char* entry, const char* what) const noexcept {
    if (what != nullptr) {
      std::fprintf(stderr, "%s: %s failed: %s\n", module_, entry, what);
    } else {
      std::fprintf(stderr, "%s: %s failed\n", module_, entry);
    }
  }

  const char* module_;
};

}  // namespace corvane::openni
