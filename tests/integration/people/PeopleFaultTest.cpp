#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// Runs the probe with a fault plan and gives its standard output.
corvane::test::RunResult runProbe(const std::string& faults, unsigned frames = 16) {
  return corvane::test::runToEnd({PEOPLE_PROBE_EXE, std::to_string(frames)},
                                 {{"OPEN_NI_INSTALL_PATH", PEOPLE_MOCK_OPENNI_ROOT}, {"CORVANE_SENSOR_FAULT", faults}},
                                 30s);
}

std::string lineOf(const std::string& out, const std::string& prefix) {
  const size_t start = out.find("\n" + prefix) != std::string::npos ? out.find("\n" + prefix) + 1
                       : out.rfind(prefix, 0) == 0                  ? 0
                                                                    : std::string::npos;
  if (start == std::string::npos) return "";
  return out.substr(start, out.find('\n', start) - start);
}

struct SetupFault {
  const char* faults;
  const char* failingStep;  // the probe's last line
  const char* status;
};

class SetupFaults : public ::testing::TestWithParam<SetupFault> {};

TEST_P(SetupFaults, FailTheirStepAndNothingAfterIt) {
  const SetupFault fault = GetParam();
  const corvane::test::RunResult run = runProbe(fault.faults);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string expectedLast = std::string(fault.failingStep) + ": " + fault.status + "\n";
  ASSERT_GE(run.out.size(), expectedLast.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - expectedLast.size()), expectedLast) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    People, SetupFaults,
    ::testing::Values(SetupFault{"create-scene", "create-scene", "Can't create any node of the requested type!"},
                      SetupFault{"config-scene", "config-scene", "The value is invalid!"},
                      SetupFault{"create-user", "create-user", "Can't create any node of the requested type!"},
                      SetupFault{"no-labels,create-user", "create-user", "Can't create any node of the requested type!"}),
    [](const ::testing::TestParamInfo<SetupFault>& info) {
      std::string name = info.param.faults;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(PeopleFaults, AnUnknownFaultRefusesTheNodesAndIsNamed) {
  const corvane::test::RunResult run = runProbe("no-floor:3");
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("create-scene: The value is invalid!\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("\"no-floor:3\""), std::string::npos) << run.err;
}

TEST(PeopleFaults, NoFloorFailsTheFloorRequestInItsFramesOnly) {
  const corvane::test::RunResult run = runProbe("no-floor:3-5", 7);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (int frame = 1; frame <= 7; ++frame) {
    const std::string line = lineOf(run.out, "frame " + std::to_string(frame) + " ");
    const bool failing = frame >= 3 && frame <= 5;
    EXPECT_NE(line.find(failing ? "floor=No match found" : "floor=OK"), std::string::npos) << line;
    EXPECT_NE(line.find("labels=OK"), std::string::npos) << line;
  }
}

TEST(PeopleFaults, NoLabelsLeavesNoLabelMapButTheUsersAndTheFloor) {
  const corvane::test::RunResult run = runProbe("no-labels", 16);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string last = lineOf(run.out, "frame 16 ");
  EXPECT_NE(last.find("floor=OK"), std::string::npos) << last;
  EXPECT_NE(last.find("labels=No match found"), std::string::npos) << last;
  EXPECT_NE(last.find("scene-labels=missing"), std::string::npos) << last;
  EXPECT_NE(last.find("users=1 pixels=0"), std::string::npos) << last;
}

TEST(PeopleFaults, WithoutFaultsEveryFrameHasFloorAndLabels) {
  const corvane::test::RunResult run = runProbe("", 16);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(lineOf(run.out, "start: ").find("OK"), std::string::npos) << run.out;
  const std::string last = lineOf(run.out, "frame 16 ");
  EXPECT_NE(last.find("floor=OK labels=OK scene-labels=present users=1"), std::string::npos) << last;
  EXPECT_EQ(last.find("pixels=0"), std::string::npos) << last;
}

}  // namespace
