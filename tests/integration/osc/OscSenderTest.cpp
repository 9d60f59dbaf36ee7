// The sender over real UDP sockets on loopback: what arrives in a socket of the test's own, parsed back
// with oscpack's parser, and what happens when nobody listens or the host is unknown.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OscDecode.h"
#include "OscEncoding.h"
#include "UdpReceiver.h"
#include "ofxOsc.h"

namespace {

using namespace std::chrono_literals;
using corvane::test::decodeOscDatagram;
using corvane::test::OscArg;
using corvane::test::UdpReceiver;

// Long enough for a loopback datagram on a busy machine; only waited out when a test expects silence.
constexpr auto kArrivalTimeout = 2000ms;
// Each passing silence check waits this out in full, so it is much shorter than the arrival limit.
constexpr auto kSilenceWait = 200ms;

ofxOscMessage slotMessage(const char* address, int32_t slot) {
  ofxOscMessage message;
  message.setAddress(address);
  message.addIntArg(slot);
  return message;
}

// Both floats are exact in binary, so they can be compared for equality after the round trip. The
// negative span shows that signed integers survive it.
ofxOscMessage trackMessage() {
  ofxOscMessage message;
  message.setAddress("/track");
  message.addIntArg(3);
  message.addFloatArg(-250.5f);
  message.addFloatArg(1200.25f);
  for (int32_t span : {1000, 2000, -3, 4}) message.addIntArg(span);
  message.addIntArg(123456);
  return message;
}

// Cuts the buffer to the length the encoder reports, so comparing with a datagram checks its size
// as well as its bytes.
std::vector<uint8_t> encoded(const ofxOscMessage& message) {
  std::vector<char> buffer(ofxOscSender::kPacketBufferBytes);
  const std::size_t size = corvane::osc::encodeBundledMessage(message, buffer.data(), buffer.size());
  return std::vector<uint8_t>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

// A port on loopback where, just now, nobody listened.
int closedPort() {
  // The probe holds the port only until the function returns; its destruction leaves the number
  // with no listener.
  const UdpReceiver probe;
  return probe.port();
}

class SenderRoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(SenderRoundTrip, EachMessageArrivesAloneInAnImmediateBundleInSendingOrder) {
  UdpReceiver receiver;
  ofxOscSender sender;
  sender.setup(GetParam(), receiver.port());

  std::vector<ofxOscMessage> sent{slotMessage("/birth", 3), slotMessage("/randinit", 3), slotMessage("/start", 3),
                                  trackMessage()};
  // All four are sent before the first is read, so the order seen below is the order in which they
  // queued at the receiver.
  for (ofxOscMessage& message : sent) sender.sendMessage(message);

  for (const ofxOscMessage& message : sent) {
    const auto datagram = receiver.receive(kArrivalTimeout);
    ASSERT_TRUE(datagram) << "no datagram for " << message.getAddress();
    // The bytes are compared with the project's encoder, and the decoded fields with the message.
    // The second check would also catch an encoder that is consistently wrong.
    EXPECT_EQ(*datagram, encoded(message)) << message.getAddress();
    const auto seen = decodeOscDatagram(*datagram);
    EXPECT_EQ(seen.address, message.getAddress());
    EXPECT_EQ(seen.args, std::vector<OscArg>(message.getArgs().begin(), message.getArgs().end()));
  }
  // Catches a message sent twice or split over several datagrams, which the loop above would not
  // notice after the last message.
  EXPECT_FALSE(receiver.receive(kSilenceWait)) << "more datagrams than messages";
}

INSTANTIATE_TEST_SUITE_P(Hosts, SenderRoundTrip, ::testing::Values("127.0.0.1", "localhost"),
                         [](const auto& info) { return std::string(info.param[0] == 'l' ? "Name" : "Dotted"); });

TEST(Sender, TrackDatagramIs72BytesWithItsArgumentTypes) {
  UdpReceiver receiver;
  ofxOscSender sender;
  sender.setup("127.0.0.1", receiver.port());
  ofxOscMessage track = trackMessage();
  sender.sendMessage(track);
  const auto datagram = receiver.receive(kArrivalTimeout);
  ASSERT_TRUE(datagram);
  // The bundle header and time tag take 8 bytes each and the element size 4. The padded address
  // takes 8, the comma and eight type tags 12 with padding, and the eight arguments 32: 8 + 8 + 4
  // + 8 + 12 + 32 = 72.
  EXPECT_EQ(datagram->size(), 72u);
  const auto seen = decodeOscDatagram(*datagram);
  EXPECT_EQ(seen.typeTags, "iffiiiii");
  EXPECT_EQ(seen.floatArg(1), -250.5f);
}

TEST(Sender, UsesOnlyTheLow16BitsOfThePort) {
  UdpReceiver receiver;
  ofxOscSender sender;
  // Adding 65536 leaves the low 16 bits alone: port 40000 becomes 105536, or 0x19C40, whose low
  // half 0x9C40 is 40000 again.
  sender.setup("127.0.0.1", receiver.port() + 65536);
  ofxOscMessage birth = slotMessage("/birth", 5);
  sender.sendMessage(birth);
  const auto datagram = receiver.receive(kArrivalTimeout);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(decodeOscDatagram(*datagram).intArg(0), 5);
}

TEST(Sender, SetupAgainMovesToTheNewTarget) {
  UdpReceiver first;
  UdpReceiver second;
  ofxOscSender sender;
  sender.setup("127.0.0.1", first.port());
  sender.setup("127.0.0.1", second.port());
  ofxOscMessage death = slotMessage("/death", 7);
  sender.sendMessage(death);
  const auto datagram = second.receive(kArrivalTimeout);
  ASSERT_TRUE(datagram);
  EXPECT_EQ(decodeOscDatagram(*datagram).address, "/death");
  EXPECT_FALSE(first.receive(kSilenceWait));
}

// Shows that this machine reports ICMP port unreachable to a connected UDP socket, so the sender's
// own sends below really meet refused sends.
bool connectedSocketSeesRefusal(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  target.sin_port = htons(static_cast<uint16_t>(port));
  bool refused = false;
  // Connecting ties the socket to one peer, which is what lets the kernel report that peer's
  // refusal on a later call.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
    // The first send normally succeeds and only provokes the refusal, which a later send then
    // returns. Twenty tries with 5 ms pauses give it about 100 ms to arrive.
    for (int i = 0; i < 20 && !refused; ++i) {
      refused = ::send(fd, "x", 1, 0) < 0 && errno == ECONNREFUSED;
      std::this_thread::sleep_for(5ms);
    }
  }
  ::close(fd);
  return refused;
}

TEST(Sender, NobodyListeningRaisesNothingAndPrintsNothing) {
  const int port = closedPort();
  // Without this premise the test could pass on a machine that never reports refusals, and would
  // prove nothing about how the sender handles them.
  ASSERT_TRUE(connectedSocketSeesRefusal(port));
  ofxOscSender sender;
  sender.setup("127.0.0.1", port);

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // Repeated sends: after the first, the kernel has an ICMP port unreachable pending on the socket.
  for (int i = 0; i < 20; ++i) {
    ofxOscMessage message = i % 2 == 0 ? slotMessage("/birth", 1) : trackMessage();
    EXPECT_NO_THROW(sender.sendMessage(message)) << "send " << i;
    std::this_thread::sleep_for(5ms);
  }
  // Both streams are restored before the comparisons, so that a failure there is printed and not
  // captured.
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

// A receiver that starts listening on the port after the sender met refusals there gets the very
// next message: the refusal the system still holds for an earlier datagram must not drop it.
TEST(Sender, AReceiverThatComesBackGetsTheNextMessage) {
  const int port = closedPort();
  ofxOscSender sender;
  sender.setup("127.0.0.1", port);
  ofxOscMessage early = slotMessage("/birth", 1);
  sender.sendMessage(early);
  std::this_thread::sleep_for(50ms);  // the port unreachable for it is back by now

  // A plain socket, because this receiver must bind the very port that refused the earlier
  // message.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  // Two seconds. If the message is lost, recv then returns -1 and the assertion below fails
  // instead of the test hanging.
  const timeval wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

  ofxOscMessage next = slotMessage("/death", 7);
  sender.sendMessage(next);
  // The expected datagram has 36 bytes: 20 of bundle framing, 8 of address, 4 of type tags and 4
  // of argument. The spare room makes a longer one show up as a difference instead of being cut to
  // fit.
  std::vector<uint8_t> datagram(64);
  const ssize_t n = ::recv(fd, datagram.data(), datagram.size(), 0);
  ::close(fd);
  ASSERT_GT(n, 0) << "the first message after the receiver came back was lost";
  datagram.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(datagram, encoded(next));
}

class UnresolvableHost : public ::testing::TestWithParam<const char*> {};

TEST_P(UnresolvableHost, IsRefusedWithOneLineNamingIt) {
  const std::string host = GetParam();
  ofxOscSender sender;
  try {
    sender.setup(host, 7770);
    FAIL() << "setup accepted " << host;
  } catch (const std::runtime_error& e) {
    const std::string line = e.what();
    const std::string prefix = "cannot resolve OSC target host \"" + host + "\": ";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
    // The extra 1 stands for the closing newline, so at least one character of reason must lie
    // between the prefix and it.
    EXPECT_GT(line.size(), prefix.size() + 1) << "no reason given: " << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "not one line ending in a newline: " << line;
  }
}

// Cases are named by index because the hosts themselves do not make valid test names.
INSTANTIATE_TEST_SUITE_P(Hosts, UnresolvableHost, ::testing::Values("no-such-host.invalid", "999.1.2.3", ""),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Sender, FailedSetupDropsTheEarlierTarget) {
  UdpReceiver receiver;
  ofxOscSender sender;
  sender.setup("127.0.0.1", receiver.port());
  // Uses the same port as the first setup, so a sender that silently kept its old target would be
  // caught by the silence check at the end.
  EXPECT_THROW(sender.setup("no-such-host.invalid", receiver.port()), std::runtime_error);
  ofxOscMessage birth = slotMessage("/birth", 1);
  EXPECT_THROW(sender.sendMessage(birth), std::logic_error);
  EXPECT_FALSE(receiver.receive(kSilenceWait));
}

TEST(Sender, SendingBeforeSetupIsRefused) {
  ofxOscSender sender;
  ofxOscMessage birth = slotMessage("/birth", 1);
  // A missing target is a logic_error, the same as after a failed setup, whereas a host that
  // cannot be resolved is a runtime_error.
  EXPECT_THROW(sender.sendMessage(birth), std::logic_error);
}

}  // namespace
