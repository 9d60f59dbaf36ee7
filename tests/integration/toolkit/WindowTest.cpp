// The window, the loop and the exit sequence seen from outside: a small toolkit application runs as a
// child process on the test's X server, keys are typed into its window with xdotool, and its marker
// lines, exit status and window geometry are checked.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XDisplay.h"

namespace {

using corvane::test::ChildProcess;
using namespace std::chrono_literals;

const std::string kProbe = TOOLKIT_PROBE_APP;
const std::string kXdotool = "/usr/bin/xdotool";

// A closing newline adds no empty entry: "a\nb\n" gives two lines. quitWithEscape relies on this
// when it counts back from the end.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the frame loop's own callbacks, without input and size markers.
std::vector<std::string> lifecycleLines(const std::string& output) {
  std::vector<std::string> kept;
  for (const std::string& line : linesOf(output)) {
    if (line == "setup" || line == "update" || line == "draw" || line == "exit" || line == "destroyed") {
      kept.push_back(line);
    }
  }
  return kept;
}

// The process id keeps test processes on one display apart, and the counter does the same for
// tests within one process, so findWindow cannot pick up another probe's window.
std::string uniqueTitle() {
  static int count = 0;
  return "toolkit probe " + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// Counts without overlap, as each search starts behind the previous match. The part must not be
// empty, or the search would never advance.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Waits until the child has written the text the given number of times.
bool waitForOccurrences(ChildProcess& child, const std::string& text, std::size_t times,
                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The text is counted before the child's state is looked at, so output that is already complete
  // counts even if the child has ended.
  while (occurrences(child.standardOutput(), text) < times) {
    if (std::chrono::steady_clock::now() >= deadline || !child.running()) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The -1 stays in a field that xdotool did not report, so a failed call cannot pass for a window
// at 0, 0.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
};

Geometry geometryOf(const std::string& windowId) {
  const auto result = corvane::test::runToEnd({kXdotool, "getwindowgeometry", "--shell", windowId}, {}, 5s);
  Geometry g;
  for (const std::string& line : linesOf(result.out)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // The value is parsed before the key is known, so whatever follows a '=' must be a number;
    // std::stoi throws otherwise. "WIDTH=640" splits at 5 into WIDTH and 640.
    const int value = std::stoi(line.substr(eq + 1));
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!corvane::test::haveDisplay()) GTEST_SKIP() << "needs an X server: DISPLAY is not set or does not answer";
  }

  // Starts the probe in its running mode and waits for its window and its first frames.
  void startProbe() {
    title_ = uniqueTitle();
    probe_.start({kProbe, "run", title_});
    const auto window = corvane::test::findWindow(title_, 10s);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title_ << "; " << probe_.standardError();
    window_ = *window;
    // A drawn frame shows that the loop is running, so keys sent from here on have a loop to
    // receive them.
    ASSERT_TRUE(probe_.waitForOutput("draw\n", 10s)) << probe_.standardOutput();
  }

  // Presses ESC and expects the exit sequence and status 0.
  void quitWithEscape() {
    corvane::test::pressKey(window_, "Escape");
    EXPECT_EQ(probe_.wait(10s), 0);
    const std::vector<std::string> lines = linesOf(probe_.standardOutput());
    // Guards the step back of three from the end below.
    ASSERT_GE(lines.size(), 3u);
    // Only the tail is compared, because the earlier lines depend on the test. It also demands
    // that nothing, not even the key's release, is marked between ESC and the exit callback.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"key 27", "exit", "destroyed"}));
  }

  ChildProcess probe_;
  std::string title_;
  std::string window_;
};

TEST_F(WindowTest, EscapeRunsTheExitCallbackThenTheDestructorAndEndsWithStatusZero) {
  startProbe();
  quitWithEscape();
  EXPECT_EQ(probe_.standardError(), "") << "the toolkit prints nothing on a normal start and exit";
}

TEST_F(WindowTest, ExitFromSetupRunsTheSameSequenceWithTheApplicationsStatus) {
  // 0 and 3 show that the status is passed through and not replaced by a fixed one.
  for (const int code : {0, 3}) {
    SCOPED_TRACE(code);
    const auto result = corvane::test::runToEnd({kProbe, "exit-in-setup", std::to_string(code)}, {}, 10s);
    EXPECT_EQ(result.status, code);
    // The exit comes before the first frame, so no update or draw may appear between setup and
    // exit.
    EXPECT_EQ(lifecycleLines(result.out), (std::vector<std::string>{"setup", "exit", "destroyed"}));
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(WindowTest, LoopRunsSetupOnceThenAlternatesUpdateAndDrawFromTheExecutablesDirectory) {
  startProbe();
  // The probe marks its first four updates and draws.
  ASSERT_TRUE(waitForOccurrences(probe_, "draw\n", 4, 10s)) << probe_.standardOutput();
  // Gives the loop an input event in mid-run; the check for events inside update or draw would
  // otherwise have only ESC and the window's own events to go on.
  corvane::test::pressKey(window_, "a");
  quitWithEscape();

  const std::string out = probe_.standardOutput();
  const std::vector<std::string> lines = linesOf(out);
  ASSERT_FALSE(lines.empty());
  // The probe prints its working directory before any other marker, so it has to be the first
  // line.
  EXPECT_EQ(lines[0], "cwd " + std::filesystem::path(kProbe).parent_path().string());
  EXPECT_EQ(lifecycleLines(out),
            (std::vector<std::string>{"setup", "update", "draw", "update", "draw", "update", "draw", "update",
                                      "draw", "exit", "destroyed"}));
  EXPECT_EQ(out.find("event inside update or draw"), std::string::npos) << out;
}

TEST_F(WindowTest, KeysArriveAsCharacterCodesOrAs256PlusGlutsNumber) {
  struct Case {
    const char* xdotoolName;
    int code;
  };
  const Case cases[] = {
      {"a", 'a'},        {"A", 'A'},          {"d", 'd'},         {"space", ' '},
      {"Return", 13},    {"F1", 256 + 1},     {"F12", 256 + 12},  {"Left", 256 + 100},
      {"Up", 256 + 101}, {"Home", 256 + 106},
  };
  startProbe();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdotoolName);
    corvane::test::pressKey(window_, c.xdotoolName);
    // The newline stops a code from matching the start of a longer one. The codes in the table all
    // differ, so a marker from an earlier key cannot satisfy a later wait.
    const std::string pressed = "key " + std::to_string(c.code) + "\n";
    EXPECT_TRUE(probe_.waitForOutput(pressed, 5s)) << probe_.standardOutput();
  }
  // 257 is F1. This looks without waiting and counts on that release having come before the
  // markers of the later keys.
  EXPECT_NE(probe_.standardOutput().find("released 257\n"), std::string::npos) << "key releases arrive too";
  quitWithEscape();
}

TEST_F(WindowTest, FullScreenTogglesWithTheKeyAndComesBackToTheWindowWhereItWas) {
  const auto screen = corvane::test::runToEnd({kXdotool, "getdisplaygeometry"}, {}, 5s);
  int screenWidth = 0;
  int screenHeight = 0;
  std::istringstream(screen.out) >> screenWidth >> screenHeight;
  // On a 640 x 480 screen the marker of the very first frame would already pass for the
  // full-screen one. A failed xdotool call leaves the width at 0 and stops here too.
  ASSERT_GT(screenWidth, 640);

  startProbe();
  // A position chosen by the test, so that coming back to it cannot be confused with being placed
  // afresh.
  corvane::test::runToEnd({kXdotool, "windowmove", window_, "100", "50"}, {}, 5s);
  const std::string screenSize = std::to_string(screenWidth) + " " + std::to_string(screenHeight);

  corvane::test::pressKey(window_, "F");
  // The probe marks a size only when it changes, so this line means a frame was really drawn at
  // the screen's size and the geometry can be read.
  ASSERT_TRUE(probe_.waitForOutput("drawn at " + screenSize + "\n", 5s)) << probe_.standardOutput();
  const Geometry full = geometryOf(window_);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.width, screenWidth);
  EXPECT_EQ(full.height, screenHeight);

  corvane::test::pressKey(window_, "F");
  // The first frame was drawn at 640 x 480 already: wait for the second time.
  ASSERT_TRUE(waitForOccurrences(probe_, "drawn at 640 480\n", 2, 5s)) << probe_.standardOutput();
  const Geometry back = geometryOf(window_);
  EXPECT_EQ(back.x, 100);
  EXPECT_EQ(back.y, 50);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
  quitWithEscape();
}

// A plain TEST and not the fixture, whose SetUp would skip it on a machine without an X server.
TEST(WindowWithoutDisplayTest, OneLineNamingTheDisplayAndStatusOne) {
  struct Case {
    const char* display;  // empty: DISPLAY removed
    const char* line;
  };
  const Case cases[] = {
      {"", "ofSetupOpenGL: cannot open an X display: DISPLAY is not set\n"},
      {":7919", "ofSetupOpenGL: cannot open the X display \":7919\"\n"},
  };
  // A server listening on that number would let the window open and turn the expected failure into
  // a running probe.
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X7919")) << "display :7919 exists on this machine";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    const auto result = corvane::test::runToEnd({kProbe, "run", uniqueTitle()}, {{"DISPLAY", c.display}}, 10s);
    EXPECT_EQ(result.status, 1);
    // The whole text is compared, so a second error line would fail as well.
    EXPECT_EQ(result.err, c.line);
    // Not even "destroyed" may appear: the process ends while the probe's constructor is still
    // opening the window.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
