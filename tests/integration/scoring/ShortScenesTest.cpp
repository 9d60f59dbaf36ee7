// The people module's targets on the first seconds of a few scenes of the scoring suite, played
// through the real OpenNI with the virtual sensor, exactly as corvane-score-people plays them. Only
// quality is checked here; the module's cost per frame is the benchmarks' business.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ScenePlayback.h"
#include "Targets.h"

namespace corvane::scoring {
namespace {

using ::testing::IsEmpty;

struct ShortScene {
  const char* scene;
  uint32_t frames;
  bool withPeople;  // someone is in view within these frames
  const char* shows;
};

std::ostream& operator<<(std::ostream& out, const ShortScene& s) { return out << s.scene << " (" << s.frames << " frames)"; }

const ShortScene kScenes[] = {
    {"empty-room", 90, false, "furniture, walls and noise while the module learns the room: no user, the true floor"},
    {"fast-walker", 120, true, "a jogger crossing the whole view at 2.5 m/s"},
    {"behind-furniture", 180, true, "a walker whose legs the sofa hides, stopping there"},
    {"group-2", 150, true, "two walkers passing in front of and behind each other"},
    {"touching-shoulders", 150, true, "two people side by side, shoulders touching, coming into range"},
    {"group-3", 150, true, "three walkers, one of them passing wholly behind another and out again"},
    {"corridor-five-standing", 90, true, "five people standing still from the first frame, seen from behind"},
    {"tilted-60", 150, true, "a sensor 60 degrees down, the top of its view cutting the people below it"},
};

class ShortSceneTargets : public ::testing::TestWithParam<ShortScene> {};

TEST_P(ShortSceneTargets, MeetsTheQualityTargets) {
  // The build's private registry, whatever the environment says: the machine's own never counts.
  setenv("OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT, 1);
  const ShortScene& c = GetParam();
  PlaybackOptions options;
  options.maxFrames = c.frames;
  const auto result = scoreBuiltinScene(c.scene, options);
  ASSERT_TRUE(result) << result.error();
  const SceneScore& s = result->score;
  EXPECT_EQ(s.frames + result->cost.framesMissed, c.frames);
  EXPECT_EQ(s.inViewPersonFrames > 0, c.withPeople) << "the scene is meant to show " << c.shows;

  std::string events;
  for (const ScoreEvent& e : s.events) events += "  " + describe(e) + "\n";
  if (result->cost.framesMissed > 0) {
    events += "  (" + std::to_string(result->cost.framesMissed) + " frames missed by the player)\n";
  }
  EXPECT_THAT(qualityMisses(s), IsEmpty()) << c.shows << "; what happened:\n" << events;
}

std::string testName(const ::testing::TestParamInfo<ShortScene>& info) {
  std::string name = info.param.scene;
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(ScoringSuite, ShortSceneTargets, ::testing::ValuesIn(kScenes), testName);

}  // namespace
}  // namespace corvane::scoring
