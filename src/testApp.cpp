#include "testApp.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/FloorGeometry.h"
#include "core/LabelScan.h"
#include "PreviewPainter.h"
#include "TrackerMessages.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;

// The one map mode of both map nodes: 640 x 480 at 30 frames per second.
constexpr XnMapOutputMode kMapMode = {corvane::kFrameWidth, corvane::kFrameHeight, 30};

}  // namespace

// Sends what the slot walk asks for, through the application's sender and update_user.
class testApp::SlotMessages : public corvane::SlotWalkHandler {
 public:
  explicit SlotMessages(testApp& app) : app_(app) {}

  void sendBirthTriple(int slot) override {
    app_.sendSlotMessage("/birth", slot);
    app_.sendSlotMessage("/randinit", slot);
    app_.sendSlotMessage("/start", slot);
  }
  void updateUser(int slot, const UserStats& stats, UserData& data) override {
    app_.update_user(slot, stats, &data);
  }
  void sendDeath(int slot) override { app_.sendSlotMessage("/death", slot); }

 private:
  testApp& app_;
};

testApp::testApp(const char* host, int port, int fps) {
  ofSetupOpenGL(&window, kWindowWidth, kWindowHeight, OF_WINDOW);
  ofSetWindowTitle("Corvane Tracker");
  ofSetFrameRate(fps);
  std::printf("OSC target: %s:%d.\n", host, port);
  std::printf("Will run at %d frames per second.\n", fps);
  sender.setup(std::string(host), port);
  displayMode = 2;
}

testApp::~testApp() {
  if (context.GetUnderlyingObject() != nullptr) {
    // The one call into OpenNI at teardown: it destroys every node, and the shutdown notifications
    // empty the context and node wrappers, so they release nothing afterwards. OpenNI marks it
    // deprecated in favour of releasing references, which would leave the nodes to the last holder.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#pragma GCC diagnostic ignored "-Wattribute-warning"
    xnShutdown(context.GetUnderlyingObject());
#pragma GCC diagnostic pop
  }
}

void testApp::checkSetupStep(XnStatus status, const char* stepName) {
  if (status == XN_STATUS_OK) return;
  std::printf("FAILURE: %s - %s\n", stepName, xnGetStatusString(status));
  // A failed start-up is not a success: end with a non-zero status (the exit path still runs the
  // teardown, which shuts a partly opened context down).
  std::exit(EXIT_FAILURE);
}

void testApp::setup() {
  overlayFont.loadFont("frabk.ttf", 12, true, false, false, 0.3f, 0);

  checkSetupStep(context.Init(), "initialise context");
  checkSetupStep(depthGenerator.Create(context), "create depth generator");
  checkSetupStep(depthGenerator.SetMapOutputMode(kMapMode), "config depth generator");
  checkSetupStep(sceneAnalyzer.Create(context), "create scene analyzer");
  checkSetupStep(sceneAnalyzer.SetMapOutputMode(kMapMode), "config scene analyzer");
  checkSetupStep(userGenerator.Create(context), "create user generator");

  maxDepth = depthGenerator.GetDeviceMaxDepth();
  std::printf("Depth generator max depth=%u.\n", static_cast<unsigned>(maxDepth));

  previewPixels.reset(new unsigned char[corvane::kFramePixels]);
  previewImage.allocate(corvane::kFrameWidth, corvane::kFrameHeight, OF_IMAGE_GRAYSCALE);
  for (UserData& slot : userSlots) slot.alive = false;
  ofBackground(255, 255, 255, 255);

  std::printf("Ready to start generating.\n");
  checkSetupStep(context.StartGeneratingAll(), "start generating");
}

void testApp::update() {
  const XnStatus waited = context.WaitOneUpdateAll(depthGenerator);
  if (waited != XN_STATUS_OK) {
    std::printf("WARNING: %s - %s\n", "update", xnGetStatusString(waited));
    return;
  }

  sensorTimestamp = depthGenerator.GetTimestamp();
  floorValid = sceneAnalyzer.GetFloor(floorPlane) == XN_STATUS_OK;
  if (floorValid) {
    const corvane::Vec3f foot = corvane::cameraFootOf(floorState().plane);
    cameraFoot = {foot.x, foot.y, foot.z};
  }

  const XnDepthPixel* depthMap = depthGenerator.GetDepthMap();
  if (depthMap != nullptr && displayMode == 2) {
    corvane::fillDepthPreview(depthMap, maxDepth, previewPixels.get());
  }

  corvane::FrameStats frameStats;
  corvane::resetFrameStats(frameStats);

  // A label map that the user generator cannot give, or gives at another size, is never read: the
  // frame then has no people work, and the slots keep their state until the next full frame.
  const XnStatus labelled = userGenerator.GetUserPixels(0, sceneMetaData);
  const XnLabel* labelMap = sceneMetaData.Data();
  const bool haveMaps = labelled == XN_STATUS_OK && labelMap != nullptr && depthMap != nullptr &&
                        sceneMetaData.XRes() == static_cast<XnUInt32>(corvane::kFrameWidth) &&
                        sceneMetaData.YRes() == static_cast<XnUInt32>(corvane::kFrameHeight);
  if (haveMaps) {
    corvane::scanLabels(labelMap, depthMap, frameStats, displayMode == 1 ? previewPixels.get() : nullptr);
    SlotMessages messages(*this);
    corvane::walkSlots(frameStats, userSlots, messages);
  }

  // In the user-label preview, a frame without labels keeps the last picture instead of showing a
  // buffer that this frame did not write.
  const bool previewWritten = (displayMode == 2 && depthMap != nullptr) || (displayMode == 1 && haveMaps);
  if (previewWritten) {
    previewImage.setFromPixels(previewPixels.get(), corvane::kFrameWidth, corvane::kFrameHeight,
                               OF_IMAGE_GRAYSCALE, true);
  }
}

corvane::FloorState testApp::floorState() const {
  corvane::FloorState floor{};
  floor.valid = floorValid;
  floor.plane.normal = {floorPlane.vNormal.X, floorPlane.vNormal.Y, floorPlane.vNormal.Z};
  floor.plane.point = {floorPlane.ptPoint.X, floorPlane.ptPoint.Y, floorPlane.ptPoint.Z};
  floor.cameraFoot = {cameraFoot.X, cameraFoot.Y, cameraFoot.Z};
  return floor;
}

void testApp::sendSlotMessage(const char* address, int slot) {
  ofxOscMessage message = corvane::slotMessage(address, slot);
  sender.sendMessage(message);
}

void testApp::update_user(int slot, const UserStats& stats, UserData* data) {
  corvane::refreshUser(stats, *data);
  const corvane::ProjectiveToRealWorld convert = [this](const corvane::Vec3f& projective,
                                                        corvane::Vec3f& realWorld) {
    const XnPoint3D in = {projective.x, projective.y, projective.z};
    XnPoint3D out = {0.0f, 0.0f, 0.0f};
    if (depthGenerator.ConvertProjectiveToRealWorld(1, &in, &out) != XN_STATUS_OK) return false;
    realWorld = {out.X, out.Y, out.Z};
    return true;
  };
  const std::optional<corvane::TrackFigures> track = corvane::trackFigures(stats, *data, floorState(), convert);
  if (!track) return;

  ofxOscMessage message = corvane::trackMessage(slot, *track);
  sender.sendMessage(message);
}

void testApp::draw() {
  corvane::paintPreview({previewImage, overlayFont, displayMode, showTimestamp, sensorTimestamp, userSlots,
                         floorValid});
}

void testApp::keyPressed(int key) {
  switch (key) {
    case 'F':
      ofToggleFullscreen();
      break;
    case 'd':
      displayMode = (displayMode + 1) % 3;
      break;
    case 'f':
      std::printf("floor plane: (%f,%f,%f), <%f,%f,%f>\n", static_cast<double>(floorPlane.ptPoint.X),
                  static_cast<double>(floorPlane.ptPoint.Y), static_cast<double>(floorPlane.ptPoint.Z),
                  static_cast<double>(floorPlane.vNormal.X), static_cast<double>(floorPlane.vNormal.Y),
                  static_cast<double>(floorPlane.vNormal.Z));
      break;
    case 't':
      showTimestamp = !showTimestamp;
      break;
    default:
      break;
  }
}

void testApp::windowResized(int, int) {}
void testApp::keyReleased(int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased(int, int, int) {}
