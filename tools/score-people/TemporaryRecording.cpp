/*
 * Renders a scene frame by frame into a new directory and ties that directory's life to one
 * object. The owner is created as soon as the directory exists, so each later early return, be it
 * a stop request or a failed write, removes the partial recording through the destructor. On
 * success the ownership moves into the result, and an empty path marks the object that no longer
 * owns anything.
 */
#include "TemporaryRecording.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Recording.h"
#include "SceneRenderer.h"
#include "StopRequest.h"

namespace corvane::scoring {

namespace fs = std::filesystem;

scene::Result<TemporaryRecording> TemporaryRecording::render(const scene::Scene& scene) {
  using R = scene::Result<TemporaryRecording>;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return R::failure("no temporary directory to render scene " + scene.name + " into: " + ec.message());
  // mkdtemp overwrites the six X's in place, so after the call this string is the path of the new
  // directory.
  std::string pattern = (base / "corvane-score-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    return R::failure(pattern + ": cannot create a directory for scene " + scene.name + ": " + std::strerror(errno));
  }
  // From here on the directory is ours and goes away with the object, whatever happens next.
  TemporaryRecording recording(pattern);
  auto writer = scene::RecordingWriter::create(recording.directory(), true);
  if (!writer) return R::failure(writer.error());
  scene::SceneRenderer renderer(scene);
  std::vector<uint16_t> depthMm(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);
  for (uint32_t frame = 0; frame < scene.lengthFrames; ++frame) {
    if (stopRequested()) return R::failure("scene " + scene.name + ": interrupted while rendering");
    renderer.render(frame, depthMm.data(), labels.data());
    if (auto fault = writer->writeFrame(depthMm.data(), labels.data())) return R::failure(*fault);
  }
  if (auto fault = writer->writeFloor(scene::trueFloorPlane(scene))) return R::failure(*fault);
  return R::success(std::move(recording));
}

TemporaryRecording::TemporaryRecording(TemporaryRecording&& other) noexcept
    : directory_(std::move(other.directory_)) {
  // A moved-from string may keep its text, so it is cleared explicitly; otherwise both objects
  // would remove the same directory.
  other.directory_.clear();
}

TemporaryRecording::~TemporaryRecording() {
  if (directory_.empty()) return;
  // With an error code remove_all reports failure without throwing a filesystem error, which must
  // not leave a destructor.
  std::error_code ec;
  fs::remove_all(directory_, ec);
}

}  // namespace corvane::scoring
