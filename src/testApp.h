#pragma once
// The tracker application: one object that owns all state, called back by the toolkit's frame loop.
// setup opens the sensor, update acquires a frame, scans it and sends the OSC stream, draw paints the
// preview. The per-frame arithmetic lives in core/ as pure code; this class glues it to OpenNI, the
// OSC sender and the window.
#include <XnCppWrapper.h>

#include <cstdint>
#include <memory>

#include "core/SlotWalk.h"
#include "core/UserRecords.h"
#include "ofMain.h"
#include "ofxOsc.h"

class testApp : public ofBaseApp {
 public:
  using UserStats = ::UserStats;
  using UserData = ::UserData;

  // Opens the window and points the OSC sender at host:port. Throws std::runtime_error when the
  // sender cannot be set up (host not resolvable, socket not creatable or connectable).
  testApp(const char* host, int port, int fps);
  ~testApp() override;

  void setup() override;
  void update() override;
  void draw() override;

  void windowResized(int w, int h) override;
  void keyPressed(int key) override;
  void keyReleased(int key) override;
  void mouseMoved(int x, int y) override;
  void mouseDragged(int x, int y, int button) override;
  void mousePressed(int x, int y, int button) override;
  void mouseReleased(int x, int y, int button) override;

  // Refreshes a present user's slot from its label's statistics and sends its "/track" when the floor
  // is known.
  void update_user(int slot, const UserStats& stats, UserData* data);

 private:
  class SlotMessages;

  // Ends the process with one line when a set-up step failed.
  void checkSetupStep(XnStatus status, const char* stepName);
  void sendSlotMessage(const char* address, int slot);
  corvane::FloorState floorState() const;

  ofAppGlutWindow window;
  ofxOscSender sender;
  xn::Context context;
  xn::DepthGenerator depthGenerator;
  xn::UserGenerator userGenerator;
  xn::SceneAnalyzer sceneAnalyzer;
  xn::SceneMetaData sceneMetaData;
  uint16_t maxDepth;
  // Starting values: no frame yet, no floor known, everything zero.
  uint64_t sensorTimestamp = 0;
  XnPlane3D floorPlane = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  ofImage_<unsigned char> previewImage;
  ofTrueTypeFont overlayFont;
  // One grey level per sensor pixel, allocated once in setup; written by update, uploaded and drawn.
  std::unique_ptr<unsigned char[]> previewPixels;
  int displayMode;
  // The timestamp overlay starts off: the operator asks for it with 't'.
  bool showTimestamp = false;
  bool floorValid = false;
  XnPoint3D cameraFoot = {0.0f, 0.0f, 0.0f};
  corvane::UserSlots userSlots = {};
};
