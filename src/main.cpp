// corvane-tracker [host [port [fps]]]: follows the people in front of a depth sensor and sends each
// appearance, floor position and disappearance as OSC over UDP to host:port.
#include <cstdio>
#include <exception>
#include <string>

#include "ConsoleText.h"
#include "StandardDescriptors.h"
#include "core/CommandLine.h"
#include "testApp.h"

int main(int argc, char** argv) {
  // Before anything opens a file or a socket, so that neither can become standard output or error.
  if (!corvane::console::openClosedStandardDescriptors()) return 1;
  // Line-buffered even into a pipe, so a supervising program sees each console line as it happens.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  const corvane::CommandLineResult commandLine = corvane::parseCommandLine(argc, argv);
  if (!commandLine.ok) {
    std::fprintf(stderr, "%s\n", corvane::console::oneLine(commandLine.error).c_str());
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
    // Start-up does not go on without a sender: say why, on one line, and end with a failure status.
    std::fprintf(stderr, "%s\n", corvane::console::oneLine(e.what()).c_str());
    return 1;
  }
  ofRunApp(app);
  return 0;
}
