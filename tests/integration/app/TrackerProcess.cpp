/*
 * Builds the environment and argument list for launching the tracker and cuts captured output into
 * lines; each function returns a fresh value and starts no process itself.
 */
#include "TrackerProcess.h"

#include <sstream>

namespace corvane::test {

std::map<std::string, std::string> trackerEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = {{"OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT}};
  // Runs after the default is set, so a test's own OPEN_NI_INSTALL_PATH replaces the build's.
  for (const auto& [key, value] : extra) env[key] = value;
  return env;
}

std::vector<std::string> trackerArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {CORVANE_TRACKER_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace corvane::test
