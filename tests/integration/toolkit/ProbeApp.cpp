// A small application of the toolkit for the window tests. It prints one marker line per event on
// standard output, so a test can follow the frame loop, the keys and the exit sequence from outside.
//   toolkit_probe_app run TITLE           runs until ESC; 'F' toggles full screen
//   toolkit_probe_app exit-in-setup CODE  calls std::exit(CODE) from setup
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ofMain.h"

namespace {

void mark(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Enough update/draw markers to see the alternation, few enough to keep the output short.
constexpr int kFrameMarkers = 8;

class ProbeApp : public ofBaseApp {
 public:
  ProbeApp(const std::string& title, int exitCodeInSetup) : exitCodeInSetup_(exitCodeInSetup) {
    ofSetupOpenGL(&window_, 640, 480, OF_WINDOW);
    ofSetWindowTitle(title);
    ofSetFrameRate(30);
  }
  ~ProbeApp() override { mark("destroyed"); }

  void setup() override {
    char cwd[4096];
    mark(std::string("cwd ") + (getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?"));
    mark("setup");
    if (exitCodeInSetup_ >= 0) std::exit(exitCodeInSetup_);
  }

  void update() override {
    inCallback_ = true;
    if (frameMarkers_ < kFrameMarkers) {
      ++frameMarkers_;
      mark("update");
    }
    inCallback_ = false;
  }

  void draw() override {
    inCallback_ = true;
    if (frameMarkers_ < kFrameMarkers) {
      ++frameMarkers_;
      mark("draw");
    }
    if (ofGetWidth() != drawnWidth_ || ofGetHeight() != drawnHeight_) {
      drawnWidth_ = ofGetWidth();
      drawnHeight_ = ofGetHeight();
      mark("drawn at " + ofToString(drawnWidth_) + " " + ofToString(drawnHeight_));
    }
    inCallback_ = false;
  }

  void exit() override { mark("exit"); }

  void windowResized(int w, int h) override {
    checkOutsideCallbacks();
    mark("resized " + ofToString(w) + " " + ofToString(h));
  }

  void keyPressed(int key) override {
    checkOutsideCallbacks();
    mark("key " + ofToString(key));
    if (key == 'F') ofToggleFullscreen();
  }

  void keyReleased(int key) override {
    checkOutsideCallbacks();
    mark("released " + ofToString(key));
  }

 private:
  void checkOutsideCallbacks() {
    if (inCallback_) mark("event inside update or draw");
  }

  ofAppGlutWindow window_;
  int exitCodeInSetup_;
  bool inCallback_ = false;
  int frameMarkers_ = 0;
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run" && argc > 2) ofRunApp(new ProbeApp(argv[2], -1));
  if (mode == "exit-in-setup" && argc > 2) ofRunApp(new ProbeApp("toolkit probe", std::atoi(argv[2])));
  std::fprintf(stderr, "usage: %s run TITLE | exit-in-setup CODE\n", argv[0]);
  return 2;
}
