// corvane-depth-stats as a user runs it: on the real recordings, when they are on this machine, every
// judged figure of the virtual sensor's noise model lies within its tolerance.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ChildProcess.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real-depth folder: CORVANE_REAL_DEPTH, else the one beside the project.
fs::path realDepthFolder() {
  const char* chosen = std::getenv("CORVANE_REAL_DEPTH");
  return chosen && *chosen ? fs::path(chosen) : fs::path(CORVANE_SOURCE_DIR) / ".." / "shared" / "real-depth";
}

TEST(DepthStatsTool, SyntheticNoiseIsWithinToleranceOfTheRealRecordings) {
  const fs::path folder = realDepthFolder();
  if (!fs::exists(folder / "unpack")) GTEST_SKIP() << "no real depth recordings at " << folder << ": skipped";
  // The recordings are unpacked into the build tree, never into the sources.
  const fs::path unpacked = fs::path(CORVANE_BUILD_DIR) / ("depth-stats-test-" + std::to_string(getpid()));
  fs::remove_all(unpacked);
  const auto unpack = test::runToEnd({(folder / "unpack").string(), unpacked.string()}, {}, 60s);
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  const auto run = test::runToEnd({DEPTH_STATS_EXE, unpacked.string()}, {}, 120s);
  fs::remove_all(unpacked);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("pcl-five-people"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("OUTSIDE"), std::string::npos) << run.out;
}

TEST(DepthStatsTool, AMissingFolderIsRefusedInOneLine) {
  const auto run = test::runToEnd({DEPTH_STATS_EXE, "/nonexistent/real-depth"}, {}, 30s);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "corvane-depth-stats: /nonexistent/real-depth: no such directory\n");
}

}  // namespace
}  // namespace corvane
