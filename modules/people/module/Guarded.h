#pragma once
// Every entry point OpenNI calls runs inside one of these, so no C++ exception ever crosses into
// OpenNI: an allocation failure becomes XN_STATUS_ALLOC_FAILED, anything else XN_STATUS_ERROR, and
// calls that return a value instead of a status give their fallback.
#include <XnStatus.h>
#include <XnOS.h>
#include <XnStatusCodes.h>

#include <new>

namespace corvane::people::module {

template <typename Body>
XnStatus guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return XN_STATUS_ALLOC_FAILED;
  } catch (...) {
    return XN_STATUS_ERROR;
  }
}

template <typename Value, typename Body>
Value guardedValue(Value fallback, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void guardedVoid(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace corvane::people::module
