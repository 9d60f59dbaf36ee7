// Start-up with a sender that cannot be set up ends the process with status 1 and exactly one line on
// standard error; one that can goes on and sends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "OscDecode.h"
#include "UdpReceiver.h"

namespace {

using namespace std::chrono_literals;

// A probe that outlives this leaves the result without a status, which the tests assert on before
// reading it.
constexpr auto kProbeTimeout = 10s;

// One way for set-up to fail: the arguments that bring it about and the error text it must
// produce.
struct StartupFailure {
  const char* name;
  std::vector<std::string> args;
  // The whole of standard error, or with reasonFollows its start, before the system's reason.
  std::string errorLine;
  // The resolver's wording differs between systems, so such a case compares only the fixed
  // beginning.
  bool reasonFollows;
};

// gtest finds this through the type's namespace and shows the case's name in its reports instead
// of a dump of bytes.
void PrintTo(const StartupFailure& c, std::ostream* out) { *out << c.name; }

class StartupFailureTest : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureTest, EndsWithStatus1AndOneLine) {
  const StartupFailure& c = GetParam();
  std::vector<std::string> argv{OSC_SETUP_PROBE_EXE};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const auto result = corvane::test::runToEnd(argv, {}, kProbeTimeout);
  ASSERT_TRUE(result.status) << "probe did not end";
  EXPECT_EQ(*result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  if (c.reasonFollows) {
    EXPECT_EQ(result.err.substr(0, c.errorLine.size()), c.errorLine) << result.err;
    // The first newline must also be the last character, so the unchecked reason cannot spread
    // over a second line.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  } else {
    EXPECT_EQ(result.err, c.errorLine);
  }
}

// Nothing needs to listen on port 7770, because in each case the probe exits before it sends.
const StartupFailure kFailures[] = {
    {"UnresolvableHost", {"no-such-host.invalid", "7770"}, "cannot resolve OSC target host \"no-such-host.invalid\": ", true},
    {"NoFreeDescriptor", {"127.0.0.1", "7770", "--no-free-descriptors"}, "unable to create udp socket\n", false},
    {"ConnectRefused", {"127.0.0.1", "7770", "--connect-refused"}, "unable to connect udp socket\n", false},
    {"BroadcastTarget",
     {"255.255.255.255", "7770"},
     "cannot send OSC to host \"255.255.255.255\": the broadcast address 255.255.255.255 is not supported\n",
     false},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Startup, StartupFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, GoesOnAndSendsWhenTheSenderIsSetUp) {
  // Lives through the whole run of the probe, so the datagram waits in its socket and can be read
  // after the probe has exited.
  corvane::test::UdpReceiver receiver;
  const auto result =
      corvane::test::runToEnd({OSC_SETUP_PROBE_EXE, "localhost", std::to_string(receiver.port())}, {}, kProbeTimeout);
  ASSERT_TRUE(result.status);
  EXPECT_EQ(*result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const auto datagram = receiver.receive(2000ms);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(corvane::test::describe(corvane::test::decodeOscDatagram(*datagram)), "/birth 3");
}

}  // namespace
