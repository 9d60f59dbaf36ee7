/*
 * Opens a datagram layer by layer as packet, bundle, element and message, and checks each layer
 * before it goes on to the next. Address, type tags and arguments are copied into an
 * OscMessageSeen that doesn't refer to the datagram. Each accepted argument adds one tag and one
 * value, so the same index fits both.
 */
#include "OscDecode.h"

#include <oscpack/osc/OscReceivedElements.h>

#include <sstream>
#include <stdexcept>

namespace corvane::test {

OscMessageSeen decodeOscDatagram(const std::vector<uint8_t>& datagram) {
  try {
    osc::ReceivedPacket packet(reinterpret_cast<const char*>(datagram.data()),
                               static_cast<osc::osc_bundle_element_size_t>(datagram.size()));
    if (!packet.IsBundle()) throw std::runtime_error("datagram is not an OSC bundle");
    osc::ReceivedBundle bundle(packet);
    if (bundle.TimeTag() != 1) {
      throw std::runtime_error("bundle time tag is " + std::to_string(bundle.TimeTag()) + ", not 1");
    }
    // Must come before ElementsBegin() is dereferenced, which needs at least one element.
    if (bundle.ElementCount() != 1) {
      throw std::runtime_error("bundle holds " + std::to_string(bundle.ElementCount()) + " elements, not 1");
    }
    const osc::ReceivedBundleElement element = *bundle.ElementsBegin();
    if (element.IsBundle()) throw std::runtime_error("bundle element is a nested bundle");
    osc::ReceivedMessage message(element);
    OscMessageSeen seen;
    seen.address = message.AddressPattern();
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) {
      seen.typeTags.push_back(arg->TypeTag());
      if (arg->IsInt32()) {
        seen.args.emplace_back(static_cast<int32_t>(arg->AsInt32()));
      } else if (arg->IsFloat()) {
        seen.args.emplace_back(arg->AsFloat());
      } else {
        throw std::runtime_error(std::string("unexpected OSC argument type '") + arg->TypeTag() + "'");
      }
    }
    return seen;
  } catch (const osc::Exception& e) {
    // Only oscpack's own exceptions are reworded here. The runtime_errors thrown above pass
    // through with their text unchanged.
    throw std::runtime_error(std::string("malformed OSC datagram: ") + e.what());
  }
}

std::string describe(const OscMessageSeen& message) {
  std::ostringstream out;
  out << message.address;
  for (const auto& arg : message.args) {
    out << ' ';
    std::visit([&out](auto v) { out << v; }, arg);
  }
  return out.str();
}

}  // namespace corvane::test
