// corvane-render-scene as a user runs it: the recording it writes holds exactly what the renderer
// produces, with labels and the true floor, and bad requests are refused with one line and no output.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "ChildProcess.h"
#include "Recording.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace corvane::scene {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Works on a tree of its own below the build directory and empties the test's directory on each
// call, so call it once per test, before writing files. For parameterised tests the slashes in the
// names turn into nested directories.
std::string scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(CORVANE_BUILD_DIR) / "tests" / "render-scene" /
                       (std::string(info->test_suite_name()) + "." + info->name());
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// With no extra variables the tool sees the test's own environment. A run killed after 60 seconds
// has an empty status, which fails a comparison with any number.
test::RunResult renderTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{RENDER_SCENE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::runToEnd(argv, {}, 60s);
}

// Every frame of the recording equals the renderer's depth and labels, and its floor is the true one.
void expectRecordingOf(const Scene& scene, const std::string& dir, std::size_t frames) {
  auto reader = RecordingReader::open(dir);
  // A failing ASSERT leaves only this function, not the test that called it, so the caller's later
  // checks still run.
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), frames);
  ASSERT_TRUE(reader->hasLabels());
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels), readDepth(kFramePixels), readLabels(kFramePixels);
  for (std::size_t k = 0; k < frames; ++k) {
    // Recorded frame k is compared with scene frame k, so this helper fits only recordings that
    // were made without --first.
    renderer.render(static_cast<uint32_t>(k), depth.data(), labels.data());
    ASSERT_FALSE(reader->readDepth(k, readDepth.data()));
    ASSERT_FALSE(reader->readLabels(k, readLabels.data()));
    EXPECT_EQ(readDepth, depth) << "frame " << k;
    EXPECT_EQ(readLabels, labels) << "frame " << k;
  }
  // The floor is optional in a recording, so its presence is established before it is
  // dereferenced.
  ASSERT_TRUE(reader->floor());
  const Plane truth = trueFloorPlane(scene);
  // Takes the length of the difference vector, which bounds the error of all components at once.
  // The normal is held to a tighter limit than the point.
  EXPECT_NEAR(length(reader->floor()->normal - truth.normal), 0, 1e-8);
  EXPECT_NEAR(length(reader->floor()->point - truth.point), 0, 1e-4);
}

TEST(RenderTool, StartsAtTheFirstFrameAsked) {
  const std::string out = scratch() + "/rec";
  // one-walker has 600 frames, and without --frames the tool goes on to the end of the scene: 595
  // to 599 makes five.
  const auto r = renderTool({"--first", "595", "one-walker", out});
  ASSERT_EQ(r.status, 0) << r.err;
  auto reader = RecordingReader::open(out);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 5u);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels), read(kFramePixels);
  // Frame 2 of the recording is scene frame 595 + 2 = 597. Comparing a frame in the middle shows
  // that the numbering advances from the first frame asked for.
  renderFrame(*loadBuiltinScene("one-walker"), 597, depth.data(), labels.data());
  ASSERT_FALSE(reader->readDepth(2, read.data()));
  EXPECT_EQ(read, depth);
}

// PNG frames hold the same samples, and a decoder of another project (ImageMagick) reads them alike.
TEST(RenderTool, WritesPngFramesThatAnotherDecoderReadsAlike) {
  const std::string out = scratch() + "/rec";
  const auto r = renderTool({"--png", "--frames", "3", "group-3", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // Reads the recording back with the project's own reader first. The second decoder then shows
  // that the files are right by themselves and not merely consistent with that reader.
  expectRecordingOf(*loadBuiltinScene("group-3"), out, 3);
  ASSERT_TRUE(fs::exists(out + "/depth/000002.png"));
  EXPECT_FALSE(fs::exists(out + "/depth/000002.pgm"));

  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  renderFrame(*loadBuiltinScene("group-3"), 2, depth.data(), labels.data());
  // Big-endian samples asked for explicitly: raw output is otherwise in the machine's order.
  const auto decoded = test::runToEnd({CONVERT_EXE, out + "/depth/000002.png", "-depth", "16", "-endian", "MSB", "gray:-"}, {}, 60s);
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  // Two bytes for each pixel. This must be an ASSERT, since the loop below reads that many bytes
  // without a further check.
  ASSERT_EQ(decoded.out.size(), kFramePixels * 2);
  // Counts the mismatches instead of expecting each pixel, so a broken image gives one failure and
  // not one for each pixel.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    // Goes through unsigned char because plain char may be signed, and a byte of 0x80 or more
    // would then turn negative. The bytes 0x03 and 0xE8 give 3 * 256 + 232 = 1000.
    const auto* b = reinterpret_cast<const unsigned char*>(decoded.out.data()) + 2 * i;
    if (((b[0] << 8) | b[1]) != depth[i]) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

TEST(RenderTool, WritesABuiltInSceneWithItsGroundTruth) {
  const std::string out = scratch() + "/rec";
  const auto r = renderTool({"--frames", "6", "group-3", out});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compared in full, so any further output of a successful run fails the test.
  EXPECT_EQ(r.out, "Rendered 6 frames of group-3 to " + out + "\n");
  EXPECT_EQ(r.err, "");
  expectRecordingOf(*loadBuiltinScene("group-3"), out, 6);
}

TEST(RenderTool, LabelsMarkThePeopleInTheirSceneOrder) {
  const std::string out = scratch() + "/rec";
  // Frame 250 of sixteen-people: everyone is in view.
  const auto r = renderTool({"--first", "250", "-n", "1", "sixteen-people", out});
  ASSERT_EQ(r.status, 0) << r.err;
  auto reader = RecordingReader::open(out);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 1u);
  std::vector<uint16_t> labels(kFramePixels);
  ASSERT_FALSE(reader->readLabels(0, labels.data()));
  // One counter for each label from 0 to 16. The ASSERT_LE below keeps a stray label from indexing
  // past the end.
  std::vector<int> seen(17, 0);
  for (uint16_t l : labels) {
    ASSERT_LE(l, 16);
    ++seen[l];
  }
  // The recording's only frame is scene frame 250, so the truth is asked for 250 while the labels
  // were read at index 0.
  const FrameTruth truth = groundTruth(*loadBuiltinScene("sixteen-people"), 250);
  ASSERT_EQ(truth.people.size(), 16u);
  // The number of pixels carrying each person's label must be exactly the number the ground truth
  // gives for that person. Swapped labels show up when the two people cover different numbers of
  // pixels.
  for (const auto& p : truth.people) EXPECT_EQ(seen[p.label], static_cast<int>(p.pixelCount)) << p.label;
}

TEST(RenderTool, RendersASceneFile) {
  const std::string dir = scratch();
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // written and closed before the tool opens it.
  std::ofstream(dir + "/hall.json") << R"({"lengthS": 1, "seed": 5,
    "sensor": {"heightMm": 2000, "tiltDownDeg": 15},
    "room": {"xMinMm": -2000, "xMaxMm": 2000, "zMinMm": -100, "zMaxMm": 9000, "ceilingMm": 2600},
    "people": [{"heightMm": 1800, "leaveAtEnd": false, "path": [{"xMm": 0, "zMm": 3000}]}]})";
  const auto r = renderTool({"-n", "3", dir + "/hall.json", dir + "/rec"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected frames come from the same file, parsed here in the test process, so the tool and
  // the test work from one description.
  const auto scene = loadSceneFile(dir + "/hall.json");
  ASSERT_TRUE(scene) << scene.error();
  expectRecordingOf(*scene, dir + "/rec", 3);
}

TEST(RenderTool, ALoopingSceneCanBeRenderedPastItsLength) {
  const std::string dir = scratch();
  std::ofstream(dir + "/short.json") << R"({"lengthS": 0.1, "loop": true,
    "sensor": {"heightMm": 2000, "tiltDownDeg": 15},
    "room": {"xMinMm": -2000, "xMaxMm": 2000, "zMinMm": -100, "zMaxMm": 9000, "ceilingMm": 2600}})";
  // Five frames are more than the scene's 0.1 s, which is three frames at 30 per second. A scene
  // that doesn't loop is refused in that case, as past_the_end below shows.
  const auto r = renderTool({"--frames", "5", dir + "/short.json", dir + "/rec"});
  ASSERT_EQ(r.status, 0) << r.err;
  auto reader = RecordingReader::open(dir + "/rec");
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 5u);
  std::vector<uint16_t> first(kFramePixels), again(kFramePixels);
  ASSERT_FALSE(reader->readDepth(1, first.data()));
  ASSERT_FALSE(reader->readDepth(4, again.data()));  // three frames long: frame 4 is frame 1 again
  EXPECT_EQ(first, again);
}

// One bad request and the answer expected for it. what names the test, so it may hold only
// letters, digits and underscores.
struct Refusal {
  const char* what;
  std::vector<std::string> args;  // "OUT" stands for the output directory
  int status;
  std::string error;  // standard error, with OUT replaced
};

class RenderToolRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(RenderToolRefuses, WithOneLineAndWritesNothing) {
  const Refusal& c = GetParam();
  const std::string dir = scratch();
  const std::string out = dir + "/out";
  // The output directory exists and holds a file before the tool runs. That makes output_not_empty
  // fail as intended, and for the cases aimed at OUT/rec a stray rec would appear in the listing
  // at the end.
  fs::create_directories(out);
  std::ofstream(out + "/keep.txt") << "the user's own file";
  std::vector<std::string> args;
  for (std::string a : c.args) {
    // Works on a copy, since the parameters are const, and replaces the first OUT in each
    // argument: "OUT/rec" becomes the path of out followed by "/rec".
    if (const auto at = a.find("OUT"); at != std::string::npos) a.replace(at, 3, out);
    args.push_back(a);
  }
  const auto r = renderTool(args);
  EXPECT_EQ(r.status, c.status) << c.what;
  std::string error = c.error;
  if (const auto at = error.find("OUT"); at != std::string::npos) error.replace(at, 3, out);
  // Status 2 is a wrong command line. The expected error already ends in a newline, so the usage
  // text can be joined to it directly, and only its beginning is compared.
  if (c.status == 2) {
    // The line, then the usage.
    EXPECT_EQ(r.err.rfind(error + "Usage: corvane-render-scene", 0), 0u) << r.err;
  } else {
    EXPECT_EQ(r.err, error) << c.what;
  }
  EXPECT_EQ(r.out, "");
  // The output directory is as it was.
  std::vector<std::string> entries;
  // Lists only the top level, in no defined order. That is enough here, since exactly one entry is
  // expected.
  for (const auto& e : fs::directory_iterator(out)) entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"keep.txt"});
}

// The number cases sit at the limits: --frames starts at 1 and --first at 0, and the last frame of
// one-walker is 599, so starting at 600 is refused. The unknown_scene case spells out the whole
// list of built-in scenes and must be changed when a scene is added or renamed.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderToolRefuses,
    ::testing::Values(
        Refusal{"output_not_empty",
                {"demo", "OUT"},
                1,
                "corvane-render-scene: OUT: not empty (refusing to overwrite a recording)\n"},
        Refusal{"unknown_scene",
                {"nowhere", "OUT/rec"},
                1,
                "corvane-render-scene: no built-in scene named \"nowhere\" (built-in scenes: behind-furniture, "
                "corridor-five-standing, demo, empty-room, fast-walker, floor-strip, group-2, group-3, group-4, "
                "group-5, group-6, heights, level-sensor, low-steep, one-walker, sixteen-people, standing-still, "
                "steep-above, tilted-20, touching-shoulders)\n"},
        Refusal{"missing_scene_file",
                {"OUT/none.json", "OUT/rec"},
                1,
                "corvane-render-scene: OUT/none.json: cannot open the scene file\n"},
        Refusal{"frames_not_a_number",
                {"--frames", "ten", "demo", "OUT/rec"},
                1,
                "corvane-render-scene: --frames: expected a whole number from 1 to 10000000, got \"ten\"\n"},
        Refusal{"frames_zero",
                {"-n", "0", "demo", "OUT/rec"},
                1,
                "corvane-render-scene: --frames: expected a whole number from 1 to 10000000, got \"0\"\n"},
        Refusal{"past_the_end",
                {"-n", "99999", "one-walker", "OUT/rec"},
                1,
                "corvane-render-scene: scene one-walker does not loop and has only 600 frames\n"},
        Refusal{"starting_past_the_end",
                {"--first", "600", "one-walker", "OUT/rec"},
                1,
                "corvane-render-scene: scene one-walker does not loop and has only 600 frames\n"},
        Refusal{"first_negative",
                {"--first", "-3", "demo", "OUT/rec"},
                1,
                "corvane-render-scene: --first: expected a whole number from 0 to 10000000, got \"-3\"\n"},
        Refusal{"no_output", {"demo"}, 2, "corvane-render-scene: expected a scene and an output directory\n"},
        Refusal{
            "unknown_option", {"--fast", "demo", "OUT/rec"}, 2, "corvane-render-scene: unknown option \"--fast\"\n"},
        Refusal{
            "frames_without_value", {"demo", "OUT/rec", "-n"}, 2, "corvane-render-scene: missing value for \"-n\"\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.what); });

TEST(RenderTool, ListsTheBuiltInScenes) {
  const auto r = renderTool({"--list"});
  ASSERT_EQ(r.status, 0);
  // The space after the name keeps a scene from being found merely as the beginning of a longer
  // name.
  for (const auto& name : builtinSceneNames()) EXPECT_NE(r.out.find(name + " "), std::string::npos) << name;
  // Fixes the column width as well as the text, so a change to the layout of the list has to be
  // made here too.
  EXPECT_NE(r.out.find("demo                  60.0 s, loops"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace corvane::scene
