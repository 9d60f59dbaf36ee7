#pragma once
// Recording to an OpenNI recording file (.oni) with OpenNI's own recorder, for users who keep their
// archives in OpenNI's format. The recorder stores each new frame of the depth node as the context
// updates it; this only sets it up, counts the frames and closes the file.
#include <XnOpenNI.h>

#include <cstddef>
#include <string>

#include "Result.h"

namespace corvane::tools {

// True for a path that names an .oni file rather than a recording directory.
bool isOniPath(const std::string& path);

class OniOutput {
 public:
  // Starts recording depth (a node of context) to path, which must not exist yet.
  static scene::Result<OniOutput> start(XnContext* context, XnNodeHandle depth, const std::string& path);
  OniOutput(OniOutput&& other) noexcept;
  OniOutput& operator=(OniOutput&&) = delete;
  ~OniOutput();  // releasing the recorder writes the file's index and closes it

  // Counts the frame the last update delivered, which the recorder has stored.
  void frameRecorded() { ++frames_; }
  std::size_t framesWritten() const { return frames_; }

 private:
  OniOutput() = default;
  XnNodeHandle recorder_ = nullptr;
  std::size_t frames_ = 0;
};

}  // namespace corvane::tools
