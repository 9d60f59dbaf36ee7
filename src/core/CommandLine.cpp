#include "CommandLine.h"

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

}  // namespace

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
  CommandLineResult result{true, TrackerOptions{kDefaultHost, kDefaultPort, kDefaultFps}, {}};
  if (argc >= 2) result.options.host = argv[1];
  if (argc >= 3) {
    result.options.port = std::atoi(argv[2]);
    if (result.options.port < kLowestPort || result.options.port > kHighestPort) {
      result.ok = false;
      result.error = std::string("corvane-tracker: invalid port \"") + argv[2] +
                     "\": must be a number from " + std::to_string(kLowestPort) + " to " +
                     std::to_string(kHighestPort);
    }
  }
  if (argc >= 4) result.options.fps = std::atoi(argv[3]);
  return result;
}

}  // namespace corvane
