#pragma once
// Decodes a datagram that should hold one OSC message alone in an immediate bundle, with oscpack's own
// parser (independent of our encoder), and says exactly what is wrong when it does not.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace corvane::test {

using OscArg = std::variant<int32_t, float>;

struct OscMessageSeen {
  std::string address;
  std::vector<OscArg> args;
  std::string typeTags;  // e.g. "iffiiiii"

  int32_t intArg(std::size_t i) const { return std::get<int32_t>(args.at(i)); }
  float floatArg(std::size_t i) const { return std::get<float>(args.at(i)); }
};

// Throws std::runtime_error naming the fault when the datagram is not exactly one message in a
// bundle with time tag 1.
OscMessageSeen decodeOscDatagram(const std::vector<uint8_t>& datagram);

// "/birth 3", "/track 2 -250.5 1200 ..." for readable failure messages.
std::string describe(const OscMessageSeen& message);

}  // namespace corvane::test
