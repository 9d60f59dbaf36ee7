/*
 * Builds the command lines and environments for a test's relay and tracker and starts them in the
 * caller's ChildProcess. The relay's start is confirmed by its output, while the tracker's is left
 * for the test to observe.
 */
#include "RelayRun.h"

#include "TrackerProcess.h"

namespace corvane::test {

using namespace std::chrono_literals;

std::string relayExecutable() { return CORVANE_RELAY_EXE; }
std::string frameLogLibrary() { return CORVANE_FRAME_LOG_LIBRARY; }

bool startRelay(ChildProcess& relay, const std::vector<std::string>& args, std::string& why) {
  std::vector<std::string> argv = {CORVANE_RELAY_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  relay.start(argv);
  if (relay.waitForOutput("Relay running.", 10s)) return true;
  why = relay.standardOutput() + relay.standardError();
  return false;
}

void startTracker(ChildProcess& tracker, const std::string& sourceName, int port,
                  const std::map<std::string, std::string>& extraEnv) {
  std::map<std::string, std::string> env = extraEnv;
  // Set after copying extraEnv, so sourceName wins over an entry of the same key.
  env["CORVANE_SENSOR_SOURCE"] = sourceName;
  tracker.start(trackerArgv({"127.0.0.1", std::to_string(port), "0"}), trackerEnvironment(env));
}

}  // namespace corvane::test
