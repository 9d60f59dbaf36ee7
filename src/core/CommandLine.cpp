/*
 * Turns the arguments into options, an error line or a text to print, without printing or exiting
 * itself. A first pass looks for the help and version flags; only when there are none are host,
 * port and rate read by position over the defaults. The caller acts on ok and output before using
 * the options.
 */
#include "CommandLine.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corvane {

namespace {

// These three feed both the parser and the usage text, so a changed default shows up in the help
// as well.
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
  // Base 10 is explicit, so "010" is 10 and not octal. Text without leading digits gives 0, and
  // anything after the digits is ignored: "15fps" is 15.
  const long value = std::strtol(text, nullptr, 10);  // LONG_MIN or LONG_MAX when out of range
  // The clamp must come before the cast. With a 64-bit long, 4294967297 becomes 2147483647, which
  // the port check then refuses instead of taking it as port 1.
  return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// The defaults are filled in from the constants, but the port range is written out as text and has
// to be edited along with kLowestPort and kHighestPort.
std::string trackerUsage() {
  return "Usage: corvane-tracker [host [port [fps]]]\n"
         "       corvane-tracker --help | -h | --version\n"
         "Follows the people in front of a depth sensor (OpenNI 1.x) and sends them as OSC over UDP to\n"
         "host:port: /birth, /randinit, /start when a person appears, /track every frame, /death when\n"
         "they have gone. A preview window shows the depth image and every person.\n"
         "  host  where the OSC goes (default: " + std::string(kDefaultHost) + ")\n"
         "  port  its UDP port, 1 to 65535 (default: " + std::to_string(kDefaultPort) + ")\n"
         "  fps   frames per second (default: " + std::to_string(kDefaultFps) +
         "; 0 as fast as the sensor delivers, at most 30)\n"
         "Environment:\n"
         "  OPEN_NI_INSTALL_PATH   where OpenNI finds its module registry (var/lib/ni/modules.xml);\n"
         "                         unset: the machine's own, /var/lib/ni/modules.xml\n"
         "  CORVANE_SENSOR_SOURCE  what the virtual sensor plays: demo (default), a built-in scene's\n"
         "                         name, a scene file (.json), a recording directory, or loop:DIRECTORY\n"
         "  CORVANE_SENSOR_FAULT   make our OpenNI modules fail on purpose, for tests\n"
         "Keys in the window:\n"
         "  d    cycle the preview: none, user labels, depth (depth at start)\n"
         "  F    toggle full screen\n"
         "  f    print the floor plane: (point x,y,z), <normal x,y,z>, in mm\n"
         "  t    show the sensor timestamp (microseconds)\n"
         "  ESC  quit (no /death is sent for the people still present)\n";
}

std::string trackerVersion() { return std::string("corvane-tracker ") + CORVANE_VERSION + "\n"; }

CommandLineResult parseCommandLine(int argc, const char* const* argv) {
  // Starts as a success with every default in place, so an argument that is left out needs no
  // handling further down.
  CommandLineResult result{true, TrackerOptions{kDefaultHost, kDefaultPort, kDefaultFps}, {}, {}};
  // Goes through all arguments before any is interpreted, so "somehost 0 --help" yields the usage
  // and not a port error. If both flags are given, the first one wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      result.output = trackerUsage();
      return result;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      result.output = trackerVersion();
      return result;
    }
  }
  if (argc >= 2) result.options.host = argv[1];
  if (argc >= 3) {
    result.options.port = leadingInteger(argv[2]);
    // A refused port stays in the options and parsing goes on to the rate, so the options mean
    // something only when ok is true. "abc" reads as 0 and is refused here too.
    if (result.options.port < kLowestPort || result.options.port > kHighestPort) {
      result.ok = false;
      result.error = std::string("corvane-tracker: invalid port \"") + argv[2] +
                     "\": must be a number from " + std::to_string(kLowestPort) + " to " +
                     std::to_string(kHighestPort);
    }
  }
  // No range is applied to the rate: "abc" gives 0, which the usage describes as running as fast
  // as the sensor delivers.
  if (argc >= 4) result.options.fps = leadingInteger(argv[3]);
  return result;
}

}  // namespace corvane
