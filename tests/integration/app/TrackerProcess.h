#pragma once
// Starting the real tracker executable for a test: the build's private OpenNI registry, a scene or a
// recording for the virtual sensor, faults to inject, and the test's own X display.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace corvane::test {

struct TrackerRun {
  std::vector<std::string> args;           // after the program name
  std::map<std::string, std::string> env;  // added to the defaults below (an empty value removes)
};

// The defaults every run gets: OPEN_NI_INSTALL_PATH of the build, OpenNI's own log off.
std::map<std::string, std::string> trackerEnvironment(const std::map<std::string, std::string>& extra);

std::vector<std::string> trackerArgv(const std::vector<std::string>& args);

// Splits output into lines (without their newlines).
std::vector<std::string> linesOf(const std::string& text);

}  // namespace corvane::test
