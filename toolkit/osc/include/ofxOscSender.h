#pragma once
// Sends each message alone in an immediate OSC bundle, one UDP datagram per message, from an IPv4
// socket connected to one target. Nothing is ever received; send results are not examined.
#include <memory>
#include <string>
#include <vector>

#include "ofxOscMessage.h"

namespace corvane::osc {
class UdpDatagramSocket;
}

class ofxOscSender {
 public:
  // Big enough for any message the tracker sends (the largest is 72 bytes); not grown.
  static constexpr std::size_t kPacketBufferBytes = 16384;

  ofxOscSender();
  ofxOscSender(const ofxOscSender&) = delete;
  ofxOscSender& operator=(const ofxOscSender&) = delete;
  ofxOscSender(ofxOscSender&&) noexcept;
  ofxOscSender& operator=(ofxOscSender&&) noexcept;
  // Closes the socket.
  ~ofxOscSender();

  // Drops any socket held so far, looks host up once (a host name or a dotted IPv4 address; the first
  // IPv4 address of the answer), then creates a UDP socket connected to it and port. The port is not
  // range-checked: only its low 16 bits reach the wire. Throws std::runtime_error whose what() is
  // the one line to print, ending in a newline:
  //   cannot resolve OSC target host "NAME": <reason>
  //   cannot send OSC to host "NAME": the broadcast address 255.255.255.255 is not supported
  //   unable to create udp socket
  //   unable to connect udp socket
  // After a throw the sender holds no socket.
  void setup(std::string host, int port);

  // Encodes the message into the packet buffer and sends it as one datagram before returning. A send
  // that fails (nobody listening, network down) loses that datagram without a word; the refusal of an
  // earlier datagram, which the system reports on the next send, does not lose this one. Throws
  // std::logic_error when setup has not succeeded.
  void sendMessage(ofxOscMessage& message);

 private:
  std::unique_ptr<corvane::osc::UdpDatagramSocket> socket_;
  // Owned here and reused by every send; its contents are meaningful only during sendMessage.
  std::vector<char> packetBuffer_;
};
