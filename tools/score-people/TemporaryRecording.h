#pragma once
// A built-in scene rendered to a recording with its truth labels and floor, in a fresh directory under
// the system's temporary directory ($TMPDIR or /tmp) that is removed with the object. A scene is
// rendered for its length once, whether it loops or not. A stop request (StopRequest.h) ends the
// rendering with a failure, and the directory goes.
// Size: 1.2 MB per frame (depth and labels), so a 20 s scene takes about 700 MB while it lives.
#include <string>

#include "Result.h"
#include "SceneModel.h"

namespace corvane::scoring {

class TemporaryRecording {
 public:
  static scene::Result<TemporaryRecording> render(const scene::Scene& scene);

  TemporaryRecording(TemporaryRecording&& other) noexcept;
  TemporaryRecording& operator=(TemporaryRecording&&) = delete;
  TemporaryRecording(const TemporaryRecording&) = delete;
  TemporaryRecording& operator=(const TemporaryRecording&) = delete;
  ~TemporaryRecording();

  const std::string& directory() const { return directory_; }

 private:
  explicit TemporaryRecording(std::string directory) : directory_(std::move(directory)) {}
  std::string directory_;  // empty once moved from
};

}  // namespace corvane::scoring
