// Rooms with nobody in them, rendered with the virtual sensor's Kinect-like noise from mounts and
// with furniture that once made the analysis see people: no frame may have a user.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PeopleAnalysis.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace corvane::people {
namespace {

namespace scene = corvane::scene;

struct Room {
  const char* what;
  const char* sensorAndRoom;  // the scene's "sensor", "room" and "furniture" entries
};

class NobodyThere : public ::testing::TestWithParam<Room> {};

TEST_P(NobodyThere, IsNoUser) {
  const Room& room = GetParam();
  const std::string text = std::string(R"({"lengthS": 3, "seed": 7, )") + room.sensorAndRoom + "}";
  scene::Result<scene::Scene> parsed = scene::parseScene(text, "test", "nobody-there");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  scene::SceneRenderer renderer(*parsed);
  PeopleAnalysis analysis{CameraModel{}};
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<uint16_t> truth(scene::kFramePixels);
  std::vector<uint16_t> labels(scene::kFramePixels);
  bool floorFound = false;
  for (uint32_t frame = 0; frame < parsed->lengthFrames; ++frame) {
    renderer.render(frame, depth.data(), truth.data());
    analysis.analyze(depth.data(), int64_t{frame} * 1000000 / 30, labels.data());
    floorFound = floorFound || analysis.floor().has_value();
    ASSERT_TRUE(analysis.users().empty()) << room.what << ": frame " << frame;
  }
  EXPECT_TRUE(floorFound) << room.what;
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, NobodyThere,
    ::testing::Values(
        // The noise pushes some of a wall's readings a depth step back, cut off below its top:
        // from low down they show as a row of head-high tops along it.
        Room{"a far wall seen from 0.8 m up",
             R"("sensor": {"heightMm": 830, "tiltDownDeg": 5.6},
                "room": {"xMinMm": -3500, "xMaxMm": 3500, "zMinMm": -300, "zMaxMm": 6900, "ceilingMm": 2960})"}));

}  // namespace
}  // namespace corvane::people
