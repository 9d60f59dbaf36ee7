// Choosing and playing a frame source: built-in scenes by name, recordings once or looped.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "BuiltinScenes.h"
#include "FrameSource.h"
#include "Recording.h"
#include "SceneFixtures.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

std::string writeRecording(const std::string& dir, int frames) {
  auto writer = RecordingWriter::create(dir, false);
  EXPECT_TRUE(writer) << writer.error();
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(1000 + k));
    EXPECT_FALSE(writer->writeFrame(frame.data(), nullptr));
  }
  return dir;
}

std::vector<uint16_t> nextFrame(FrameSource& source, bool& more) {
  std::vector<uint16_t> frame(kFramePixels, 0);
  more = source.next(frame.data());
  return frame;
}

TEST(FrameSource, UnsetEmptyAndDemoAllGiveTheDemoScene) {
  for (const char* sourceName : {static_cast<const char*>(nullptr), "", "demo"}) {
    auto source = openFrameSource(sourceName);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ((*source)->description(), "built-in scene demo");
    bool more = false;
    const auto frame = nextFrame(**source, more);
    EXPECT_TRUE(more);
    std::vector<uint16_t> expected(kFramePixels), labels(kFramePixels);
    renderFrame(*loadBuiltinScene("demo"), 0, expected.data(), labels.data());
    EXPECT_EQ(frame, expected);
  }
}

TEST(FrameSource, ASceneEndsAfterItsLengthOrStartsOver) {
  for (bool loop : {false, true}) {
    Scene scene = test::emptyRoom();
    scene.lengthFrames = 4;
    scene.loop = loop;
    scene.noise.enabled = true;
    std::vector<std::vector<uint16_t>> expected;
    for (uint32_t k = 0; k < 4; ++k) {
      std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
      renderFrame(scene, k, depth.data(), labels.data());
      expected.push_back(depth);
    }
    auto source = sceneSource(scene);
    bool more = false;
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(nextFrame(*source, more), expected[k]) << "frame " << k;
      EXPECT_TRUE(more);
    }
    const auto after = nextFrame(*source, more);
    EXPECT_EQ(more, loop);
    if (loop) {
      EXPECT_EQ(after, expected[0]);
    }
    EXPECT_FALSE(source->failure());
  }
}

TEST(FrameSource, ARecordingPlaysOnceOrLooped) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/rec", 3);
  auto once = openFrameSource(dir.c_str());
  ASSERT_TRUE(once) << once.error();
  EXPECT_EQ((*once)->description(), "recording " + dir);
  bool more = false;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(nextFrame(**once, more)[0], 1000 + k);
    EXPECT_TRUE(more);
  }
  nextFrame(**once, more);
  EXPECT_FALSE(more);
  EXPECT_FALSE((*once)->failure());

  auto looped = openFrameSource(("loop:" + dir).c_str());
  ASSERT_TRUE(looped) << looped.error();
  EXPECT_EQ((*looped)->description(), "looped recording " + dir);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(nextFrame(**looped, more)[0], 1000 + k % 3);
    EXPECT_TRUE(more);
  }
}

TEST(FrameSource, ARecordingThatBreaksWhilePlayingStopsWithTheReason) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/rec", 2);
  auto source = openFrameSource(("loop:" + dir).c_str());
  ASSERT_TRUE(source) << source.error();
  std::filesystem::remove(dir + "/depth/000001.pgm");
  bool more = false;
  nextFrame(**source, more);
  EXPECT_TRUE(more);
  nextFrame(**source, more);
  EXPECT_FALSE(more);
  ASSERT_TRUE((*source)->failure());
  EXPECT_EQ(*(*source)->failure(), dir + "/depth/000001.pgm: unreadable: No such file or directory");
  nextFrame(**source, more);
  EXPECT_FALSE(more);
}

TEST(FrameSource, ASceneFilePlaysAsItsDescriptionSays) {
  const std::string dir = test::scratchDirectory();
  const std::string path = dir + "/two-frames.json";
  std::ofstream(path) << R"({"lengthS": 0.07, "sensor": {"xMm": 500, "heightMm": 2500, "tiltDownDeg": 25, "yawDeg": 30},
    "room": {"xMinMm": -4000, "xMaxMm": 4000, "zMinMm": -300, "zMaxMm": 7500, "ceilingMm": 3000},
    "people": [{"heightMm": 1700, "path": [{"xMm": 1500, "zMm": 3000}, {"xMm": 1500, "zMm": 5000}]}]})";
  auto source = openFrameSource(path.c_str());
  ASSERT_TRUE(source) << source.error();
  auto scene = loadSceneFile(path);
  ASSERT_TRUE(scene) << scene.error();
  bool more = false;
  std::vector<uint16_t> expected(kFramePixels), labels(kFramePixels);
  for (uint32_t k = 0; k < scene->lengthFrames; ++k) {
    renderFrame(*scene, k, expected.data(), labels.data());
    EXPECT_EQ(nextFrame(**source, more), expected) << "frame " << k;
    EXPECT_TRUE(more);
  }
  nextFrame(**source, more);
  EXPECT_FALSE(more);

  std::ofstream(dir + "/broken.json") << "{\"lengthS\": }";
  const auto broken = openFrameSource((dir + "/broken.json").c_str());
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find(dir + "/broken.json"), std::string::npos) << broken.error();
}

TEST(FrameSource, RefusesWhatItCannotPlay) {
  const std::string dir = test::scratchDirectory();
  std::string known;
  for (const auto& n : builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
  EXPECT_EQ(openFrameSource("demoo").error(),
            "\"demoo\" is neither a built-in scene (" + known + ") nor a recording directory");
  EXPECT_EQ(openFrameSource("loop:").error(), "\"loop:\" needs the path of a recording directory after it");
  EXPECT_EQ(openFrameSource((dir + "/absent").c_str()).error(), dir + "/absent: no such recording directory");
  EXPECT_EQ(openFrameSource(("loop:" + dir).c_str()).error(),
            dir + "/depth: missing (a recording keeps its frames there)");
}

TEST(FrameSource, ADirectoryNamedLikeASceneNeedsAPath) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/demo", 1);
  std::filesystem::current_path(std::filesystem::path(dir).parent_path());
  EXPECT_EQ((*openFrameSource("demo"))->description(), "built-in scene demo");
  EXPECT_EQ((*openFrameSource("./demo"))->description(), "recording ./demo");
}

}  // namespace
}  // namespace corvane::scene
