// people_probe FRAMES: runs the people module through the real OpenNI over a mock depth generator
// that plays a synthetic room (empty for the first frames, then with one person), and prints one
// line per step and per frame, for tests that set CORVANE_SENSOR_FAULT on it:
//   create-scene: <status>          config-scene: <status>          create-user: <status>
//   frame <id> floor=<status> labels=<status> scene-labels=<present|missing> users=<n> pixels=<n>
// It ends at the first set-up step that fails. OPEN_NI_INSTALL_PATH must name a registry with
// OpenNI's mock nodes and the people module.
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <cstdio>
#include <cstdlib>

#include "SyntheticRoom.h"

namespace {

using corvane::people::testing::RenderedFrame;
using corvane::people::testing::Room;

bool step(const char* name, XnStatus status) {
  std::printf("%s: %s\n", name, xnGetStatusString(status));
  return status == XN_STATUS_OK;
}

// Frames before this one show the empty room, so the module can learn it.
constexpr unsigned kPersonFromFrame = 14;

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const unsigned frames = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 16;
  XnContext* context = nullptr;
  if (!step("init", xnInit(&context))) return 1;
  XnNodeHandle depth = nullptr;
  if (!step("mock-depth", xnCreateMockNode(context, XN_NODE_TYPE_DEPTH, "ProbeDepth", &depth))) return 1;
  const XnMapOutputMode mode = {640, 480, 30};
  const XnFieldOfView fov = {1.0144686707507438, 0.78980943449644714};
  if (!step("depth-mode", xnSetMapOutputMode(depth, &mode))) return 1;
  if (!step("depth-fov", xnSetGeneralProperty(depth, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov))) return 1;

  XnNodeHandle scene = nullptr;
  XnNodeHandle user = nullptr;
  if (!step("create-scene", xnCreateSceneAnalyzer(context, &scene, nullptr, nullptr))) return 0;
  if (!step("config-scene", xnSetMapOutputMode(scene, &mode))) return 0;
  if (!step("create-user", xnCreateUserGenerator(context, &user, nullptr, nullptr))) return 0;
  if (!step("start", xnStartGeneratingAll(context))) return 0;

  Room room;
  room.pose = {2000, 20, 0};
  const RenderedFrame empty = render(room);
  room.people = {{0, 3000}};
  const RenderedFrame withPerson = render(room);
  XnSceneMetaData* sceneMeta = xnAllocateSceneMetaData();
  for (unsigned id = 1; id <= frames; ++id) {
    const RenderedFrame& frame = id < kPersonFromFrame ? empty : withPerson;
    xnMockDepthSetData(depth, id, id * 33333ull, static_cast<XnUInt32>(frame.depthMm.size() * sizeof(XnDepthPixel)),
                       frame.depthMm.data());
    if (!step("update", xnWaitNoneUpdateAll(context))) break;
    XnPlane3D floor;
    const XnStatus floorStatus = xnGetFloor(scene, &floor);
    const XnStatus labelStatus = xnGetUserPixels(user, 0, sceneMeta);
    unsigned pixels = 0;
    if (labelStatus == XN_STATUS_OK && sceneMeta->pData != nullptr) {
      for (size_t i = 0; i < frame.depthMm.size(); ++i) pixels += sceneMeta->pData[i] != 0;
    }
    std::printf("frame %u floor=%s labels=%s scene-labels=%s users=%u pixels=%u\n", xnGetFrameID(user),
                xnGetStatusString(floorStatus), xnGetStatusString(labelStatus),
                xnGetLabelMap(scene) != nullptr ? "present" : "missing", xnGetNumberOfUsers(user), pixels);
  }
  xnFreeSceneMetaData(sceneMeta);
  xnProductionNodeRelease(user);
  xnProductionNodeRelease(scene);
  xnProductionNodeRelease(depth);
  xnContextRelease(context);
  return 0;
}
