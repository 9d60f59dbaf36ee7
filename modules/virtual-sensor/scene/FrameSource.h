#pragma once
// Where the virtual sensor's frames come from: a built-in scene rendered frame by frame, or a recording
// played once or looped. The source is named by one string (the module reads it from
// CORVANE_SENSOR_SOURCE):
//   unset or empty or "demo"  the demo scene
//   a built-in scene's name   that scene (it loops or ends as its description says)
//   a path ending in ".json"  that scene file, as corvane-render-scene reads it
//   a directory path          that recording, played once
//   "loop:" then a path       that recording, looped
// A built-in scene name wins over a directory of the same name (write "./name" for that one). A
// relative path is taken from the directory the user started the program in, when it is given.
#include <cstdint>
#include <memory>
#include <string>

#include "Result.h"
#include "SceneModel.h"

namespace corvane::scene {

class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // Writes the next frame's depth (mm) into depthMm (kFramePixels values owned by the caller). False
  // when there is no next frame: the source ended, or it failed, and then failure() tells why.
  virtual bool next(uint16_t* depthMm) = 0;
  // Passes over the next count frames without producing them, as the world goes on in front of a
  // sensor whose frames nobody takes; the next next() gives the frame after them. False when the
  // source has ended by then.
  virtual bool skip(uint32_t count) = 0;
  const Failure& failure() const { return failure_; }
  // What the source plays, for messages, e.g. "built-in scene demo".
  virtual std::string description() const = 0;

 protected:
  Failure failure_;
};

// Opens the source that sourceName names (see above); a name that gives nothing playable is refused with one
// line naming it and the fault.
// startDirectory, when not empty, is an absolute path that relative recording paths are taken from.
Result<std::unique_ptr<FrameSource>> openFrameSource(const char* sourceName, const std::string& startDirectory = "");

// A source that renders the given scene, frame 0 first.
std::unique_ptr<FrameSource> sceneSource(Scene scene);

}  // namespace corvane::scene
