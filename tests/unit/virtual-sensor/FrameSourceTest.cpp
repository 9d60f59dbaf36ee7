// Choosing and playing a frame source: built-in scenes by name, scene files, recordings once or looped.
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

// Frame k holds 1000 + k at every pixel, so a test can tell from a single pixel which frame was
// played. The directory comes back so that a caller can write the recording and keep its path in
// one statement.
std::string writeRecording(const std::string& dir, int frames) {
  auto writer = RecordingWriter::create(dir, false);
  EXPECT_TRUE(writer) << writer.error();
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(1000 + k));
    // writeFrame gives a Failure that is true when something went wrong, hence EXPECT_FALSE. The
    // labels are null because the recording was created without them.
    EXPECT_FALSE(writer->writeFrame(frame.data(), nullptr));
  }
  return dir;
}

// Asks the source for one frame and hands back its answer in more. False means the end of the
// material or a fault; only failure() tells the two apart.
std::vector<uint16_t> nextFrame(FrameSource& source, bool& more) {
  std::vector<uint16_t> frame(kFramePixels, 0);
  more = source.next(frame.data());
  return frame;
}

TEST(FrameSource, UnsetEmptyAndDemoAllGiveTheDemoScene) {
  // Without the cast the list would mix nullptr_t with const char* and have no common element type
  // to deduce.
  for (const char* sourceName : {static_cast<const char*>(nullptr), "", "demo"}) {
    auto source = openFrameSource(sourceName);
    ASSERT_TRUE(source) << source.error();
    EXPECT_EQ((*source)->description(), "built-in scene demo");
    bool more = false;
    const auto frame = nextFrame(**source, more);
    EXPECT_TRUE(more);
    std::vector<uint16_t> expected(kFramePixels), labels(kFramePixels);
    // Rendered directly as frame 0, so the source has to start at the scene's beginning and pass
    // the renderer's output on unchanged.
    renderFrame(*loadBuiltinScene("demo"), 0, expected.data(), labels.data());
    EXPECT_EQ(frame, expected);
  }
}

TEST(FrameSource, ASceneEndsAfterItsLengthOrStartsOver) {
  for (bool loop : {false, true}) {
    Scene scene = test::emptyRoom();
    scene.lengthFrames = 4;
    scene.loop = loop;
    // The room is empty and still, so it is the noise, drawn from the frame number, that lets the
    // comparison notice a wrong frame.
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
    // The fifth call on a scene of frames 0 to 3. A looped scene starts again with frame 0, noise
    // included; otherwise next returns false and the frame's content is not looked at.
    const auto after = nextFrame(*source, more);
    EXPECT_EQ(more, loop);
    if (loop) {
      EXPECT_EQ(after, expected[0]);
    }
    // Running out of frames is a normal end, not a failure.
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
  // Seven calls on three frames cross the end twice: 1000, 1001, 1002, 1000, 1001, 1002, 1000.
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(nextFrame(**looped, more)[0], 1000 + k % 3);
    EXPECT_TRUE(more);
  }
}

TEST(FrameSource, ARecordingThatBreaksWhilePlayingStopsWithTheReason) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/rec", 2);
  auto source = openFrameSource(("loop:" + dir).c_str());
  ASSERT_TRUE(source) << source.error();
  // Removed only after the source was opened, so the fault cannot show before frame 1 is read. The
  // recording is looped, so the stop cannot be mistaken for its normal end.
  std::filesystem::remove(dir + "/depth/000001.pgm");
  bool more = false;
  nextFrame(**source, more);
  EXPECT_TRUE(more);
  nextFrame(**source, more);
  EXPECT_FALSE(more);
  ASSERT_TRUE((*source)->failure());
  EXPECT_EQ(*(*source)->failure(), dir + "/depth/000001.pgm: unreadable: No such file or directory");
  // A failed source stays stopped: it does not go on to frame 0, though it loops.
  nextFrame(**source, more);
  EXPECT_FALSE(more);
}

TEST(FrameSource, RefusesWhatItCannotPlay) {
  const std::string dir = test::scratchDirectory();
  std::string known;
  // Joined from the current list of scenes, so that adding a built-in scene does not break the
  // expected message.
  for (const auto& n : builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
  EXPECT_EQ(openFrameSource("demoo").error(),
            "\"demoo\" is neither a built-in scene (" + known + "), nor a scene file (.json), nor a recording directory");
  EXPECT_EQ(openFrameSource("loop:").error(), "\"loop:\" needs the path of a recording directory after it");
  EXPECT_EQ(openFrameSource((dir + "/absent").c_str()).error(), dir + "/absent: no such recording directory");
  // This directory exists but has no depth directory in it, which gives another message than a
  // path that is absent altogether.
  EXPECT_EQ(openFrameSource(("loop:" + dir).c_str()).error(),
            dir + "/depth: missing (a recording keeps its frames there)");
  // No such file is made here; the name alone is enough for the advice to convert it.
  EXPECT_EQ(openFrameSource("loop:take.oni").error(),
            "take.oni: an OpenNI recording; convert it with \"corvane-convert-oni take.oni DIR\" and play DIR");
}

TEST(FrameSource, ASceneFilePlaysAsItsScene) {
  const std::string path = test::scratchDirectory() + "/walk.json";
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the source opens it.
  std::ofstream(path) << builtinSceneText("one-walker");
  auto source = openFrameSource(path.c_str());
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ((*source)->description(), "scene file " + path);
  const Scene scene = *loadSceneFile(path);
  bool more = false;
  for (uint32_t k = 0; k < 2; ++k) {
    std::vector<uint16_t> expected(kFramePixels), labels(kFramePixels);
    renderFrame(scene, k, expected.data(), labels.data());
    EXPECT_EQ(nextFrame(**source, more), expected) << "frame " << k;
  }
}

TEST(FrameSource, ABadOrMissingSceneFileIsRefusedAsTheParserSays) {
  const std::string dir = test::scratchDirectory();
  // An array that is never closed. The second path, absent.json, is never created.
  std::ofstream(dir + "/broken.json") << "{ \"people\": [";
  for (const std::string& path : {dir + "/broken.json", dir + "/absent.json"}) {
    const auto source = openFrameSource(path.c_str());
    ASSERT_FALSE(source) << path;
    // Compared with the parser's own error, so its wording can change without touching this test;
    // the next check makes sure that the path is in it.
    EXPECT_EQ(source.error(), loadSceneFile(path).error());
    EXPECT_NE(source.error().find(path), std::string::npos) << source.error();
  }
}

TEST(FrameSource, ADirectoryNamedLikeASceneNeedsAPath) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/demo", 1);
  // The current directory belongs to the whole process and stays changed after this test.
  std::filesystem::current_path(std::filesystem::path(dir).parent_path());
  // The bare name means the built-in scene although a directory of that name is right here; "./"
  // turns it into a path.
  EXPECT_EQ((*openFrameSource("demo"))->description(), "built-in scene demo");
  EXPECT_EQ((*openFrameSource("./demo"))->description(), "recording ./demo");
}

TEST(FrameSource, RelativePathsAreTakenFromTheStartDirectory) {
  const std::string start = test::scratchDirectory();
  writeRecording(start + "/rec", 2);
  writeRecording(start + "/demo", 2);
  // Elsewhere, as the tracker is once its toolkit has made the executable's directory current.
  std::filesystem::current_path("/");
  for (const char* name : {"rec", "./rec", "loop:rec", "loop:./rec", "./demo"}) {
    auto source = openFrameSource(name, start);
    ASSERT_TRUE(source) << name << ": " << source.error();
    bool more = false;
    EXPECT_EQ(nextFrame(**source, more)[0], 1000) << name;
  }
  EXPECT_EQ((*openFrameSource("demo", start))->description(), "built-in scene demo");
  // An absolute path is used as it stands, and the start directory plays no part.
  EXPECT_EQ((*openFrameSource(("loop:" + start + "/rec").c_str(), "/elsewhere"))->description(),
            "looped recording " + start + "/rec");
  EXPECT_EQ(openFrameSource("absent/rec", start).error(), start + "/absent/rec: no such recording directory");
}

TEST(FrameSource, SkippedFramesArePassedOverAsTheWorldGoesOn) {
  const std::string dir = writeRecording(test::scratchDirectory() + "/rec", 5);
  bool more = false;
  auto once = openFrameSource(dir.c_str());
  ASSERT_TRUE(once) << once.error();
  // Passes over frames 0 to 2, so frame 3 is next. Frame 4 is then the only one left, and skipping
  // it reaches the end.
  EXPECT_TRUE((*once)->skip(3));
  EXPECT_EQ(nextFrame(**once, more)[0], 1003);
  EXPECT_FALSE((*once)->skip(1)) << "the recording ends with the frame passed over";
  nextFrame(**once, more);
  EXPECT_FALSE(more);

  auto looped = openFrameSource(("loop:" + dir).c_str());
  ASSERT_TRUE(looped) << looped.error();
  EXPECT_EQ(nextFrame(**looped, more)[0], 1000);
  // Frame 1 is due and 22 are skipped: 23 % 5 = 3, so 1003 comes next.
  EXPECT_TRUE((*looped)->skip(4 * 5 + 2));
  EXPECT_EQ(nextFrame(**looped, more)[0], 1003);
  // The largest 32-bit count, with frame 4 due. The sum must be taken in 64 bits: it gives frame
  // 4, while a 32-bit sum would wrap to 3 and give frame 3.
  EXPECT_TRUE((*looped)->skip(0xffffffffu));
  EXPECT_EQ(nextFrame(**looped, more)[0], 1000 + (4 + 0xffffffffull) % 5);

  for (bool loop : {false, true}) {
    Scene scene = test::emptyRoom();
    scene.lengthFrames = 10;
    scene.loop = loop;
    scene.noise.enabled = true;
    std::vector<uint16_t> expected(kFramePixels), labels(kFramePixels);
    renderFrame(scene, 7, expected.data(), labels.data());
    auto source = sceneSource(scene);
    // With a length of 10, skipping 27 looped frames lands on 27 % 10 = 7, the same frame as
    // skipping 7 in a scene played once.
    EXPECT_TRUE(source->skip(loop ? 27 : 7));
    EXPECT_EQ(nextFrame(*source, more), expected) << "loop " << loop;
    // Frame 8 is due, so skipping 2 reaches the length of 10: the end for a scene played once,
    // frame 0 for a looped one. A further skip must not revive the ended scene.
    EXPECT_EQ(source->skip(2), loop);
    EXPECT_EQ(source->skip(1), loop);
  }
}

}  // namespace
}  // namespace corvane::scene
