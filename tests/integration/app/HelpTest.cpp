// The tracker asked for its usage or version: the text on standard output and status 0, before any
// window, sensor or socket. The runs have no X display and no OpenNI registry, so any attempt to open
// a window or the sensor would end them with a failure instead.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "TrackerProcess.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

TEST(TrackerHelp, PrintsTheTextAndEndsWithoutAWindowOrSensor) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{"--help"}, trackerUsage()},
      {{"-h"}, trackerUsage()},
      {{"--version"}, trackerVersion()},
      {{"127.0.0.1", "9000", "30", "--help"}, trackerUsage()},
  };
  for (const Case& c : cases) {
    const RunResult r = runToEnd(trackerArgv(c.args),
                                 trackerEnvironment({{"DISPLAY", ""}, {"OPEN_NI_INSTALL_PATH", "/nonexistent"}}), 20s);
    ASSERT_TRUE(r.status) << c.args.back() << ": did not end";
    EXPECT_EQ(*r.status, 0) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.expected) << c.args.back();
    EXPECT_EQ(r.err, "") << c.args.back();
  }
}

// Without the words, the same environment does try to open the window, which is what makes the
// test above able to fail.
TEST(TrackerHelp, APlainRunInTheSameEnvironmentFails) {
  const RunResult r = runToEnd(trackerArgv({"127.0.0.1", "9000"}),
                               trackerEnvironment({{"DISPLAY", ""}, {"OPEN_NI_INSTALL_PATH", "/nonexistent"}}), 20s);
  ASSERT_TRUE(r.status);
  EXPECT_NE(*r.status, 0) << r.out;
}

}  // namespace
}  // namespace corvane::test
