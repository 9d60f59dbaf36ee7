// The GLUT side of the window: creation, the callbacks that turn GLUT events into the application's
// handlers, and the switch to full screen and back.
#include "ofAppGlutWindow.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include "ToolkitInternal.h"
#include "ofBaseApp.h"
#include "ofConstants.h"
#include "ofLog.h"

namespace {

// GLUT callbacks carry no user pointer; there is one window per process.
ofAppGlutWindow* glutWindowObject = nullptr;

constexpr int kEscapeKey = 27;
// Keys without a character are delivered above the 0..255 character codes.
constexpr int kSpecialKeyBase = 256;

// Frames are painted by the loop itself, each one whole; an exposed window is repainted by the next.
void onDisplay() {}

void onReshape(int w, int h) {
  if (glutWindowObject != nullptr) glutWindowObject->handleResize(w, h);
}

void onKeyboard(unsigned char key, int /*x*/, int /*y*/) {
  if (glutWindowObject != nullptr) glutWindowObject->handleKeyPress(key);
}

void onKeyboardUp(unsigned char key, int /*x*/, int /*y*/) {
  if (glutWindowObject != nullptr) glutWindowObject->handleKeyRelease(key);
}

void onSpecial(int key, int /*x*/, int /*y*/) {
  if (glutWindowObject != nullptr) glutWindowObject->handleKeyPress(kSpecialKeyBase + key);
}

void onSpecialUp(int key, int /*x*/, int /*y*/) {
  if (glutWindowObject != nullptr) glutWindowObject->handleKeyRelease(kSpecialKeyBase + key);
}

void onMouse(int button, int state, int x, int y) {
  if (glutWindowObject != nullptr) glutWindowObject->handleMouseButton(button, state == GLUT_DOWN, x, y);
}

void onMotion(int x, int y) {
  if (glutWindowObject != nullptr) glutWindowObject->handleMouseMotion(x, y, true);
}

void onPassiveMotion(int x, int y) {
  if (glutWindowObject != nullptr) glutWindowObject->handleMouseMotion(x, y, false);
}

}  // namespace

namespace corvane::toolkit::detail {

ofAppGlutWindow* currentWindow() { return glutWindowObject; }

}  // namespace corvane::toolkit::detail

ofAppGlutWindow::~ofAppGlutWindow() {
  if (glutWindowObject == this) glutWindowObject = nullptr;
}

void ofAppGlutWindow::setupOpenGL(int w, int h, int screenMode) {
  {
    const corvane::toolkit::detail::DisplayGuard display;
    // GLUT gets an argument list of its own: windowing options on the program's command line are not
    // the toolkit's business.
    static char programName[] = "corvane";
    static char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    glutInit(&argumentCount, arguments);
  }

  glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DOUBLE);
  glutInitWindowSize(w, h);
  // At the screen's corner, all of it on screen: GLUT's default (-1, -1) leaves the placement to a
  // window manager, and without one a row and a column of the window end up off screen.
  glutInitWindowPosition(0, 0);
  glutWindowId_ = glutCreateWindow("");
  width_ = w;
  height_ = h;
  glutWindowObject = this;

  glutDisplayFunc(onDisplay);
  glutReshapeFunc(onReshape);
  glutKeyboardFunc(onKeyboard);
  glutKeyboardUpFunc(onKeyboardUp);
  glutSpecialFunc(onSpecial);
  glutSpecialUpFunc(onSpecialUp);
  glutMouseFunc(onMouse);
  glutMotionFunc(onMotion);
  glutPassiveMotionFunc(onPassiveMotion);

  corvane::toolkit::detail::initGraphicsState();
  if (screenMode == OF_FULLSCREEN || screenMode == OF_GAME_MODE) togglesRequested_ = true;
}

void ofAppGlutWindow::setWindowTitle(const std::string& title) {
  glutSetWindow(glutWindowId_);
  glutSetWindowTitle(title.c_str());
}

void ofAppGlutWindow::toggleFullscreen() { togglesRequested_ = !togglesRequested_; }

void ofAppGlutWindow::processEvents() { glutMainLoopEvent(); }

void ofAppGlutWindow::applyPendingScreenMode() {
  if (!togglesRequested_) return;
  togglesRequested_ = false;
  glutSetWindow(glutWindowId_);
  if (!fullscreen_) {
    windowed_ = {glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y), width_, height_};
    fullscreenByWindowManager_ = corvane::toolkit::detail::windowManagerDoesFullscreen();
    if (fullscreenByWindowManager_) {
      glutFullScreen();
    } else {
      glutPositionWindow(0, 0);
      glutReshapeWindow(glutGet(GLUT_SCREEN_WIDTH), glutGet(GLUT_SCREEN_HEIGHT));
    }
  } else {
    if (fullscreenByWindowManager_) glutLeaveFullScreen();
    glutReshapeWindow(windowed_.width, windowed_.height);
    glutPositionWindow(windowed_.x, windowed_.y);
  }
  fullscreen_ = !fullscreen_;
}

void ofAppGlutWindow::swapBuffers() { glutSwapBuffers(); }

void ofAppGlutWindow::handleResize(int w, int h) {
  width_ = w;
  height_ = h;
  if (receiver_ != nullptr) receiver_->windowResized(w, h);
}

void ofAppGlutWindow::handleKeyPress(int key) {
  if (receiver_ != nullptr) receiver_->keyPressed(key);
  if (key == kEscapeKey) {
    ofLog(OF_LOG_NOTICE, "ESC pressed: ending the process");
    std::exit(0);
  }
}

void ofAppGlutWindow::handleKeyRelease(int key) {
  if (receiver_ != nullptr) receiver_->keyReleased(key);
}

void ofAppGlutWindow::handleMouseButton(int button, bool pressed, int x, int y) {
  if (receiver_ == nullptr) return;
  if (pressed) {
    draggingButton_ = button;
    receiver_->mousePressed(x, y, button);
  } else {
    receiver_->mouseReleased(x, y, button);
    receiver_->mouseReleased();
  }
}

void ofAppGlutWindow::handleMouseMotion(int x, int y, bool dragging) {
  if (receiver_ == nullptr) return;
  if (dragging) {
    receiver_->mouseDragged(x, y, draggingButton_);
  } else {
    receiver_->mouseMoved(x, y);
  }
}
