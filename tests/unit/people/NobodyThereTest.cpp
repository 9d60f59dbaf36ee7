// Rooms with nobody in them, rendered with the virtual sensor's Kinect-like noise from mounts and
// with furniture that once made the analysis see people: no frame may have a user.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RenderedScene.h"

namespace corvane::people {
namespace {

struct Room {
  const char* what;
  const char* sensorAndRoom;  // the scene's "sensor", "room" and "furniture" entries
};

class NobodyThere : public ::testing::TestWithParam<Room> {};

TEST_P(NobodyThere, IsNoUser) {
  const Room& room = GetParam();
  const std::string text = std::string(R"({"lengthS": 3, "seed": 7, )") + room.sensorAndRoom + "}";
  bool floorFound = false;
  int64_t firstFrameWithAUser = -1;
  const uint32_t frames = analyseScene(text, [&](uint32_t frame, const PeopleAnalysis& analysis, const auto&, const auto&) {
    floorFound = floorFound || analysis.floor().has_value();
    if (!analysis.users().empty() && firstFrameWithAUser < 0) firstFrameWithAUser = frame;
  });
  ASSERT_GT(frames, 0u);
  EXPECT_EQ(firstFrameWithAUser, -1) << room.what << ": a user at that frame";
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
