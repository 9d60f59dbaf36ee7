#include "CommandLine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace corvane {

namespace {

constexpr const char* kDefaultHost = "localhost";
constexpr int kDefaultPort = 7770;
constexpr int kDefaultFps = 15;
// A UDP port on the wire has 16 bits, and 0 is no destination.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

// The leading integer of text as atoi reads it (white space, a sign, digits), held within int: atoi
// itself is undefined beyond int's range, and glibc's wraps, so "4294967311" would be a rate of 15
// and "4294967297" port 1.
int leadingInteger(const char* text) {
  const long value = std::strtol(text, nullptr, 10);  // LONG_MIN or LONG_MAX when out of range
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
  CommandLineResult result{true, TrackerOptions{kDefaultHost, kDefaultPort, kDefaultFps}, {}};
  if (argc >= 2) result.options.host = argv[1];
  if (argc >= 3) {
    result.options.port = leadingInteger(argv[2]);
    if (result.options.port < kLowestPort || result.options.port > kHighestPort) {
      result.ok = false;
      result.error = std::string("corvane-tracker: invalid port \"") + argv[2] +
                     "\": must be a number from " + std::to_string(kLowestPort) + " to " +
                     std::to_string(kHighestPort);
    }
  }
  if (argc >= 4) result.options.fps = leadingInteger(argv[3]);
  return result;
}

}  // namespace corvane
