#pragma once
// Window set-up and the frame loop.
#include <string>

#include "ofAppGlutWindow.h"
#include "ofBaseApp.h"
#include "ofConstants.h"

// Opens the window (see ofAppGlutWindow::setupOpenGL) and makes it the toolkit's current window.
void ofSetupOpenGL(ofAppGlutWindow* window, int w, int h, int screenMode);

// Takes shared ownership of app, records the directory the program was started in (in
// CORVANE_START_DIR, for paths the user gave relative to it; StartDirectory.h), makes the
// executable's directory the working directory, registers the
// exit callback (app->exit(), then the app is deleted) with the process, calls setup and update once,
// then alternates frame steps (pace, update) with redraws (clear, draw, swap). Never returns: the
// process ends through std::exit, on ESC with status 0.
[[noreturn]] void ofRunApp(ofBaseApp* app);

// These act on the current window; without one they do nothing (sizes are 0).
void ofSetWindowTitle(std::string title);
void ofToggleFullscreen();
int ofGetWidth();
int ofGetHeight();

// Frame steps start at most every 1000 / rate whole milliseconds; 0, a negative rate or one above 1000
// runs unpaced. Unpaced until set.
void ofSetFrameRate(int targetRate);
