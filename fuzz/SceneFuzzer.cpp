// Scene descriptions, JSON text. What must hold: a refusal is one line that names the source; an
// accepted scene keeps the sensor inside its room and every person on a path, and one frame of it
// renders with labels only where there is depth. The frame is picked from the text, so that mutations
// reach different moments of a scene.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SceneParser.h"
#include "SceneRenderer.h"
#include "SensorGeometry.h"

namespace {

using corvane::fuzz::require;
constexpr const char* kSource = "fuzz.json";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto parsed = corvane::scene::parseScene(text, kSource, "fuzz");
  if (!parsed) {
    require(parsed.error().rfind(std::string(kSource) + ": ", 0) == 0, "refusal does not name the source: " + parsed.error());
    require(corvane::fuzz::isOneLine(parsed.error()), "refusal is more than one line: " + parsed.error());
    return 0;
  }
  const corvane::scene::Scene& scene = *parsed;
  require(scene.lengthFrames >= 1, "an accepted scene has no frames");
  const auto& s = scene.sensor;
  const auto& room = scene.room;
  require(s.xMm > room.xMinMm && s.xMm < room.xMaxMm && s.zMm > room.zMinMm && s.zMm < room.zMaxMm &&
              s.heightMm > 0 && s.heightMm < room.ceilingMm,
          "an accepted scene has its sensor outside the room");
  for (const auto& person : scene.people) require(!person.path.empty(), "an accepted person has no path");

  const uint32_t frameIndex = static_cast<uint32_t>(std::hash<std::string>{}(text) % scene.lengthFrames);
  corvane::scene::SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(corvane::scene::kFramePixels);
  std::vector<uint16_t> labels(corvane::scene::kFramePixels);
  renderer.render(frameIndex, depth.data(), labels.data());
  for (std::size_t i = 0; i < depth.size(); ++i) {
    if (labels[i] == 0) continue;
    require(depth[i] != 0, "a labelled pixel has no depth");
    require(labels[i] <= scene.people.size(), "a label that is no person of the scene");
  }
  return 0;
}
