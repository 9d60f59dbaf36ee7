// The test helpers themselves: a broken helper would make other tests pass or fail for the wrong reason.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <oscpack/osc/OscOutboundPacketStream.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "OscDecode.h"
#include "UdpReceiver.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

// The exit code of 3, the variable echoed on one stream and the text on the other each prove a
// separate path through the helper.
TEST(ChildProcess, CapturesBothStreamsStatusAndEnvironment) {
  const RunResult r = runToEnd({"/bin/sh", "-c", "echo out $CORVANE_X; echo err >&2; exit 3"},
                               {{"CORVANE_X", "seen"}}, 10s);
  // Stops the test here if there is no status, since the next line dereferences it.
  ASSERT_TRUE(r.status);
  EXPECT_EQ(*r.status, 3);
  EXPECT_EQ(r.out, "out seen\n");
  EXPECT_EQ(r.err, "err\n");
}

// The child sleeps far longer than the 100 ms wait, so that wait has to give up. After the kill a
// second wait collects the status, which is negative for a killed child and so cannot be mistaken
// for an exit code.
TEST(ChildProcess, TimesOutAndKills) {
  ChildProcess child;
  child.start({"/bin/sleep", "30"});
  EXPECT_FALSE(child.wait(100ms));
  child.kill();
  const auto status = child.wait(1s);
  ASSERT_TRUE(status);
  EXPECT_LT(*status, 0);
}

// Takes a plain function pointer, so only lambdas without captures fit. Just the bytes written are
// copied out of the local buffer.
std::vector<uint8_t> encode(void (*build)(osc::OutboundPacketStream&)) {
  char buffer[1024];
  osc::OutboundPacketStream stream(buffer, sizeof buffer);
  build(stream);
  return std::vector<uint8_t>(buffer, buffer + stream.Size());
}

void sendTo(int port, const std::vector<uint8_t>& bytes) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  ::close(fd);
}

TEST(UdpReceiverAndDecoder, RoundTripOfOneBundledMessage) {
  // Created before sending, because its port is the destination; the datagram then waits in the
  // socket until it is received.
  UdpReceiver receiver;
  sendTo(receiver.port(), encode([](osc::OutboundPacketStream& s) {
           s << osc::BeginBundleImmediate << osc::BeginMessage("/track") << int32_t(2) << -250.5f
             << osc::EndMessage << osc::EndBundle;
         }));
  const auto datagram = receiver.receive(2s);
  ASSERT_TRUE(datagram);
  const OscMessageSeen m = decodeOscDatagram(*datagram);
  EXPECT_EQ(m.address, "/track");
  EXPECT_EQ(m.typeTags, "if");
  EXPECT_EQ(m.intArg(0), 2);
  // -250.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(m.floatArg(1), -250.5f);
  EXPECT_EQ(describe(m), "/track 2 -250.5");
}

// Each entry breaks one condition: no bundle, a bundle with a time tag, two messages in one
// bundle, and a datagram of three bytes.
TEST(UdpReceiverAndDecoder, RefusesWhatIsNotOneImmediateMessage) {
  const std::vector<std::vector<uint8_t>> wrong = {
      encode([](osc::OutboundPacketStream& s) { s << osc::BeginMessage("/birth") << int32_t(1) << osc::EndMessage; }),
      encode([](osc::OutboundPacketStream& s) {
        s << osc::BeginBundle(5) << osc::BeginMessage("/birth") << int32_t(1) << osc::EndMessage << osc::EndBundle;
      }),
      encode([](osc::OutboundPacketStream& s) {
        s << osc::BeginBundleImmediate << osc::BeginMessage("/a") << osc::EndMessage << osc::BeginMessage("/b")
          << osc::EndMessage << osc::EndBundle;
      }),
      {0x23, 0x62, 0x75},
  };
  for (const auto& bytes : wrong) EXPECT_THROW(decodeOscDatagram(bytes), std::runtime_error);
}

}  // namespace
}  // namespace corvane::test
