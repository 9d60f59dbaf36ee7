#pragma once
// The tracker's command line: corvane-tracker [host [port [fps]]], or --help / -h / --version.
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
  // The usage or the version, when asked for: print it on standard output and end with status 0
  // before anything opens (no window, no sensor, no socket).
  std::string output;
};

// The usage text that --help prints: arguments, defaults, environment variables and keys.
std::string trackerUsage();
// "corvane-tracker VERSION".
std::string trackerVersion();

// Defaults: "localhost", 7770, 15. Port and rate are read as atoi reads them, except that a number
// beyond int's range is held at INT_MIN or INT_MAX; arguments after the third are ignored. A port
// outside 1 to 65535 (a non-numeric one included) is refused. An argument that is exactly --help or -h,
// or --version, in any position, asks for that text instead; no host name starts with a dash, so no
// target is lost to it.
CommandLineResult parseCommandLine(int argc, const char* const* argv);

}  // namespace corvane
