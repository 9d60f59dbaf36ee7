#include "ofxOscSender.h"

#include <oscpack/ip/IpEndpointName.h>
#include <oscpack/ip/UdpSocket.h>

#include <stdexcept>
#include <utility>

#include "HostResolution.h"
#include "OscEncoding.h"

ofxOscSender::ofxOscSender() : packetBuffer_(kPacketBufferBytes) {}

ofxOscSender::ofxOscSender(ofxOscSender&&) noexcept = default;
ofxOscSender& ofxOscSender::operator=(ofxOscSender&&) noexcept = default;
ofxOscSender::~ofxOscSender() = default;

void ofxOscSender::setup(std::string host, int port) {
  socket_.reset();
  // Resolved here, once: handed a name, oscpack would look it up itself and fall back to 0.0.0.0,
  // which Linux delivers to the local machine.
  const IpEndpointName target(corvane::osc::resolveIpv4Host(host), port);
  // oscpack throws std::runtime_error with its own line when the socket cannot be created or
  // connected, and closes what it created.
  socket_ = std::make_unique<UdpTransmitSocket>(target);
}

void ofxOscSender::sendMessage(ofxOscMessage& message) {
  if (!socket_) throw std::logic_error("ofxOscSender::sendMessage called without a successful setup");
  const std::size_t size = corvane::osc::encodeBundledMessage(message, packetBuffer_.data(), packetBuffer_.size());
  socket_->Send(packetBuffer_.data(), size);
}
