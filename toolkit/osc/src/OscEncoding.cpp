// Bundle layout: "#bundle\0", the 64-bit time tag, the 32-bit size of the one element, then the
// message with its address, type tags and arguments, each padded to 4 bytes, numbers big-endian.
// oscpack lays all of it out, element size included. Cost: a few bytes copied per argument.
#include "OscEncoding.h"

#include <oscpack/osc/OscOutboundPacketStream.h>

namespace corvane::osc {

std::size_t encodeBundledMessage(const ofxOscMessage& message, char* buffer, std::size_t capacity) {
  ::osc::OutboundPacketStream stream(buffer, capacity);
  stream << ::osc::BeginBundleImmediate << ::osc::BeginMessage(message.getAddress().c_str());
  // int32_t goes out tagged i, float tagged f.
  for (const ofxOscArg& arg : message.getArgs()) {
    std::visit([&stream](auto value) { stream << value; }, arg);
  }
  stream << ::osc::EndMessage << ::osc::EndBundle;
  return stream.Size();
}

}  // namespace corvane::osc
