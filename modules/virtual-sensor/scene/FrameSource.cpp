/*
 * Turns a source string into a stream of depth frames. openFrameSource tries the "loop:" prefix,
 * then a built-in scene name, a scene file and a recording directory, and returns a FrameSource or
 * a failure message. A source keeps the index of its next frame: next writes that frame and steps
 * on, while skip only moves the index, so skipped frames are neither rendered nor read. Both
 * return false once a source that does not loop has run out.
 */
#include "FrameSource.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "BuiltinScenes.h"
#include "Recording.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

class SceneSource : public FrameSource {
 public:
  SceneSource(Scene scene, std::string description)
      : renderer_(std::move(scene)), labels_(kFramePixels), description_(std::move(description)) {}

  bool next(uint16_t* depthMm) override {
    const Scene& scene = renderer_.scene();
    // After the last frame, frame_ equals lengthFrames. The wrap to 0 waits for the following
    // call; without looping the index stays there, so later calls return false too.
    if (frame_ >= scene.lengthFrames) {
      if (!scene.loop) return false;
      frame_ = 0;
    }
    renderer_.render(frame_++, depthMm, labels_.data());
    return true;
  }

  bool skip(uint32_t count) override {
    const Scene& scene = renderer_.scene();
    // Added in 64 bits, since a large count could wrap a 32-bit sum. At frame 80 of 90, skipping
    // 20 gives 100: a looped scene goes on at 100 % 90 = 10, any other stops at 90 and returns
    // false.
    const uint64_t target = static_cast<uint64_t>(frame_) + count;
    if (scene.loop && scene.lengthFrames > 0) {
      frame_ = static_cast<uint32_t>(target % scene.lengthFrames);
      return true;
    }
    frame_ = static_cast<uint32_t>(std::min<uint64_t>(target, scene.lengthFrames));
    return frame_ < scene.lengthFrames;
  }

  std::string description() const override { return description_; }

 private:
  SceneRenderer renderer_;
  std::vector<uint16_t> labels_;  // rendered with the depth, not delivered
  std::string description_;
  uint32_t frame_ = 0;
};

class RecordingSource : public FrameSource {
 public:
  RecordingSource(RecordingReader reader, bool loop) : reader_(std::move(reader)), loop_(loop) {}

  bool next(uint16_t* depthMm) override {
    if (failure_) return false;
    if (frame_ >= reader_.frameCount()) {
      if (!loop_) return false;
      frame_ = 0;
    }
    // A failed read stays in failure_, so from then on next and skip return false, looped or not.
    failure_ = reader_.readDepth(frame_++, depthMm);
    return !failure_;
  }

  bool skip(uint32_t count) override {
    if (failure_) return false;
    const std::size_t frames = reader_.frameCount();
    const uint64_t target = static_cast<uint64_t>(frame_) + count;
    if (loop_) {
      frame_ = static_cast<std::size_t>(target % frames);
      return true;
    }
    frame_ = static_cast<std::size_t>(std::min<uint64_t>(target, frames));
    return frame_ < frames;
  }

  std::string description() const override {
    return (loop_ ? "looped recording " : "recording ") + reader_.directory();
  }

 private:
  RecordingReader reader_;
  bool loop_;
  std::size_t frame_ = 0;
};

using SourceResult = Result<std::unique_ptr<FrameSource>>;

SourceResult openRecording(const std::string& path, bool loop) {
  // OpenNI's own recordings are converted once, by a tool with OpenNI's player, not played here.
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext == ".oni" || ext == ".ONI") {
    return SourceResult::failure(path + ": an OpenNI recording; convert it with \"corvane-convert-oni " + path +
                                 " DIR\" and play DIR");
  }
  auto reader = RecordingReader::open(path);
  if (!reader) return SourceResult::failure(reader.error());
  return SourceResult::success(std::make_unique<RecordingSource>(std::move(*reader), loop));
}

bool endsWithJson(const std::string& text) {
  const std::string suffix = ".json";
  return text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::unique_ptr<FrameSource> sceneSource(Scene scene) {
  // Built before scene is moved from, as the move may empty its name.
  std::string description = "built-in scene " + scene.name;
  return std::make_unique<SceneSource>(std::move(scene), std::move(description));
}

Result<std::unique_ptr<FrameSource>> openFrameSource(const char* sourceName, const std::string& startDirectory) {
  const std::string text = sourceName == nullptr ? "" : sourceName;
  const auto fromStart = [&startDirectory](const std::string& path) {
    if (startDirectory.empty() || path.front() == '/') return path;
    return (std::filesystem::path(startDirectory) / path).string();
  };
  const std::string loopPrefix = "loop:";
  if (text.compare(0, loopPrefix.size(), loopPrefix) == 0) {
    const std::string path = text.substr(loopPrefix.size());
    if (path.empty()) return SourceResult::failure("\"loop:\" needs the path of a recording directory after it");
    return openRecording(fromStart(path), true);
  }
  const std::string sceneName = text.empty() ? "demo" : text;
  // A built-in name wins over a file or directory of the same name; "./demo" still reaches a
  // recording directory called demo.
  if (builtinSceneText(sceneName) != nullptr) {
    auto scene = loadBuiltinScene(sceneName);
    if (!scene) return SourceResult::failure(scene.error());
    return SourceResult::success(sceneSource(std::move(*scene)));
  }
  std::error_code ec;
  const std::string path = fromStart(text);
  // A directory whose name ends in .json is left for the recording branch below.
  if (endsWithJson(text) && !std::filesystem::is_directory(path, ec)) {
    auto scene = loadSceneFile(path);
    if (!scene) return SourceResult::failure(scene.error());
    return SourceResult::success(std::make_unique<SceneSource>(std::move(*scene), "scene file " + text));
  }
  // A slash marks the text as a path even when nothing exists there, so the failure comes from
  // openRecording; the list of scene names is kept for a plain word that matches nothing.
  if (text.find('/') != std::string::npos || std::filesystem::exists(path, ec)) return openRecording(path, false);
  std::string known;
  for (const auto& n : builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
  return SourceResult::failure("\"" + text + "\" is neither a built-in scene (" + known +
                               "), nor a scene file (.json), nor a recording directory");
}

}  // namespace corvane::scene
