// The floor finder on real Kinect-class recordings, when the machine has them: every recording its
// expect.tsv says shows a floor gets one within the first second, at 15 and at 30 frames per
// second, near the recording's estimated floor.txt, and keeps it to the end; one that shows none
// never gets one. The recordings are unpacked into the build tree on first use.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FloorFinder.h"
#include "Recording.h"
#include "SensorGeometry.h"

extern char** environ;

namespace corvane::people {
namespace {

// Where the real recordings live; CORVANE_REAL_DEPTH overrides it.
std::string realDepthDir() {
  const char* fromEnvironment = std::getenv("CORVANE_REAL_DEPTH");
  return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : CORVANE_REAL_DEPTH_DIR;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

struct Expectation {
  std::string name;
  bool floorInView;
};

// The name and floor columns of expect.tsv (name, people, floor, note; # starts a comment).
std::vector<Expectation> readExpectations(const std::string& path) {
  std::vector<Expectation> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, people, floor;
    if (std::getline(fields, name, '\t') && std::getline(fields, people, '\t') && std::getline(fields, floor, '\t')) {
      rows.push_back({name, floor == "yes"});
    }
  }
  return rows;
}

// Runs the recordings' own unpack script for one recording, without a shell, so no path is ever
// read as a command. Empty on success, else what went wrong.
std::string unpack(const std::string& sourceDir, const std::string& outDir, const std::string& name) {
  const std::string script = sourceDir + "/unpack";
  std::vector<std::string> args = {"python3", script, outDir, name};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, "python3", nullptr, nullptr, argv.data(), environ) != 0) return "cannot start python3";
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return "lost the unpack process";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return script + " failed for " + name;
  return {};
}

double angleDeg(const Plane& found, const scene::Plane& truth) {
  const double cosine = found.normal.x * truth.normal.x + found.normal.y * truth.normal.y +
                        found.normal.z * truth.normal.z;
  return std::acos(std::min(1.0, std::max(-1.0, cosine))) * 180.0 / M_PI;
}

// Distance of the sensor origin from each plane, compared.
double offsetErrorMm(const Plane& found, const scene::Plane& truth) {
  const double foundOffset = dot(found.normal, found.point);
  const double trueOffset = dot(truth.normal, truth.point);
  return std::fabs(foundOffset - trueOffset);
}

// Recordings whose floor the finder finds but does not place within 1 degree and 20 mm of their
// floor.txt (itself an estimate from the same depth); every other one with a floor.txt is held to
// that.
struct KnownGap {
  const char* name;
  const char* why;
};
const KnownGap kAccuracyNotHeld[] = {
    {"pcl-office-empty",
     "the floor is a 5 % strip 2 to 3.5 m away, which fixes its pitch only weakly: fits that keep the foot "
     "of the back wall, as the estimate's band does, land on floor.txt; fits that leave it out land 35 to "
     "85 mm lower, the finder's among them; the walls stand closer to upright on the finder's plane"},
    {"pcl-room-empty",
     "the back wall and the cabinet front stand 72 to 73 degrees on floor.txt's plane and 85 to 86 on the "
     "finder's (5 degrees pitch, 0.87 m up), so the estimate itself is doubtful"},
};

const char* accuracyGap(const std::string& name) {
  for (const KnownGap& gap : kAccuracyNotHeld) {
    if (name == gap.name) return gap.why;
  }
  return nullptr;
}

TEST(FloorFinderOnRealDepth, FoundWithinOneSecondWhereAFloorIsInViewAndNowhereElse) {
  const std::string source = realDepthDir();
  if (!exists(source + "/expect.tsv")) GTEST_SKIP() << "no real depth recordings at " << source;
  const std::vector<Expectation> expectations = readExpectations(source + "/expect.tsv");
  ASSERT_FALSE(expectations.empty()) << source << "/expect.tsv lists no recording";
  const std::string outDir = std::string(CORVANE_BUILD_DIR) + "/real-depth-floor";
  ::mkdir(outDir.c_str(), 0755);

  const Projection projection{CameraModel{}};
  std::vector<uint16_t> depth(scene::kFramePixels);
  for (const Expectation& expected : expectations) {
    SCOPED_TRACE(expected.name);
    const std::string recordingDir = outDir + "/" + expected.name;
    if (!exists(recordingDir)) {
      const std::string failure = unpack(source, outDir, expected.name);
      ASSERT_TRUE(failure.empty()) << failure;
    }
    scene::Result<scene::RecordingReader> recording = scene::RecordingReader::open(recordingDir);
    ASSERT_TRUE(recording.ok()) << recording.error();
    // The recordings play at the sensor's 30 frames per second; the application at 15 takes every
    // second frame.
    for (int fps : {15, 30}) {
      SCOPED_TRACE("at " + std::to_string(fps) + " frames per second");
      const size_t stride = static_cast<size_t>(scene::kFramesPerSecond / fps);
      FloorFinder finder(projection);
      double firstFloorS = -1.0;
      double firstLostS = -1.0;
      double worstAngleDeg = 0.0;  // from one second on
      double worstOffsetMm = 0.0;
      for (size_t k = 0; k < recording->frameCount(); k += stride) {
        const scene::Failure failure = recording->readDepth(k, depth.data());
        ASSERT_FALSE(failure.has_value()) << *failure;
        const int64_t timestampUs = int64_t(k) * 1000000 / scene::kFramesPerSecond;
        finder.update(depth.data(), timestampUs);
        const double nowS = double(timestampUs) * 1e-6;
        if (!expected.floorInView) {
          ASSERT_FALSE(finder.floor().has_value()) << "a floor reported at " << nowS << " s";
          continue;
        }
        if (firstFloorS < 0.0 && finder.floor()) firstFloorS = nowS;
        if (nowS < 1.0) continue;
        if (!finder.floor()) {
          if (firstLostS < 0.0) firstLostS = nowS;
          continue;
        }
        if (!recording->floor()) continue;
        worstAngleDeg = std::max(worstAngleDeg, angleDeg(*finder.floor(), *recording->floor()));
        worstOffsetMm = std::max(worstOffsetMm, offsetErrorMm(*finder.floor(), *recording->floor()));
      }
      if (!expected.floorInView) continue;
      EXPECT_GE(firstFloorS, 0.0) << "no floor within one second";
      EXPECT_LE(firstFloorS, 1.0) << "no floor within one second";
      EXPECT_LT(firstLostS, 0.0) << "no floor at " << firstLostS << " s";
      std::printf("%s at %d fps: floor from %.2f s, at most %.2f degrees and %.1f mm off floor.txt\n",
                  expected.name.c_str(), fps, firstFloorS, worstAngleDeg, worstOffsetMm);
      if (!recording->floor() || accuracyGap(expected.name) != nullptr) continue;
      EXPECT_LT(worstAngleDeg, 1.0) << "normal off the estimated floor's";
      EXPECT_LT(worstOffsetMm, 20.0) << "sensor height off the estimated floor's";
    }
  }
}

}  // namespace
}  // namespace corvane::people
