// corvane-tracker [host [port [fps]]]: follows the people in front of a depth sensor and sends each
// appearance, floor position and disappearance as OSC over UDP to host:port.
#include <cstdio>
#include <exception>
#include <string>

#include "core/CommandLine.h"
#include "testApp.h"

int main(int argc, char** argv) {
  // Line-buffered even into a pipe, so a supervising program sees each console line as it happens.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const corvane::CommandLineResult commandLine = corvane::parseCommandLine(argc, argv);
  if (!commandLine.ok) {
    std::fprintf(stderr, "%s\n", commandLine.error.c_str());
    return 2;
  }
  if (!commandLine.output.empty()) {
    std::fputs(commandLine.output.c_str(), stdout);
    return 0;
  }
  const corvane::TrackerOptions& options = commandLine.options;

  testApp* app = nullptr;
  try {
    app = new testApp(options.host.c_str(), options.port, options.fps);
  } catch (const std::exception& e) {
    // Start-up does not go on without a sender: say why and end with a failure status.
    const std::string why = e.what();
    std::fprintf(stderr, "%s%s", why.c_str(), (!why.empty() && why.back() == '\n') ? "" : "\n");
    return 1;
  }
  ofRunApp(app);
  return 0;
}
