// people_probe FRAMES [mock|sensor]: runs the people module through the real OpenNI and prints one
// line per step and per frame, for tests that set CORVANE_SENSOR_FAULT on it:
//   create-scene: <status>          config-scene: <status>          create-user: <status>
//   frame <id> floor=<status> labels=<status> scene-labels=<present|missing> users=<n> pixels=<n>
// It ends at the first set-up step or update that fails. The depth comes from
//   mock    (the default) OpenNI's mock depth node playing a synthetic room, empty for the first
//           frames, then with one person; OPEN_NI_INSTALL_PATH must name a registry with OpenNI's
//           mock nodes and the people module;
//   sensor  whatever depth generator OpenNI finds in OPEN_NI_INSTALL_PATH's registry (the virtual
//           sensor), one line per frame it delivers.
#include <XnOpenNI.h>
#include <XnPropNames.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "SyntheticRoom.h"

namespace {

using corvane::people::testing::RenderedFrame;
using corvane::people::testing::Room;

bool step(const char* name, XnStatus status) {
  std::printf("%s: %s\n", name, xnGetStatusString(status));
  return status == XN_STATUS_OK;
}

// A failed update is printed like a set-up step; a good one is not.
bool updated(XnStatus status) { return status == XN_STATUS_OK || step("update", status); }

// Frames before this one show the empty room, so the module can learn it.
constexpr unsigned kPersonFromFrame = 14;

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  const unsigned frames = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 16;
  const bool mock = argc <= 2 || std::strcmp(argv[2], "sensor") != 0;
  XnContext* context = nullptr;
  if (!step("init", xnInit(&context))) return 1;
  XnNodeHandle depth = nullptr;
  const XnMapOutputMode mode = {640, 480, 30};
  if (mock) {
    const XnFieldOfView fov = {1.0144686707507438, 0.78980943449644714};
    if (!step("mock-depth", xnCreateMockNode(context, XN_NODE_TYPE_DEPTH, "ProbeDepth", &depth))) return 1;
    if (!step("depth-mode", xnSetMapOutputMode(depth, &mode))) return 1;
    if (!step("depth-fov", xnSetGeneralProperty(depth, XN_PROP_FIELD_OF_VIEW, sizeof(fov), &fov))) return 1;
  } else {
    if (!step("create-depth", xnCreateDepthGenerator(context, &depth, nullptr, nullptr))) return 1;
    if (!step("depth-mode", xnSetMapOutputMode(depth, &mode))) return 1;
  }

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
  const size_t pixelCount = empty.depthMm.size();
  for (unsigned id = 1; id <= frames; ++id) {
    if (mock) {
      const RenderedFrame& frame = id < kPersonFromFrame ? empty : withPerson;
      xnMockDepthSetData(depth, id, id * 33333ull, static_cast<XnUInt32>(pixelCount * sizeof(XnDepthPixel)),
                         frame.depthMm.data());
      // The mock node holds its data at once: only the update of every node is needed.
      if (!updated(xnWaitNoneUpdateAll(context))) break;
    } else if (!updated(xnWaitOneUpdateAll(context, depth))) {
      break;
    }
    XnPlane3D floor;
    const XnStatus floorStatus = xnGetFloor(scene, &floor);
    const XnStatus labelStatus = xnGetUserPixels(user, 0, sceneMeta);
    unsigned pixels = 0;
    if (labelStatus == XN_STATUS_OK && sceneMeta->pData != nullptr) {
      for (size_t i = 0; i < pixelCount; ++i) pixels += sceneMeta->pData[i] != 0;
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
