// The tracker's start-up as a user meets it: the banner lines, refused command lines, and every
// failing set-up step, each driven through the real OpenNI with our modules and their fault injection.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TrackerProcess.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs the tracker until it ends and checks its exit status and the lines it printed. Tests start
// it through run() or runToEnd(), split the output with linesOf() and compare whole lines or their
// beginnings. The status is empty if the process did not end in time, so it is asserted before it
// is dereferenced. Tests that preload the call log library also read back the OpenNI calls, to see
// whether the context was shut down.
class TrackerStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }

  RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    return runToEnd(trackerArgv(args), trackerEnvironment(env), 20s);
  }
};

// Where a set-up step fails, and what must have been printed before its failure line.
struct SetupFailure {
  // Used as the CORVANE_SENSOR_FAULT value, in the log's file name and, with dashes replaced, as
  // the test's name, so it must differ in each row.
  const char* fault;
  // Must equal the tracker's wording exactly: it is matched between "FAILURE: " and " - ".
  const char* stepName;
  bool printsDeviceLines;  // the max-depth line and "Ready to start generating."
};

// TrackerStartup already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. The display check in SetUp is inherited.
class SetupStepFails : public TrackerStartup, public ::testing::WithParamInterface<SetupFailure> {};

TEST_P(SetupStepFails, PrintsTheFailureLineLastAndEndsWithAFailureStatus) {
  const SetupFailure& c = GetParam();
  const fs::path log = fs::path(CORVANE_BUILD_DIR) / ("call-log-" + std::string(c.fault) + ".txt");
  // A log left by an earlier run could otherwise satisfy the shutdown checks.
  fs::remove(log);
  const RunResult r = run({"127.0.0.1", "7770", "30"},
                          {{"CORVANE_SENSOR_FAULT", c.fault},
                           {"LD_PRELOAD", CORVANE_CALL_LOG_LIBRARY},
                           {"CORVANE_OPENNI_CALL_LOG", log.string()}});
  ASSERT_TRUE(r.status) << "the tracker did not end";
  EXPECT_EQ(*r.status, 1) << r.err;

  const std::vector<std::string> lines = linesOf(r.out);
  std::vector<std::string> expected = {"OSC target: 127.0.0.1:7770.", "Will run at 30 frames per second."};
  if (c.printsDeviceLines) {
    expected.push_back("Depth generator max depth=10000.");
    expected.push_back("Ready to start generating.");
  }
  // Three lines in all, or five when the device lines are printed. This has to be an ASSERT, since
  // the loop and back() below rely on the lines being there.
  ASSERT_EQ(lines.size(), expected.size() + 1) << r.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]);
  const std::string prefix = std::string("FAILURE: ") + c.stepName + " - ";
  // rfind with position 0 only tests the beginning. The status text after the prefix is not
  // compared, only required to be there.
  EXPECT_EQ(lines.back().rfind(prefix, 0), 0u) << lines.back();
  EXPECT_GT(lines.back().size(), prefix.size()) << "no status text";

  // The context that step 1 opened is shut down exactly once at exit, and nothing is released after.
  std::ifstream in(log);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  const auto shutdowns = std::count(calls.begin(), calls.end(), "xnShutdown begin");
  EXPECT_EQ(shutdowns, 1);
  const auto end = std::find(calls.begin(), calls.end(), "xnShutdown end");
  // Without this ASSERT, std::next below would step past the end of the vector.
  ASSERT_NE(end, calls.end());
  // The message is evaluated only on failure, when a further call exists, so the dereference is
  // valid there.
  EXPECT_EQ(std::next(end), calls.end()) << "OpenNI calls after the shutdown: " << *std::next(end);
}

// Only the "start" row expects the device lines, because the other faults strike before they are
// printed.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, SetupStepFails,
    ::testing::Values(SetupFailure{"create-depth", "create depth generator", false},
                      SetupFailure{"config-depth", "config depth generator", false},
                      SetupFailure{"create-scene", "create scene analyzer", false},
                      SetupFailure{"config-scene", "config scene analyzer", false},
                      SetupFailure{"create-user", "create user generator", false},
                      SetupFailure{"start", "start generating", true}),
    [](const auto& info) {
      std::string name = info.param.fault;
      // gtest allows only letters, digits and underscores in these names, so "create-depth"
      // becomes "create_depth".
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

TEST_F(TrackerStartup, ABrokenRegistryFailsTheFirstStepAndNothingIsShutDown) {
  const fs::path root = fs::path(CORVANE_BUILD_DIR) / "broken-registry";
  fs::create_directories(root / "var/lib/ni");
  // The XML breaks off inside a tag, so it cannot be parsed. The temporary stream closes at the
  // end of this statement, so the file is complete before the tracker starts.
  std::ofstream(root / "var/lib/ni/modules.xml") << "<Modules><Module path=\n";
  const fs::path log = fs::path(CORVANE_BUILD_DIR) / "call-log-broken-registry.txt";
  fs::remove(log);
  const RunResult r = run({}, {{"OPEN_NI_INSTALL_PATH", root.string()},
                               {"LD_PRELOAD", CORVANE_CALL_LOG_LIBRARY},
                               {"CORVANE_OPENNI_CALL_LOG", log.string()}});
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, 1);
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "OSC target: localhost:7770.");
  EXPECT_EQ(lines[1], "Will run at 15 frames per second.");
  EXPECT_EQ(lines[2].rfind("FAILURE: initialise context - ", 0), 0u) << lines[2];
  std::ifstream in(log);
  std::string calls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With the first step failed there is no context to shut down, unlike in the later steps, where
  // exactly one shutdown is expected.
  EXPECT_EQ(calls.find("xnShutdown"), std::string::npos) << calls;
}

TEST_F(TrackerStartup, CommandLineValuesReachTheBannerLines) {
  // The rate is read from its leading digits: "15abc" gives 15 and "fast" gives 0, while -5 is
  // printed as it stands. A fourth argument changes nothing.
  struct Case {
    std::vector<std::string> args;
    const char* target;
    const char* rate;
  } cases[] = {
      {{}, "OSC target: localhost:7770.", "Will run at 15 frames per second."},
      {{"127.0.0.1"}, "OSC target: 127.0.0.1:7770.", "Will run at 15 frames per second."},
      {{"127.0.0.1", "9000"}, "OSC target: 127.0.0.1:9000.", "Will run at 15 frames per second."},
      {{"127.0.0.1", "9000", "15abc"}, "OSC target: 127.0.0.1:9000.", "Will run at 15 frames per second."},
      {{"127.0.0.1", "9000", "fast", "extra"}, "OSC target: 127.0.0.1:9000.", "Will run at 0 frames per second."},
      {{"127.0.0.1", "9000", "-5"}, "OSC target: 127.0.0.1:9000.", "Will run at -5 frames per second."},
  };
  for (const Case& c : cases) {
    // The sensor is made to fail at once, so that the run ends right after the banner.
    const RunResult r = run(c.args, {{"CORVANE_SENSOR_FAULT", "create-depth"}});
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out << r.err;
    EXPECT_EQ(lines[0], c.target);
    EXPECT_EQ(lines[1], c.rate);
  }
}

TEST_F(TrackerStartup, RefusesABadPortOrAnUnknownHostWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    // Text that the error line must contain. The port 0 is looked for with its quotes, since a
    // bare 0 would also match inside an address such as 127.0.0.1.
    const char* mustName;
    // A bad port ends with 2, a host that cannot be resolved with 1. Names under .invalid are
    // reserved and never resolve.
    int status;
  } cases[] = {
      {{"127.0.0.1", "letters"}, "letters", 2},
      {{"127.0.0.1", "0"}, "\"0\"", 2},
      {{"127.0.0.1", "70000"}, "70000", 2},
      {{"no-such-host.invalid", "7770"}, "no-such-host.invalid", 1},
      // A value holding a newline is named with the newline escaped, on the one line.
      {{"127.0.0.1", "seven\nty"}, "\"seven\\nty\"", 2},
      {{"no-such\nhost.invalid", "7770"}, "\"no-such\\nhost.invalid\"", 1},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.args, {});
    ASSERT_TRUE(r.status);
    EXPECT_EQ(*r.status, c.status) << c.mustName;
    const std::vector<std::string> errLines = linesOf(r.err);
    // A raw newline from the argument would split the message and make this count two.
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_NE(errLines[0].find(c.mustName), std::string::npos) << errLines[0];
    // The refusal has to come before any set-up step, so neither a failure line nor the depth line
    // may appear.
    EXPECT_EQ(r.out.find("FAILURE"), std::string::npos);
    EXPECT_EQ(r.out.find("Depth generator"), std::string::npos);
  }
}

TEST_F(TrackerStartup, ASourceNameHoldingANewlineIsNamedOnOneLine) {
  const RunResult r = run({"127.0.0.1", "7770"}, {{"CORVANE_SENSOR_SOURCE", "two\nlines"}});
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, 1);
  const std::vector<std::string> errLines = linesOf(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  // The name occurs twice in the message and must be escaped both times. The comparison stops at
  // the opening bracket, so the list after it is left unchecked.
  EXPECT_EQ(errLines[0].rfind("Corvane virtual sensor: CORVANE_SENSOR_SOURCE=\"two\\nlines\": \"two\\nlines\" is "
                              "neither a built-in scene (",
                              0),
            0u)
      << errLines[0];
}

// A plain TEST, because the fixture would skip it on a machine without a display, which is the
// very condition it creates.
TEST(TrackerWithoutDisplay, EndsWithOneClearLine) {
  const RunResult r = runToEnd(trackerArgv({}), trackerEnvironment({{"DISPLAY", ""}}), 20s);
  ASSERT_TRUE(r.status);
  EXPECT_NE(*r.status, 0);
  EXPECT_GT(*r.status, 0) << "crashed instead of ending";
  const std::vector<std::string> errLines = linesOf(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("display"), std::string::npos) << errLines[0];
}

}  // namespace
}  // namespace corvane::test
