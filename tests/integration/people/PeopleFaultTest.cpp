#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// Where the probe's depth comes from, and the registry that provides it with the people module.
struct Source {
  const char* name;  // the probe's source argument
  const char* registry;
};

std::vector<Source> sources() {
  std::vector<Source> all = {{"mock", PEOPLE_MOCK_OPENNI_ROOT}};
#ifdef PEOPLE_WITH_VIRTUAL_SENSOR
  all.push_back({"sensor", CORVANE_OPENNI_ROOT});
#endif
  return all;
}

// Runs the probe over a source with a fault plan.
corvane::test::RunResult runProbe(const Source& source, const std::string& faults, unsigned frames) {
  return corvane::test::runToEnd({PEOPLE_PROBE_EXE, std::to_string(frames), source.name},
                                 {{"OPEN_NI_INSTALL_PATH", source.registry},
                                  {"CORVANE_SENSOR_FAULT", faults},
                                  {"CORVANE_SENSOR_SOURCE", "demo"}},
                                 60s);
}

// The probe's frame lines, by frame id.
std::vector<std::pair<unsigned, std::string>> frameLines(const std::string& out) {
  std::vector<std::pair<unsigned, std::string>> lines;
  size_t start = 0;
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.rfind("frame ", 0) == 0) lines.emplace_back(static_cast<unsigned>(std::stoul(line.substr(6))), line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string nameOf(std::string text) {
  for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return text;
}

struct SetupFault {
  const char* faults;
  const char* failingStep;  // the probe's last line
  const char* status;
};

class SetupFaults : public ::testing::TestWithParam<std::tuple<Source, SetupFault>> {};

TEST_P(SetupFaults, FailTheirStepAndNothingAfterIt) {
  const auto& [source, fault] = GetParam();
  const corvane::test::RunResult run = runProbe(source, fault.faults, 4);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string expectedLast = std::string(fault.failingStep) + ": " + fault.status + "\n";
  ASSERT_GE(run.out.size(), expectedLast.size()) << run.out;
  EXPECT_EQ(run.out.substr(run.out.size() - expectedLast.size()), expectedLast) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    People, SetupFaults,
    ::testing::Combine(
        ::testing::ValuesIn(sources()),
        ::testing::Values(SetupFault{"create-scene", "create-scene", "Can't create any node of the requested type!"},
                          SetupFault{"config-scene", "config-scene", "The value is invalid!"},
                          SetupFault{"create-user", "create-user", "Can't create any node of the requested type!"},
                          SetupFault{"no-labels,create-user", "create-user",
                                     "Can't create any node of the requested type!"})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + nameOf(std::get<1>(info.param).faults);
    });

class FrameFaults : public ::testing::TestWithParam<Source> {};

TEST_P(FrameFaults, NoFloorFailsTheFloorRequestInItsFramesOnly) {
  const corvane::test::RunResult run = runProbe(GetParam(), "no-floor:3-5", 8);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto lines = frameLines(run.out);
  ASSERT_GE(lines.size(), 6u) << run.out;
  for (const auto& [frame, line] : lines) {
    const bool failing = frame >= 3 && frame <= 5;
    EXPECT_NE(line.find(failing ? "floor=No match found" : "floor=OK"), std::string::npos) << line;
    EXPECT_NE(line.find("labels=OK scene-labels=present"), std::string::npos) << line;
  }
}

TEST_P(FrameFaults, NoLabelsLeavesNoLabelMapButTheFloor) {
  const corvane::test::RunResult run = runProbe(GetParam(), "no-labels", 6);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto lines = frameLines(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  for (const auto& [frame, line] : lines) {
    EXPECT_NE(line.find("floor=OK labels=No match found scene-labels=missing"), std::string::npos) << line;
    EXPECT_NE(line.find("pixels=0"), std::string::npos) << line;
  }
}

TEST_P(FrameFaults, WithoutFaultsEveryFrameHasFloorAndLabels) {
  const corvane::test::RunResult run = runProbe(GetParam(), "", 6);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("start: OK\n"), std::string::npos) << run.out;
  const auto lines = frameLines(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  for (const auto& [frame, line] : lines) {
    EXPECT_NE(line.find("floor=OK labels=OK scene-labels=present"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(People, FrameFaults, ::testing::ValuesIn(sources()),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan that cannot be understood refuses our nodes and is named. (Over the virtual sensor, which
// reads the same plan, the depth generator is refused first.)
TEST(PeopleFaults, AnUnknownFaultRefusesTheNodesAndIsNamed) {
  const corvane::test::RunResult run = runProbe(sources()[0], "no-floor:3", 4);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("create-scene: The value is invalid!\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("create-user"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("\"no-floor:3\""), std::string::npos) << run.err;
}

// On the mock's room, the person of the last frames is a user whose pixels a failed label request
// hides.
TEST(PeopleFaults, NoLabelsStillHasTheUsers) {
  const corvane::test::RunResult run = runProbe(sources()[0], "no-labels", 16);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto lines = frameLines(run.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().second.find("users=1 pixels=0"), std::string::npos) << lines.back().second;
}

}  // namespace
