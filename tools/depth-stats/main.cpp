// corvane-depth-stats: measures the defects of real Kinect-class depth recordings and of the virtual
// sensor's synthetic counterparts by one rule (DepthStats.h), and prints them side by side with the
// tolerance each synthetic figure must meet.
#include <getopt.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "DepthStats.h"
#include "Recording.h"
#include "SceneParser.h"
#include "SceneRenderer.h"

namespace {

using namespace corvane;
using depthstats::FlickerStats;
using depthstats::PersonRule;
using depthstats::PersonStats;
using depthstats::SurfaceStats;

constexpr const char* kProgram = "corvane-depth-stats";
constexpr int kAllWithin = 0;
constexpr int kOutside = 1;
constexpr int kBadInput = 2;

// Synthetic frames measured per scene: enough that a figure's sampling noise is well inside its
// tolerance, spread over the scene's first seconds.
constexpr uint32_t kSyntheticFrames = 12;
constexpr uint32_t kSyntheticStride = 7;
// Two frames compared for flicker: 0.27 s apart, like the real captures (0.25 s).
constexpr uint32_t kFlickerGapFrames = 8;

// Head and shoulders 0.8 m in front of a level sensor, a wall 3.5 m away: the synthetic counterpart of
// a close person, which no built-in scene shows because nobody walks that close to a mounted sensor.
constexpr const char* kClosePersonScene = R"({
  "description": "one person's head and shoulders 0.8 m from a level sensor 1.6 m up",
  "lengthS": 4, "seed": 31,
  "sensor": {"heightMm": 1600, "tiltDownDeg": 0},
  "room": {"xMinMm": -2500, "xMaxMm": 2500, "zMinMm": -300, "zMaxMm": 3500, "ceilingMm": 2700},
  "furniture": [{"name": "cupboard", "xMm": 900, "zMm": 2300, "widthMm": 800, "depthMm": 500, "heightMm": 1900}],
  "people": [{"name": "close", "heightMm": 1780, "leaveAtEnd": false, "path": [{"xMm": -150, "zMm": 880}]}]
})";

// One real recording against one synthetic scene: which figures, and the person rule's depth band.
struct Case {
  const char* recording;
  const char* scene;  // a built-in scene, or nullptr for the close person above
  double nearMm, farMm;
  bool people, surfaces, flicker;
};

const Case kCases[] = {
    {"pcl-five-people", "corridor-five-standing", 1500, 3300, true, true, false},
    {"pcl-person-close", nullptr, 400, 1300, true, true, false},
    {"pcl-office-empty", "floor-strip", 0, 0, false, true, false},
    {"pcl-room-empty", "empty-room", 0, 0, false, true, false},
    {"pcl-floor-steep", "low-steep", 0, 0, false, true, false},
    {"pcl-floor-objects-3", "low-steep", 0, 0, false, true, true},
};

struct Figures {
  PersonStats people;
  SurfaceStats surfaces;
  depthstats::EdgeStats edges;
  FlickerStats flicker;
  uint32_t frames = 0;
};

// A figure of the table: its name, how to read it, and the synthetic figure's tolerance around the
// real one (absolute, in the figure's own unit). A figure with no tolerance is shown, not judged: it
// depends more on what stands where in the view than on the sensor.
constexpr double kShownOnly = -1;

struct Row {
  const char* name;
  std::function<double(const Figures&)> value;
  double tolerance;
  std::function<bool(const Case&)> applies;
  std::function<bool(const Figures&)> measured;  // enough samples on both sides to compare
  bool judgedWithPeopleOnly = false;             // judged only on recordings that show people
};

// Why each tolerance: the real figures come from one capture each (three for flicker), so each has a
// spread of its own; a tolerance is about the spread between the two real recordings of one kind, or
// the difference that would change what the people module sees.
std::vector<Row> rows() {
  auto people = [](const Case& c) { return c.people; };
  auto surfaces = [](const Case& c) { return c.surfaces; };
  auto flicker = [](const Case& c) { return c.flicker; };
  auto enough = [](const depthstats::Share& s) { return s.total >= 200; };
  return {
      // The two real people differ by 0.20 from each other.
      {"head outline without depth", [](const Figures& f) { return f.people.headOutlineHoles.value(); }, 0.15, people,
       [=](const Figures& f) { return enough(f.people.headOutlineHoles); }},
      // Mostly the shadow of whoever stands to the right: a matter of the layout.
      {"body outline without depth", [](const Figures& f) { return f.people.bodyOutlineHoles.value(); }, kShownOnly,
       people, [=](const Figures& f) { return enough(f.people.bodyOutlineHoles); }},
      // Two points of holes inside a head or a body is a few hundred pixels: it changes no segmentation.
      {"head interior without depth", [](const Figures& f) { return f.people.headInteriorHoles.value(); }, 0.02, people,
       [=](const Figures& f) { return enough(f.people.headInteriorHoles); }},
      {"body interior without depth", [](const Figures& f) { return f.people.bodyInteriorHoles.value(); }, 0.02, people,
       [=](const Figures& f) { return enough(f.people.bodyInteriorHoles); }},
      // The two real recordings with people differ by 0.05; furniture edges (monitors, shelves) vary
      // from 0.01 to 0.28 between rooms, so only the recordings with people are judged.
      {"depth edges with mixed depth", [](const Figures& f) { return f.edges.withMixedPixels.value(); }, 0.07, surfaces,
       [=](const Figures& f) { return f.edges.withMixedPixels.total >= 200; }, true},
      {"mixed-depth pixels per edge", [](const Figures& f) { return f.edges.mixedPerEdge(); }, kShownOnly, surfaces,
       [=](const Figures& f) { return f.edges.withMixedPixels.total >= 200; }},
      // The real rooms lose 0.02 to 0.11 of their far pixels; each scene stays within 0.05 of its own.
      {"far (>3 m) pixels without depth", [](const Figures& f) { return f.surfaces.farHoles.value(); }, 0.05, surfaces,
       [=](const Figures& f) { return enough(f.surfaces.farHoles); }},
      {"far readings off their neighbours", [](const Figures& f) { return f.surfaces.farSpeckle.value(); }, 0.01,
       surfaces, [=](const Figures& f) { return enough(f.surfaces.farSpeckle); }},
      // Mostly projector shadows, which the layout decides.
      {"near (0.6-3 m) pixels without depth", [](const Figures& f) { return f.surfaces.nearHoles.value(); }, kShownOnly,
       surfaces, [=](const Figures& f) { return enough(f.surfaces.nearHoles); }},
      {"near readings off their neighbours", [](const Figures& f) { return f.surfaces.nearSpeckle.value(); }, 0.01,
       surfaces, [=](const Figures& f) { return enough(f.surfaces.nearSpeckle); }},
      // The two real pairs of captures give 0.389 and 0.390, and 0.41 and 0.42 steps.
      {"still pixels flickering in 0.25 s", [](const Figures& f) { return f.flicker.stillChanged.value(); }, 0.10,
       flicker, [=](const Figures& f) { return enough(f.flicker.stillChanged); }},
      {"mean flicker, steps", [](const Figures& f) { return f.flicker.meanChangeSteps(); }, 0.15, flicker,
       [=](const Figures& f) { return enough(f.flicker.stillChanged); }},
      {"pixels with a reading in one only", [](const Figures& f) { return f.flicker.readingFlips.value(); }, 0.01,
       flicker, [=](const Figures& f) { return enough(f.flicker.readingFlips); }},
  };
}

void addFrame(const Case& c, const std::optional<scene::Plane>& floor, const uint16_t* depth, Figures& f) {
  if (c.people) depthstats::addPersonStats(depth, PersonRule{c.nearMm, c.farMm, floor}, f.people);
  if (c.surfaces) {
    depthstats::addSurfaceStats(depth, f.surfaces);
    depthstats::addEdgeStats(depth, f.edges);
  }
  ++f.frames;
}

// The real recording: each distinct frame once (a recording may hold one capture for many frames).
scene::Result<Figures> measureRecording(const Case& c, const std::string& directory) {
  auto reader = scene::RecordingReader::open(directory);
  if (!reader) return scene::Result<Figures>::failure(reader.error());
  Figures f;
  std::vector<uint16_t> depth(scene::kFramePixels), previous;
  for (std::size_t k = 0; k < reader->frameCount(); ++k) {
    if (auto failure = reader->readDepth(k, depth.data())) return scene::Result<Figures>::failure(*failure);
    if (depth == previous) continue;
    addFrame(c, reader->floor(), depth.data(), f);
    if (c.flicker && !previous.empty()) depthstats::addFlickerStats(previous.data(), depth.data(), f.flicker);
    previous = depth;
  }
  return scene::Result<Figures>::success(f);
}

scene::Result<Figures> measureScene(const Case& c, bool withFloor) {
  auto loaded = c.scene ? scene::loadBuiltinScene(c.scene)
                        : scene::parseScene(kClosePersonScene, "the close-person scene", "close-person");
  if (!loaded) return scene::Result<Figures>::failure(loaded.error());
  const std::optional<scene::Plane> floor =
      withFloor ? std::optional<scene::Plane>(scene::trueFloorPlane(*loaded)) : std::nullopt;
  scene::SceneRenderer renderer(*loaded);
  Figures f;
  std::vector<uint16_t> depth(scene::kFramePixels), labels(scene::kFramePixels), later(scene::kFramePixels);
  for (uint32_t k = 0; k < kSyntheticFrames; ++k) {
    const uint32_t frame = k * kSyntheticStride;
    renderer.render(frame, depth.data(), labels.data());
    addFrame(c, floor, depth.data(), f);
    if (c.flicker) {
      renderer.render(frame + kFlickerGapFrames, later.data(), labels.data());
      depthstats::addFlickerStats(depth.data(), later.data(), f.flicker);
    }
  }
  return scene::Result<Figures>::success(f);
}

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s DIR\n"
               "Measures the real recordings in DIR (as the real-depth folder's unpack script writes them) and\n"
               "their synthetic counterparts by one rule, and prints each figure side by side with the\n"
               "tolerance the synthetic one must meet. People on real depth are found by a rule: readings in\n"
               "a depth band, above floor.txt, in connected regions of a person's size and height.\n"
               "Exit status: 0 every figure within tolerance, 1 one outside, 2 bad input.\n",
               kProgram);
}

}  // namespace

int main(int argc, char** argv) {
  const option options[] = {{"help", no_argument, nullptr, 'h'}, {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "h", options, nullptr)) != -1;) {
    if (c == 'h') {
      printUsage(stdout);
      return kAllWithin;
    }
    printUsage(stderr);
    return kBadInput;
  }
  if (optind + 1 != argc) {
    printUsage(stderr);
    return kBadInput;
  }
  const std::string root = argv[optind];
  if (!std::filesystem::is_directory(root)) {
    std::fprintf(stderr, "%s: %s: no such directory\n", kProgram, root.c_str());
    return kBadInput;
  }
  const std::vector<Row> table = rows();
  int outside = 0, compared = 0;
  std::printf("%-20s %-23s %-36s %8s %10s %9s  %s\n", "recording", "synthetic", "figure", "real", "synthetic",
              "tolerance", "verdict");
  for (const Case& c : kCases) {
    const std::string directory = root + "/" + c.recording;
    if (!std::filesystem::is_directory(directory)) {
      std::printf("%-20s (not in %s: skipped)\n", c.recording, root.c_str());
      continue;
    }
    const auto real = measureRecording(c, directory);
    if (!real) {
      std::fprintf(stderr, "%s: %s\n", kProgram, real.error().c_str());
      return kBadInput;
    }
    const bool withFloor = std::filesystem::exists(directory + "/floor.txt");
    const auto synthetic = measureScene(c, withFloor);
    if (!synthetic) {
      std::fprintf(stderr, "%s: %s\n", kProgram, synthetic.error().c_str());
      return kBadInput;
    }
    const char* sceneName = c.scene ? c.scene : "(close person)";
    if (c.people) {
      std::printf("%-20s %-23s %-36s %8llu %10llu\n", c.recording, sceneName, "people found per frame",
                  static_cast<unsigned long long>(real->people.people / std::max(1u, real->frames)),
                  static_cast<unsigned long long>(synthetic->people.people / std::max(1u, synthetic->frames)));
    }
    for (const Row& row : table) {
      if (!row.applies(c)) continue;
      const double r = row.value(*real), s = row.value(*synthetic);
      const bool judged = row.tolerance >= 0 && (!row.judgedWithPeopleOnly || c.people);
      const bool measured = row.measured(*real) && row.measured(*synthetic);
      const bool within = std::fabs(r - s) <= row.tolerance;
      if (judged && measured) {
        ++compared;
        outside += !within;
      }
      const char* verdict = !measured ? "too few samples" : !judged ? "shown" : within ? "within" : "OUTSIDE";
      if (judged) {
        std::printf("%-20s %-23s %-36s %8.3f %10.3f %9.3f  %s\n", c.recording, sceneName, row.name, r, s,
                    row.tolerance, verdict);
      } else {
        std::printf("%-20s %-23s %-36s %8.3f %10.3f %9s  %s\n", c.recording, sceneName, row.name, r, s, "-", verdict);
      }
    }
  }
  std::printf("%d of %d figures within tolerance\n", compared - outside, compared);
  return outside == 0 ? kAllWithin : kOutside;
}
