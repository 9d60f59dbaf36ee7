/*
 * Turns received OSC bytes into TrackerMessage values and back into bytes. decodeDatagram checks
 * the size and starts readElement, which calls itself for bundles and hands single messages to
 * readMessage, all appending to one list in datagram order. Each decoded message keeps its raw
 * bytes in element beside the parsed fields, and plainForm prefers those bytes over encoding anew.
 * Nothing is kept between calls.
 */
#include "OscWire.h"

#include <oscpack/osc/OscOutboundPacketStream.h>
#include <oscpack/osc/OscReceivedElements.h>

#include <cstring>

namespace corvane::relay {
namespace {

// The largest message of the vocabulary is 52 bytes; 256 leaves room for any address.
constexpr std::size_t kEncodeBufferBytes = 256;
// A nested bundle deeper than this is refused rather than followed: no tracker nests at all, and the
// depth bounds the recursion on input from the network.
constexpr int kMaxBundleDepth = 8;

MessageKind kindOf(const char* address) {
  for (MessageKind k : {MessageKind::Birth, MessageKind::Randinit, MessageKind::Start, MessageKind::Track,
                        MessageKind::Death}) {
    // The address has to match in full, so one that merely starts like a known one ends up as
    // Other.
    if (std::strcmp(address, addressOf(k)) == 0) return k;
  }
  return MessageKind::Other;
}

// Reads one message element; an empty result means it was fine.
std::string readMessage(const char* contents, std::size_t size, bool checkVocabulary, TrackerMessage& out) {
  // The oscpack constructor checks the layout of the message and throws on a malformed one;
  // decodeDatagram catches that, so the form is checked even when the vocabulary is not.
  const osc::ReceivedMessage message(osc::ReceivedPacket(contents, static_cast<osc::osc_bundle_element_size_t>(size)));
  out.element.assign(contents, size);
  out.kind = checkVocabulary ? kindOf(message.AddressPattern()) : MessageKind::Other;
  if (out.kind == MessageKind::Other) return "";
  const std::string tags = message.TypeTags() == nullptr ? "" : message.TypeTags();
  const std::string wanted = out.kind == MessageKind::Track ? "iffiiiii" : "i";
  // Comparing the whole tag string first fixes both the number and the types of the arguments, so
  // the reads below need no check of their own. A track carries one slot, two floats, four spans
  // and a size: eight tags.
  if (tags != wanted) {
    return std::string(message.AddressPattern()) + " has arguments \"" + tags + "\", not \"" + wanted + "\"";
  }
  auto arg = message.ArgumentsBegin();
  out.slot = (arg++)->AsInt32();
  if (out.slot < kFirstSlot || out.slot > kLastSlot) {
    return std::string(message.AddressPattern()) + " for slot " + std::to_string(out.slot) + ", outside 1 to 16";
  }
  if (out.kind == MessageKind::Track) {
    out.track.floorXMm = (arg++)->AsFloat();
    out.track.floorZMm = (arg++)->AsFloat();
    for (auto& span : out.track.spans) span = (arg++)->AsInt32();
    out.track.size = (arg++)->AsInt32();
  }
  return "";
}

std::string readElement(const char* contents, std::size_t size, int depth, bool checkVocabulary,
                        std::vector<TrackerMessage>& out) {
  const osc::ReceivedPacket packet(contents, static_cast<osc::osc_bundle_element_size_t>(size));
  if (packet.IsMessage()) {
    TrackerMessage m;
    std::string error = readMessage(contents, size, checkVocabulary, m);
    if (error.empty()) out.push_back(std::move(m));
    return error;
  }
  // The outermost bundle has depth 0, so eight levels are followed and a ninth is refused. A
  // message at depth 8 is still read, because messages are handled above this test.
  if (depth >= kMaxBundleDepth) return "bundles nested too deep";
  const osc::ReceivedBundle bundle(packet);
  for (auto e = bundle.ElementsBegin(); e != bundle.ElementsEnd(); ++e) {
    std::string error = readElement(e->Contents(), e->Size(), depth + 1, checkVocabulary, out);
    if (!error.empty()) return error;
  }
  return "";
}

}  // namespace

DecodedDatagram decodeDatagram(const char* data, std::size_t size, bool checkVocabulary) {
  DecodedDatagram result;
  // Zero needs its own test, since 0 % 4 is 0.
  if (size == 0 || size % 4 != 0) {
    result.error = "a datagram of " + std::to_string(size) + " bytes is not OSC (not a multiple of 4)";
    return result;
  }
  try {
    result.error = readElement(data, size, 0, checkVocabulary, result.messages);
  } catch (const osc::Exception& e) {
    result.error = std::string("not OSC: ") + e.what();
  }
  // A fault in a later element, returned or thrown, also drops the messages already read from
  // earlier ones, so a caller sees a whole datagram or nothing.
  if (!result.error.empty()) result.messages.clear();
  return result;
}

std::string plainForm(const TrackerMessage& message) {
  // Fields changed in a message that still holds its element bytes have no effect on what is sent.
  if (!message.element.empty()) return message.element;
  char buffer[kEncodeBufferBytes];
  osc::OutboundPacketStream p(buffer, sizeof buffer);
  p << osc::BeginMessage(addressOf(message.kind)) << message.slot;
  if (message.kind == MessageKind::Track) {
    const TrackFigures& t = message.track;
    p << t.floorXMm << t.floorZMm << t.spans[0] << t.spans[1] << t.spans[2] << t.spans[3] << t.size;
  }
  p << osc::EndMessage;
  return std::string(p.Data(), p.Size());
}

std::string bundleAround(const std::string& element) {
  // The explicit length is needed because the literal contains zero bytes: 8 for the bundle name
  // with its terminator, 8 for the time tag.
  std::string out("#bundle\0\0\0\0\0\0\0\0\1", 16);
  const auto n = static_cast<uint32_t>(element.size());
  // OSC sizes are big-endian: an element of 52 bytes gets 0, 0, 0, 52, and the whole datagram is
  // 16 + 4 + 52 = 72 bytes.
  const char size[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                        static_cast<char>(n)};
  out.append(size, 4);
  out += element;
  return out;
}

std::string bundledForm(const TrackerMessage& message) { return bundleAround(plainForm(message)); }

}  // namespace corvane::relay
