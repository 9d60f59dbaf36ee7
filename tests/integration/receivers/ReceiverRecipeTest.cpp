// The receiver recipes of docs/receivers.md, run as a user runs them, against a real tracker stream:
// the tracker plays a short scene (two people come and go) and sends to a socket of the test, which
// decodes every datagram with oscpack and passes its bytes on unchanged to the recipe's port. Every
// message the recipe prints must be the next one sent, with the same address and values, and with
// the same type tags where the library tells them.
// All four run at once on one tracker run: Pure Data, liblo, osc.js and node-osc.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "OscDecode.h"
#include "TrackerProcess.h"
#include "UdpReceiver.h"
#include "XDisplay.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Pure Data prints a float with six significant digits, so its figures can only be this close.
constexpr double kPdRelativeTolerance = 1e-5;

// What a recipe prints for each message: "ADDRESS TYPES ARGS..." when its library gives the OSC types,
// "ADDRESS ARGS..." when it does not; Pure Data's print objects write "NAME: ARGS..." (the address
// without its slash) on standard error.
enum class Printout { typed, untyped, pd };

struct Recipe {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
  Printout printout;
  bool onStandardError = false;
};

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path recipePath(const std::string& file) { return fs::path(CORVANE_SOURCE_DIR) / "docs" / "receivers" / file; }

Recipe recipeFor(const std::string& name, int port) {
  const std::string portText = std::to_string(port);
  if (name == "pd") {
    // The patch listens on 7770 as users get it; this copy listens on the test's port.
    std::string patch = readText(recipePath("corvane-receive.pd"));
    const std::string listen = "netreceive -u -b 7770";
    const auto at = patch.find(listen);
    if (at == std::string::npos) return {};
    patch.replace(at, listen.size(), "netreceive -u -b " + portText);
    const fs::path copy = fs::path(CORVANE_BUILD_DIR) / ("receiver-recipe-" + portText + ".pd");
    std::ofstream(copy) << patch;
    return {{PD_EXE, "-nogui", "-noaudio", "-nomidi", "-stderr", "-open", copy.string()}, {}, Printout::pd, true};
  }
  if (name == "liblo") return {{SYSTEM_PYTHON_EXE, recipePath("receive-liblo.py").string(), portText}, {}, Printout::typed};
  const std::map<std::string, std::string> nodeEnv = {{"NODE_PATH", NODE_MODULES_DIR}};
  if (name == "osc-js") return {{NODE_EXE, recipePath("receive-osc-js.js").string(), portText}, nodeEnv, Printout::typed};
  if (name == "node-osc") {
    return {{NODE_EXE, recipePath("receive-node-osc.js").string(), portText}, nodeEnv, Printout::untyped};
  }
  return {};
}

// Whether some local UDP socket is bound to port: the kernel's tables list "address:PORT" in hex.
bool udpPortBound(int port) {
  char hex[8];
  std::snprintf(hex, sizeof hex, ":%04X", port);
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local;
      fields >> slot >> local;
      if (local.size() > 5 && local.compare(local.size() - 5, 5, hex) == 0) return true;
    }
  }
  return false;
}

// A port that nothing listens on now: the kernel's pick for a socket that is then closed.
int freeUdpPort() {
  UdpReceiver probe;
  return probe.port();
}

class Forwarder {
 public:
  explicit Forwarder(int port) : fd_(socket(AF_INET, SOCK_DGRAM, 0)) {
    to_.sin_family = AF_INET;
    to_.sin_port = htons(static_cast<uint16_t>(port));
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Forwarder() { close(fd_); }
  bool send(const std::vector<uint8_t>& bytes) {
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_;
  sockaddr_in to_{};
};

struct Printed {
  std::string address;
  std::string typeTags;  // empty when the recipe does not print them
  std::vector<std::string> values;
  std::string line;
};

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The lines of the recipe's output that print a message; anything else (a library's banner) is not.
std::vector<Printed> parsePrintout(const std::string& output, Printout printout) {
  static const std::regex pdLine("^(birth|randinit|start|track|death): (.*)$");
  std::vector<Printed> printed;
  for (const std::string& line : linesOf(output)) {
    Printed p;
    p.line = line;
    if (printout == Printout::pd) {
      std::smatch m;
      if (!std::regex_match(line, m, pdLine)) continue;
      p.address = "/" + m[1].str();
      p.values = words(m[2].str());
    } else {
      std::vector<std::string> w = words(line);
      if (w.empty() || w[0].empty() || w[0][0] != '/') continue;
      p.address = w[0];
      std::size_t first = 1;
      if (printout == Printout::typed && w.size() > 1) p.typeTags = w[first++];
      p.values.assign(w.begin() + static_cast<std::ptrdiff_t>(first), w.end());
    }
    printed.push_back(std::move(p));
  }
  return printed;
}

// Whether text, as the recipe printed it, is the sent argument.
bool sameValue(const OscArg& sent, const std::string& text, Printout printout) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') return false;
  const double expected = std::holds_alternative<int32_t>(sent) ? std::get<int32_t>(sent) : std::get<float>(sent);
  if (printout == Printout::pd) return std::fabs(value - expected) <= kPdRelativeTolerance * std::max(1.0, std::fabs(expected));
  if (std::holds_alternative<int32_t>(sent)) return text.find_first_of(".eE") == std::string::npos && value == expected;
  // Printed as the double the float widens to, in as many digits as it takes to come back to it.
  return static_cast<float>(value) == std::get<float>(sent);
}

// One recipe running: its process and the port it listens on.
struct RunningRecipe {
  std::string name;
  Recipe recipe;
  int port = 0;
  std::unique_ptr<ChildProcess> process = std::make_unique<ChildProcess>();

  std::vector<Printed> printed() {
    return parsePrintout(recipe.onStandardError ? process->standardError() : process->standardOutput(),
                         recipe.printout);
  }
};

void expectPrintedAsSent(RunningRecipe& r, const std::vector<OscMessageSeen>& sent) {
  SCOPED_TRACE("recipe " + r.name);
  const std::vector<Printed> printed = r.printed();
  ASSERT_EQ(printed.size(), sent.size()) << "printed " << printed.size() << " of " << sent.size()
                                         << " messages; its output:\n"
                                         << r.process->standardOutput() << r.process->standardError();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const OscMessageSeen& s = sent[i];
    const Printed& p = printed[i];
    ASSERT_EQ(p.address, s.address) << "message " << i << ": " << p.line;
    if (r.recipe.printout == Printout::typed) {
      EXPECT_EQ(p.typeTags, s.typeTags) << "message " << i << ": " << p.line;
    }
    ASSERT_EQ(p.values.size(), s.args.size()) << "message " << i << ": " << p.line << " for " << describe(s);
    for (std::size_t a = 0; a < s.args.size(); ++a) {
      EXPECT_TRUE(sameValue(s.args[a], p.values[a], r.recipe.printout))
          << "message " << i << " argument " << a << ": " << p.line << " for " << describe(s);
    }
  }
}

class ReceiverRecipes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay()) GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
  }
};

// All recipes hear the same run of the tracker at once: one window and one scene for all of them.
TEST_F(ReceiverRecipes, EachPrintsEveryMessageOfAShortSceneAsSent) {
  std::vector<RunningRecipe> recipes;
  std::set<int> ports;
  for (const char* name : {"pd", "liblo", "osc-js", "node-osc"}) {
    RunningRecipe r;
    r.name = name;
    do {
      r.port = freeUdpPort();
    } while (!ports.insert(r.port).second);
    r.recipe = recipeFor(name, r.port);
    ASSERT_FALSE(r.recipe.argv.empty()) << "no recipe " << name << " (or the patch no longer listens on 7770)";
    r.process->start(r.recipe.argv, r.recipe.env);
    recipes.push_back(std::move(r));
  }
  const auto listenDeadline = std::chrono::steady_clock::now() + 20s;
  for (RunningRecipe& r : recipes) {
    while (!udpPortBound(r.port)) {
      ASSERT_TRUE(r.process->running()) << r.name << " ended: " << r.process->standardOutput()
                                        << r.process->standardError();
      ASSERT_LT(std::chrono::steady_clock::now(), listenDeadline) << r.name << " never listened on " << r.port;
      std::this_thread::sleep_for(20ms);
    }
  }

  UdpReceiver fromTracker;
  std::vector<std::unique_ptr<Forwarder>> toRecipes;
  for (const RunningRecipe& r : recipes) toRecipes.push_back(std::make_unique<Forwarder>(r.port));
  ChildProcess tracker;
  tracker.start(trackerArgv({"127.0.0.1", std::to_string(fromTracker.port()), "30"}),
                trackerEnvironment({{"CORVANE_SENSOR_SOURCE", RECEIVER_SCENE_FILE}}));
  std::vector<OscMessageSeen> sent;
  bool forwarded = true;
  auto pass = [&](const std::vector<uint8_t>& datagram) {
    sent.push_back(decodeOscDatagram(datagram));
    for (auto& to : toRecipes) forwarded = to->send(datagram) && forwarded;
  };
  // The scene does not loop: when it ends the sensor goes quiet and the tracker warns.
  const auto deadline = std::chrono::steady_clock::now() + 40s;
  while (tracker.standardOutput().find("WARNING: update - ") == std::string::npos) {
    ASSERT_TRUE(tracker.running()) << "the tracker ended: " << tracker.standardOutput() << tracker.standardError();
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the scene never ended: " << tracker.standardError();
    if (auto d = fromTracker.receive(100ms)) pass(*d);
  }
  for (const auto& d : fromTracker.receiveUntilQuiet(300ms)) pass(d);
  tracker.kill();
  ASSERT_TRUE(forwarded) << "a datagram could not be passed on";

  // Every address of the stream is in it, so the comparison covers them all.
  std::set<std::string> addresses;
  for (const auto& m : sent) addresses.insert(m.address);
  ASSERT_EQ(addresses, (std::set<std::string>{"/birth", "/death", "/randinit", "/start", "/track"}));

  // The recipes print as they receive; give them a moment for the last ones, then stop them.
  const auto printedDeadline = std::chrono::steady_clock::now() + 10s;
  for (RunningRecipe& r : recipes) {
    while (r.printed().size() < sent.size() && std::chrono::steady_clock::now() < printedDeadline) {
      std::this_thread::sleep_for(50ms);
    }
  }
  std::this_thread::sleep_for(200ms);  // anything beyond what was sent would show now
  for (RunningRecipe& r : recipes) {
    r.process->kill();
    expectPrintedAsSent(r, sent);
  }
}

}  // namespace
}  // namespace corvane::test
