// A real datagram from the sender decoded by liblo's oscdump, a decoder independent of oscpack.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "UdpReceiver.h"
#include "ofxOsc.h"

namespace {

using namespace std::chrono_literals;

// From 1900-01-01, where OSC time tags start, to 1970-01-01.
constexpr long long kNtpToUnixSeconds = 2208988800LL;
// Between oscdump's receipt and the test's look at the clock: the sends and a kill, well under this.
constexpr long long kClockSlackSeconds = 60;

TEST(Oscdump, DecodesTheTrackMessageOfABundle) {
  const int port = corvane::test::UdpReceiver().port();
  corvane::test::ChildProcess oscdump;
  oscdump.start({OSCDUMP_EXE, "-L", std::to_string(port)});

  ofxOscSender sender;
  sender.setup("127.0.0.1", port);
  ofxOscMessage track;
  track.setAddress("/track");
  track.addIntArg(3);
  track.addFloatArg(-250.5f);
  track.addFloatArg(1200.25f);
  for (int32_t span : {1000, 2000, -3, 4}) track.addIntArg(span);
  track.addIntArg(123456);

  // oscdump binds its port some time after it starts; sends before that are refused and lost.
  bool seen = false;
  for (int attempt = 0; attempt < 100 && !seen; ++attempt) {
    sender.sendMessage(track);
    seen = oscdump.waitForOutput("\n", 50ms);
  }
  oscdump.kill();
  ASSERT_TRUE(seen) << "oscdump printed nothing; its errors: " << oscdump.standardError();

  // oscdump starts each line with the time tag in hex, seconds.fraction since 1900; for a bundle to
  // be run immediately (time tag 1) it shows the time of receipt instead. Floats come as %f.
  const std::string expectedMessage = "/track iffiiiii 3 -250.500000 1200.250000 1000 2000 -3 4 123456";
  const long long ntpSecondsNow = static_cast<long long>(std::time(nullptr)) + kNtpToUnixSeconds;
  std::istringstream lines(oscdump.standardOutput());
  std::string line;
  while (std::getline(lines, line)) {
    const std::string timeTag = line.substr(0, line.find(' '));
    ASSERT_EQ(timeTag.size(), 17u) << line;
    EXPECT_EQ(timeTag.find_first_not_of("0123456789abcdef."), std::string::npos) << line;
    EXPECT_EQ(timeTag[8], '.') << line;
    EXPECT_NEAR(std::stoll(timeTag.substr(0, 8), nullptr, 16), ntpSecondsNow, kClockSlackSeconds) << line;
    EXPECT_EQ(line.substr(timeTag.size() + 1), expectedMessage);
  }
}

}  // namespace
