#pragma once
// The process's one GLUT window. The application owns the object (usually as a member) and hands its
// address to ofSetupOpenGL; the toolkit refers to it from then on and never deletes it. Destroying the
// object leaves the on-screen window alone (the process is ending by then).
#include <string>

class ofBaseApp;

class ofAppGlutWindow {
 public:
  ofAppGlutWindow() = default;
  ofAppGlutWindow(const ofAppGlutWindow&) = delete;
  ofAppGlutWindow& operator=(const ofAppGlutWindow&) = delete;
  ~ofAppGlutWindow();

  // Opens the double-buffered RGBA window (with alpha) of w x h pixels and makes its GL context
  // current. Ends the process with status 1 and one line on standard error when there is no X display.
  void setupOpenGL(int w, int h, int screenMode);

  void setWindowTitle(const std::string& title);
  // Switches between the window and full screen at the start of the next redraw; every call counts,
  // so two calls before that redraw leave the screen mode as it was.
  void toggleFullscreen();
  int getWidth() const { return width_; }
  int getHeight() const { return height_; }

  // The frame loop's side (ofRunApp). Input and resize events go to the receiver, and only from
  // processEvents, so never while update or draw runs.
  void setEventReceiver(ofBaseApp* receiver) { receiver_ = receiver; }
  void processEvents();
  void applyPendingScreenMode();
  void swapBuffers();

  // GLUT's callbacks land here.
  void handleResize(int w, int h);
  void handleKeyPress(int key);
  void handleKeyRelease(int key);
  void handleMouseButton(int button, bool pressed, int x, int y);
  void handleMouseMotion(int x, int y, bool dragging);

 private:
  struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };

  ofBaseApp* receiver_ = nullptr;
  int glutWindowId_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool fullscreen_ = false;
  // Whether the toggles asked for since the last redraw add up to a switch: each press acts, so two
  // within one frame switch there and back, which leaves the window as it is.
  bool togglesRequested_ = false;
  bool fullscreenByWindowManager_ = false;
  Geometry windowed_;  // where the window was before full screen, restored on the way back
  int draggingButton_ = 0;
};
