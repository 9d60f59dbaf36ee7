#include "FrameSource.h"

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
  explicit SceneSource(Scene scene) : renderer_(std::move(scene)), labels_(kFramePixels) {}

  bool next(uint16_t* depthMm) override {
    const Scene& scene = renderer_.scene();
    if (frame_ >= scene.lengthFrames) {
      if (!scene.loop) return false;
      frame_ = 0;
    }
    renderer_.render(frame_++, depthMm, labels_.data());
    return true;
  }

  std::string description() const override { return "built-in scene " + renderer_.scene().name; }

 private:
  SceneRenderer renderer_;
  std::vector<uint16_t> labels_;  // rendered with the depth, not delivered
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
    failure_ = reader_.readDepth(frame_++, depthMm);
    return !failure_;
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
  auto reader = RecordingReader::open(path);
  if (!reader) return SourceResult::failure(reader.error());
  return SourceResult::success(std::make_unique<RecordingSource>(std::move(*reader), loop));
}

}  // namespace

std::unique_ptr<FrameSource> sceneSource(Scene scene) { return std::make_unique<SceneSource>(std::move(scene)); }

Result<std::unique_ptr<FrameSource>> openFrameSource(const char* sourceName) {
  const std::string text = sourceName == nullptr ? "" : sourceName;
  const std::string loopPrefix = "loop:";
  if (text.compare(0, loopPrefix.size(), loopPrefix) == 0) {
    const std::string path = text.substr(loopPrefix.size());
    if (path.empty()) return SourceResult::failure("\"loop:\" needs the path of a recording directory after it");
    return openRecording(path, true);
  }
  const std::string sceneName = text.empty() ? "demo" : text;
  if (builtinSceneText(sceneName) != nullptr) {
    auto scene = loadBuiltinScene(sceneName);
    if (!scene) return SourceResult::failure(scene.error());
    return SourceResult::success(sceneSource(std::move(*scene)));
  }
  const std::string sceneFileSuffix = ".json";
  if (text.size() > sceneFileSuffix.size() &&
      text.compare(text.size() - sceneFileSuffix.size(), sceneFileSuffix.size(), sceneFileSuffix) == 0) {
    auto scene = loadSceneFile(text);
    if (!scene) return SourceResult::failure(scene.error());
    return SourceResult::success(sceneSource(std::move(*scene)));
  }
  std::error_code ec;
  if (text.find('/') != std::string::npos || std::filesystem::exists(text, ec)) return openRecording(text, false);
  std::string known;
  for (const auto& n : builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
  return SourceResult::failure("\"" + text + "\" is neither a built-in scene (" + known +
                               ") nor a recording directory");
}

}  // namespace corvane::scene
