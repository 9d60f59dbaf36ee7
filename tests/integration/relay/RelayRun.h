#pragma once
// Running corvane-relay and trackers for a test, and reading back what a receiver got.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "OscDecode.h"

namespace corvane::test {

// Starts the relay with these arguments and waits until it says it runs; false (with its output in
// why) when it does not.
bool startRelay(ChildProcess& relay, const std::vector<std::string>& args, std::string& why);

// Starts a tracker on the virtual sensor playing sourceName, sending to 127.0.0.1:port, with extra
// environment.
void startTracker(ChildProcess& tracker, const std::string& sourceName, int port,
                  const std::map<std::string, std::string>& extraEnv = {});

std::string relayExecutable();
std::string frameLogLibrary();

// A datagram as a receiver got it, with the moment it arrived.
struct Arrival {
  std::chrono::steady_clock::time_point at;
  OscMessageSeen message;
};

}  // namespace corvane::test
