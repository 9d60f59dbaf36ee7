#pragma once
// The application base the toolkit calls back: setup once, then update and draw for every frame, and
// the input and resize handlers between frames. Every handler does nothing unless overridden.
#include <string>
#include <vector>

struct ofDragInfo {
  std::vector<std::string> files;
  float x = 0.0f;
  float y = 0.0f;
};

struct ofMessage {
  std::string message;
};

// Sound callbacks; this toolkit has no sound stream, so nothing calls them.
class ofBaseSoundInput {
 public:
  virtual ~ofBaseSoundInput() = default;
  virtual void audioIn(float* /*input*/, int /*bufferSize*/, int /*nChannels*/) {}
};

class ofBaseSoundOutput {
 public:
  virtual ~ofBaseSoundOutput() = default;
  virtual void audioOut(float* /*output*/, int /*bufferSize*/, int /*nChannels*/) {}
};

class ofBaseApp : public ofBaseSoundInput, public ofBaseSoundOutput {
 public:
  virtual ~ofBaseApp() = default;

  virtual void setup() {}
  virtual void update() {}
  virtual void draw() {}
  virtual void exit() {}

  virtual void windowResized(int /*w*/, int /*h*/) {}

  // Character keys arrive as their code (0 to 255), keys without a character as 256 + GLUT's number.
  virtual void keyPressed(int /*key*/) {}
  virtual void keyReleased(int /*key*/) {}

  virtual void mouseMoved(int /*x*/, int /*y*/) {}
  virtual void mouseDragged(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mousePressed(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mouseReleased(int /*x*/, int /*y*/, int /*button*/) {}
  virtual void mouseReleased() {}

  virtual void dragEvent(ofDragInfo /*dragInfo*/) {}
  virtual void gotMessage(ofMessage /*msg*/) {}
};
