#include "ofxOscSender.h"

#include <oscpack/ip/IpEndpointName.h>

#include <cstdint>
#include <stdexcept>

#include "HostResolution.h"
#include "OscEncoding.h"
#include "UdpDatagramSocket.h"

ofxOscSender::ofxOscSender() : packetBuffer_(kPacketBufferBytes) {}

ofxOscSender::ofxOscSender(ofxOscSender&&) noexcept = default;
ofxOscSender& ofxOscSender::operator=(ofxOscSender&&) noexcept = default;
ofxOscSender::~ofxOscSender() = default;

void ofxOscSender::setup(std::string host, int port) {
  socket_.reset();
  // Resolved here, once: handed a name, oscpack would look it up itself and fall back to 0.0.0.0,
  // which Linux delivers to the local machine.
  const uint32_t address = corvane::osc::resolveIpv4Host(host);
  // oscpack reads 255.255.255.255 as "any address" and would connect to 0.0.0.0 instead.
  if (address == IpEndpointName::ANY_ADDRESS) {
    throw std::runtime_error("cannot send OSC to host \"" + host +
                             "\": the broadcast address 255.255.255.255 is not supported\n");
  }
  // Throws its own line when the socket cannot be created or connected, and closes what it created.
  socket_ = std::make_unique<corvane::osc::UdpDatagramSocket>(address, port);
}

void ofxOscSender::sendMessage(ofxOscMessage& message) {
  if (!socket_) throw std::logic_error("ofxOscSender::sendMessage called without a successful setup");
  const std::size_t size = corvane::osc::encodeBundledMessage(message, packetBuffer_.data(), packetBuffer_.size());
  socket_->send(packetBuffer_.data(), size);
}
