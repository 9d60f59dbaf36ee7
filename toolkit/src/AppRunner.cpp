// The frame loop. After setup and one update, it alternates a redraw (pending full-screen change,
// clear, 2D transform, draw, swap) with a frame step (pacing sleep, update), and hands GLUT's queued
// input and resize events to the application only between the two, never inside update or draw.
//
// Exit: the callback registered with std::atexit here runs before the static destructors of this file
// (they were registered earlier, at start-up), and it deletes the application itself, so app->exit()
// always comes before the destructor, whether ESC or the application called std::exit.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "StartDirectory.h"
#include "ToolkitInternal.h"
#include "corvane/toolkit/FramePacing.h"
#include "ofAppRunner.h"
#include "ofLog.h"

namespace {

using Clock = std::chrono::steady_clock;

std::shared_ptr<ofBaseApp> runningApp;
int frameRate = 0;
uint64_t framesDrawn = 0;

void onProcessExit() {
  if (!runningApp) return;
  runningApp->exit();
  runningApp.reset();
}

// Data files are found relative to the executable, wherever it was started from. Paths the user gave
// keep meaning what they meant where the program started: that directory is recorded first.
void enterExecutableDirectory() {
  if (!corvane::files::recordStartDirectory()) {
    ofLog(OF_LOG_ERROR, "ofRunApp - cannot read the working directory: relative paths will be taken from the "
                        "executable's directory");
  }
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) std::filesystem::current_path(executable.parent_path(), error);
  if (error) {
    ofLog(OF_LOG_ERROR, "ofRunApp - cannot make the executable's directory %s the working directory: %s",
          executable.parent_path().c_str(), error.message().c_str());
  }
}

void redraw(ofAppGlutWindow& window, ofBaseApp& app) {
  window.applyPendingScreenMode();
  corvane::toolkit::detail::beginFrame(window.getWidth(), window.getHeight());
  app.draw();
  corvane::toolkit::detail::runAfterDrawHook();
  window.swapBuffers();
  ++framesDrawn;
}

void frameStep(ofBaseApp& app, std::optional<Clock::time_point>& previousStamp) {
  std::optional<int64_t> elapsedMs;
  if (previousStamp) {
    elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *previousStamp).count();
  }
  const int64_t sleepMs = corvane::toolkit::pacingSleepMs(frameRate, framesDrawn, elapsedMs);
  if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
  previousStamp = Clock::now();
  app.update();
}

}  // namespace

namespace {

// A software GL renderer (Mesa's, as on a machine without a GPU or under Xvfb) allocates and frees
// frame-sized buffers, about a megabyte each, every frame. Kept in glibc's main heap they fragment it,
// and the resident size creeps up for many minutes before it settles (about 5 MiB over 20 minutes at
// 30 frames per second). Given their own mappings from 128 KiB up, they go back to the system as
// soon as they are freed, and a long run stays flat. The cost is a few system calls a frame.
constexpr int kOwnMappingFromBytes = 128 * 1024;

void keepLargeBlocksOutOfTheHeap() {
  mallopt(M_MMAP_THRESHOLD, kOwnMappingFromBytes);
  mallopt(M_TRIM_THRESHOLD, kOwnMappingFromBytes);
}

}  // namespace

void ofSetupOpenGL(ofAppGlutWindow* window, int w, int h, int screenMode) {
  keepLargeBlocksOutOfTheHeap();
  window->setupOpenGL(w, h, screenMode);
}

void ofRunApp(ofBaseApp* app) {
  ofAppGlutWindow* window = corvane::toolkit::detail::currentWindow();
  if (window == nullptr) {
    std::fprintf(stderr, "ofRunApp: no window to run in: call ofSetupOpenGL first\n");
    std::exit(1);
  }
  runningApp.reset(app);
  enterExecutableDirectory();
  if (std::atexit(onProcessExit) != 0) {
    ofLog(OF_LOG_ERROR, "ofRunApp - cannot register the exit callback: exit() and the destructor will not run");
  }
  window->setEventReceiver(app);

  app->setup();
  app->update();
  std::optional<Clock::time_point> previousStamp;
  for (;;) {
    window->processEvents();
    redraw(*window, *app);
    window->processEvents();
    frameStep(*app, previousStamp);
  }
}

void ofSetWindowTitle(std::string title) {
  if (ofAppGlutWindow* window = corvane::toolkit::detail::currentWindow()) window->setWindowTitle(title);
}

void ofToggleFullscreen() {
  if (ofAppGlutWindow* window = corvane::toolkit::detail::currentWindow()) window->toggleFullscreen();
}

int ofGetWidth() {
  const ofAppGlutWindow* window = corvane::toolkit::detail::currentWindow();
  return window != nullptr ? window->getWidth() : 0;
}

int ofGetHeight() {
  const ofAppGlutWindow* window = corvane::toolkit::detail::currentWindow();
  return window != nullptr ? window->getHeight() : 0;
}

void ofSetFrameRate(int targetRate) { frameRate = targetRate; }
