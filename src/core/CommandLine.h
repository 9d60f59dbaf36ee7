#pragma once
// The tracker's command line: corvane-tracker [host [port [fps]]].
#include <string>

namespace corvane {

struct TrackerOptions {
  std::string host;  // passed on unchanged; the OSC sender resolves it
  int port;
  int fps;
};

struct CommandLineResult {
  bool ok;
  TrackerOptions options;
  std::string error;  // one line naming the bad value when !ok
};

// Defaults: "localhost", 7770, 15. Port and rate are read as atoi reads them, except that a number
// beyond int's range is held at INT_MIN or INT_MAX; arguments after the third are ignored. A port
// outside 1 to 65535 (a non-numeric one included) is refused.
CommandLineResult parseCommandLine(int argc, const char* const* argv);

}  // namespace corvane
