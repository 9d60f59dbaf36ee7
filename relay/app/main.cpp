// corvane-relay: takes the OSC streams of one or more trackers and sends one stream on to one or more
// receivers (see RelaySettings.h for the command line, RelayCore.h for what it does to the stream,
// ViewServer.h for the live floor view).
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "RelayLoop.h"
#include "RelaySettings.h"
#include "ViewServer.h"

namespace {

std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested.store(true); }

}  // namespace

int main(int argc, char** argv) {
  using namespace corvane::relay;
  const ParsedSettings parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.settings.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (!parsed.errors.empty()) {
    for (const auto& e : parsed.errors) std::fprintf(stderr, "corvane-relay: %s\n", e.c_str());
    std::fputs(usageText(), stderr);
    return 2;
  }
  const RelaySettings& settings = parsed.settings;
  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);
  try {
    RelayLoop loop(settings);
    std::unique_ptr<SharedFloorView> view;
    std::unique_ptr<ViewServer> viewServer;
    if (settings.viewPort) {
      std::vector<ViewSensor> sensors;
      for (const auto& i : settings.inputs) sensors.push_back({i.name, i.placement.value_or(SensorPlacement{})});
      view = std::make_unique<SharedFloorView>(sensors);
      viewServer = std::make_unique<ViewServer>(*view, findViewDirectory(argv[0]), settings.viewAddress, *settings.viewPort);
      loop.setObserver(view.get());
    }
    for (const auto& i : settings.inputs) std::printf("Listening for %s on %s:%d.\n", i.name.c_str(), i.listenAddress.c_str(), i.port);
    for (const auto& d : settings.destinations) {
      std::printf("Sending to %s:%d (%s).\n", d.host.c_str(), d.port, d.plain ? "plain messages" : "bundled as the tracker sends");
    }
    if (settings.viewPort) std::printf("Floor view on http://%s:%d/.\n", settings.viewAddress.c_str(), *settings.viewPort);
    std::printf("Relay running.\n");
    std::fflush(stdout);
    loop.run(stopRequested);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "corvane-relay: %s\n", e.what());
    return 1;
  }
  return 0;
}
