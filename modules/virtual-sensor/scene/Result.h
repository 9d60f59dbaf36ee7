#pragma once
// A value or the one-line reason there is none. Loading code returns this instead of throwing, so the
// OpenNI module and the tools can print the reason and carry on.
#include <optional>
#include <string>
#include <utility>

namespace corvane::scene {

template <class T>
class Result {
 public:
  static Result success(T value) {
    Result r;
    r.value_.emplace(std::move(value));
    return r;
  }
  static Result failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace corvane::scene

namespace corvane::scene {

// The one-line reason a step failed, or nothing when it worked.
using Failure = std::optional<std::string>;

}  // namespace corvane::scene
