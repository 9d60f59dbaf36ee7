/*
 * Gives each test a directory named after it and fills it with recordings made by running the
 * recorder executable. A recording made early in a test is reused by its later calls.
 */
#include "OniFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace corvane::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path scratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir =
      fs::path(CORVANE_BUILD_DIR) / "tests" / "oni" / (std::string(info->test_suite_name()) + "." + info->name());
  // Holds the directory last emptied. Further calls from the same test find it equal and keep the
  // files already made.
  static fs::path made;
  if (made != dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    made = dir;
  }
  return dir;
}

RunResult recordOni(const std::string& source, const std::string& output, int frames) {
  return runToEnd({RECORD_DEPTH_EXE, "--frames", std::to_string(frames), output},
                  {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}, {"CORVANE_SENSOR_SOURCE", source}}, 60s);
}

std::string oneWalkerOni() {
  const std::string path = (scratchDir() / "one-walker.oni").string();
  if (!fs::exists(path)) {
    const RunResult r = recordOni("one-walker", path, 240);
    // Throws because gtest's fatal assertions need a function that returns void.
    if (r.status != 0) throw std::runtime_error("recording one-walker.oni failed: " + r.err);
  }
  return path;
}

}  // namespace corvane::test
