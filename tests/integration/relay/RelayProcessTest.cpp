// corvane-relay as a program on real sockets, fed by a sender of the test's own: how it refuses bad
// settings, and that a destination that goes away and comes back gets everything sent while it
// listened, while the others never miss a message.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ListeningSocket.h"
#include "OscDecode.h"
#include "RelayRun.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// A tracker-like sender: "/track 1 ..." in an immediate bundle, with the sequence number as its size.
class TrackSender {
 public:
  // The local port stays 0, so the system picks a free one. The fixed part is the source address,
  // which lets two senders on one machine look like two different hosts.
  explicit TrackSender(int port, const char* fromAddress = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
    // EXPECT, because the fatal ASSERT macros contain a return that a constructor does not allow;
    // a failed bind is reported and the test goes on.
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0) << fromAddress;
    target_.sin_family = AF_INET;
    target_.sin_port = htons(static_cast<uint16_t>(port));
    target_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~TrackSender() { ::close(fd_); }

  // The arguments start at byte 40: 16 of bundle header and time tag, 4 of element size, 8 of
  // address, 12 of type tags. The element size 52 is 8 + 12 + 32 bytes of arguments.
  void send(int32_t sequence) {
    // "/track" 1, 0.5, 1000, spans 1 2 3 4, size = sequence: the tracker's 72-byte layout.
    uint8_t d[72] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 52,
                     '/', 't', 'r', 'a', 'c', 'k', 0, 0, ',', 'i', 'f', 'f', 'i', 'i', 'i', 'i', 'i', 0, 0, 0};
    // The two floats are given as their IEEE 754 bit patterns, so one loop can put all eight words
    // into network byte order.
    const uint32_t words[8] = {1, 0x3f000000, 0x447a0000, 1, 2, 3, 4, static_cast<uint32_t>(sequence)};
    for (int i = 0; i < 8; ++i) {
      const uint32_t be = htonl(words[i]);
      std::memcpy(d + 40 + 4 * i, &be, 4);
    }
    ::sendto(fd_, d, sizeof d, 0, reinterpret_cast<const sockaddr*>(&target_), sizeof target_);
  }

 private:
  int fd_ = -1;
  sockaddr_in target_{};
};

// Arguments count from 0, so 7 is the last of the eight, where TrackSender puts the sequence
// number.
int32_t sequenceOf(const std::vector<uint8_t>& datagram) { return decodeOscDatagram(datagram).intArg(7); }

TEST(RelayProcess, EveryBadSettingGetsALineOfItsOwnAndNothingStarts) {
  const auto dir = std::filesystem::path(CORVANE_BUILD_DIR) / "relay-process-test";
  std::filesystem::create_directories(dir);
  const auto room = (dir / "bad-room.json").string();
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the relay reads it.
  std::ofstream(room) << R"({"sensors": [{"port": 7771, "xMm": 0, "zMm": 0, "headingDeg": 0, "tiltDownDeg": 90},
                                         {"port": 7771, "xMm": 0, "zMm": 0, "headingDeg": 0, "tiltDownDeg": 10}]})";
  // Four faults in one run, expected as command-line faults first, then the room file's. The
  // refused "localhost" does not count as a destination, hence the fifth line.
  const RunResult r = runToEnd({relayExecutable(), "--room", room, "--grace-ms", "soon", "localhost"}, {}, 10s);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, 2);
  EXPECT_EQ(r.out, "");
  const auto lines = linesOf(r.err);
  // Fatal, since the lines are indexed below; "at least" leaves room for a usage text of several
  // lines.
  ASSERT_GE(lines.size(), 6u) << r.err;
  EXPECT_EQ(lines[0], "corvane-relay: --grace-ms \"soon\": not a whole number of milliseconds from 0 to 86400000");
  EXPECT_EQ(lines[1], "corvane-relay: destination \"localhost\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535");
  EXPECT_EQ(lines[2], "corvane-relay: " + room + ": sensors[0].tiltDownDeg: 90 is not between 0 and 85");
  EXPECT_EQ(lines[3], "corvane-relay: " + room + ": sensors[1].port: 7771 is given to an earlier sensor too");
  EXPECT_EQ(lines.at(4), "corvane-relay: no destination: give at least one HOST:PORT to send to");
  EXPECT_EQ(lines.at(5).rfind("usage: corvane-relay", 0), 0u);
}

TEST(RelayProcess, APortInUseOrAHostThatDoesNotResolveIsOneLine) {
  UdpReceiver taken;
  // The receiver holds its port until the test ends, so the relay's bind must fail. That exits
  // with 1, where bad settings exit with 2.
  const RunResult inUse = runToEnd({relayExecutable(), "--listen", "127.0.0.1:" + std::to_string(taken.port()), "127.0.0.1:9"}, {}, 10s);
  ASSERT_TRUE(inUse.status);
  EXPECT_EQ(*inUse.status, 1);
  EXPECT_EQ(inUse.err, "corvane-relay: cannot listen on 127.0.0.1:" + std::to_string(taken.port()) + ": Address already in use\n");

  // The .invalid domain is reserved and never resolves. The longer timeout allows for a slow name
  // lookup.
  const RunResult unknownHost = runToEnd({relayExecutable(), "--listen", std::to_string(ListeningSocket::freePort()),
                                          "no-such-host.invalid:7000"}, {}, 30s);
  ASSERT_TRUE(unknownHost.status);
  EXPECT_EQ(*unknownHost.status, 1);
  EXPECT_EQ(linesOf(unknownHost.err).size(), 1u) << unknownHost.err;
  // Compares the beginning alone, leaving whatever follows it unchecked.
  EXPECT_EQ(unknownHost.err.rfind("corvane-relay: destination \"no-such-host.invalid:7000\": cannot resolve host", 0), 0u)
      << unknownHost.err;
}

TEST(RelayProcess, ADestinationThatGoesAwayAndComesBackGetsEverythingSentWhileItListened) {
  const int relayPort = ListeningSocket::freePort();
  const int comingAndGoingPort = ListeningSocket::freePort();
  const int absentPort = ListeningSocket::freePort();
  ListeningSocket comingAndGoing;
  comingAndGoing.open(comingAndGoingPort);
  UdpReceiver steady;
  ChildProcess relay;
  std::string why;
  ASSERT_TRUE(startRelay(relay, {"--listen", "127.0.0.1:" + std::to_string(relayPort),
                                 "127.0.0.1:" + std::to_string(comingAndGoingPort),
                                 "127.0.0.1:" + std::to_string(absentPort),
                                 "plain:127.0.0.1:" + std::to_string(steady.port())},
                         why))
      << why;
  TrackSender sender(relayPort);
  int32_t sequence = 0;
  std::vector<int32_t> gotByComingAndGoing;
  // The sleep after each send paces the stream and also gives the relay 5 ms to pass on the last
  // message before the caller closes or reopens the port. Arrivals are read along the way while
  // listening, so they do not pile up in the socket.
  auto sendFor = [&](std::chrono::milliseconds span, bool listening) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
      sender.send(++sequence);
      std::this_thread::sleep_for(5ms);
      if (listening) {
        for (const auto& d : comingAndGoing.takeWaiting()) gotByComingAndGoing.push_back(sequenceOf(d));
      }
    }
  };
  // Reads on until the newest sequence number has arrived. It must run before the socket closes,
  // or messages still on their way would be missing from the expected list. The ASSERT leaves just
  // this lambda, not the test.
  auto catchUp = [&]() {
    while (gotByComingAndGoing.empty() || gotByComingAndGoing.back() != sequence) {
      const auto d = comingAndGoing.receive(2s);
      ASSERT_TRUE(d) << "the last message sent never came";
      gotByComingAndGoing.push_back(sequenceOf(*d));
    }
  };

  sendFor(700ms, true);
  catchUp();
  const int32_t lastBeforeGoing = sequence;
  comingAndGoing.close();
  sendFor(700ms, false);
  comingAndGoing.open(comingAndGoingPort);
  // Numbers used up while the port was closed are skipped: with 130 sent before closing and 260 by
  // the reopening, the expected list is 1 to 130, then 261 onwards.
  const int32_t firstAfterComingBack = sequence + 1;
  sendFor(700ms, true);
  catchUp();

  std::vector<int32_t> expected;
  for (int32_t s = 1; s <= lastBeforeGoing; ++s) expected.push_back(s);
  for (int32_t s = firstAfterComingBack; s <= sequence; ++s) expected.push_back(s);
  // Comparing whole vectors catches loss, duplicates, reordering and anything delivered from the
  // closed spell.
  EXPECT_EQ(gotByComingAndGoing, expected);

  // The destination that listened throughout, in plain messages, got every one in order.
  std::vector<int32_t> gotBySteady;
  for (const auto& d : steady.receiveUntilQuiet(300ms)) {
    ASSERT_EQ(d.size(), 52u) << "not the plain message";
    uint32_t be = 0;
    // The plain form lacks the 20 bytes of bundle header and element size, so 72 becomes 52 and
    // the sequence moves from byte 68 to 48.
    std::memcpy(&be, d.data() + 48, 4);
    gotBySteady.push_back(static_cast<int32_t>(ntohl(be)));
  }
  ASSERT_EQ(gotBySteady.size(), static_cast<std::size_t>(sequence));
  for (int32_t s = 1; s <= sequence; ++s) EXPECT_EQ(gotBySteady[static_cast<std::size_t>(s - 1)], s);
  EXPECT_TRUE(relay.running());
  EXPECT_EQ(relay.standardError(), "");
}

TEST(RelayProcess, WithFromOnlyTheTrackersMachineIsHeard) {
  const int relayPort = ListeningSocket::freePort();
  UdpReceiver receiver;
  ChildProcess relay;
  std::string why;
  ASSERT_TRUE(startRelay(relay, {"--listen", std::to_string(relayPort), "--from", "127.0.0.2",
                                 "127.0.0.1:" + std::to_string(receiver.port())},
                         why))
      << why;
  TrackSender stranger(relayPort, "127.0.0.1");
  TrackSender tracker(relayPort, "127.0.0.2");
  // The stranger sends both before and after the tracker, so neither the first nor the latest
  // sender can be what decides who is heard.
  stranger.send(1);
  tracker.send(2);
  stranger.send(3);
  const auto got = receiver.receiveUntilQuiet(300ms);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(sequenceOf(got[0]), 2);
}

}  // namespace
}  // namespace corvane::test
