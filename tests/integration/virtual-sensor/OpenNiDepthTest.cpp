// The virtual sensor through the real OpenNI library: a private registry that holds only our module,
// then the calls an application makes (create, set the mode, start, wait, read) and every depth fault.
#include <XnOpenNI.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BuiltinScenes.h"
#include "Recording.h"
#include "SceneRenderer.h"
#include "SensorGeometry.h"

namespace corvane::sensor {
namespace {

using scene::kFramePixels;

// One OpenNI context with our depth generator, made with the given source and fault plan (unset when
// empty), released at the end.
class Session {
 public:
  // The environment is the only way a test hands its source and faults to the module, so it is set
  // before xnInit and the node's creation. Both variables are written or removed each time, so
  // nothing carries over from the previous test. If xnInit fails, createStatus keeps its initial
  // error and created() is false.
  Session(const std::string& source, const std::string& faults) {
    setenv("OPEN_NI_INSTALL_PATH", VIRTUAL_SENSOR_OPENNI_ROOT, 1);
    setOrUnset("CORVANE_SENSOR_SOURCE", source);
    setOrUnset("CORVANE_SENSOR_FAULT", faults);
    initStatus = xnInit(&context);
    if (initStatus == XN_STATUS_OK) createStatus = xnCreateDepthGenerator(context, &depth, nullptr, nullptr);
  }
  // The node belongs to the context and is released before it. Either handle can still be null, as
  // several tests make creation fail on purpose.
  ~Session() {
    if (depth) xnProductionNodeRelease(depth);
    if (context) xnContextRelease(context);
  }
  bool created() const { return initStatus == XN_STATUS_OK && createStatus == XN_STATUS_OK; }

  XnStatus setMode(XnUInt32 width, XnUInt32 height, XnUInt32 fps) {
    const XnMapOutputMode mode{width, height, fps};
    return xnSetMapOutputMode(depth, &mode);
  }

  struct Frame {
    XnUInt32 id;
    XnUInt64 timestampUs;
    std::vector<uint16_t> depth;
  };
  // Waits for the next frame; its status, and the frame when it came.
  XnStatus wait(Frame& frame) {
    // Any status but OK leaves the caller's frame untouched, so loops that run until the timeout
    // still hold the last good one.
    const XnStatus s = xnWaitOneUpdateAll(context, depth);
    if (s == XN_STATUS_OK) {
      const XnDepthPixel* map = xnGetDepthMap(depth);
      // The pixels are copied out of OpenNI's map, so a frame can still be compared after later
      // waits have replaced it. The copy takes kFramePixels values, which fits the single 640 x
      // 480 mode.
      frame = {xnGetFrameID(depth), xnGetTimestamp(depth), std::vector<uint16_t>(map, map + kFramePixels)};
    }
    return s;
  }

  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr;
  XnStatus initStatus = XN_STATUS_ERROR;
  XnStatus createStatus = XN_STATUS_ERROR;

 private:
  static void setOrUnset(const char* name, const std::string& value) {
    // An empty value removes the variable instead of setting it to an empty text, so the module
    // sees it as absent.
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
};

// The expected image comes from the same renderer, and the tests compare it pixel for pixel, so
// the sensor must pass depths on unchanged. The labels are needed for the call and then dropped.
// The name must be that of a built-in scene, as the result is dereferenced unchecked.
std::vector<uint16_t> renderedDepth(const std::string& sceneName, uint32_t frameIndex) {
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  scene::renderFrame(*scene::loadBuiltinScene(sceneName), frameIndex, depth.data(), labels.data());
  return depth;
}

// A recording of frames whose every pixel is 1000 + the frame's index.
std::string writeRecording(int frames) {
  // The folder is named after the running test, which keeps tests from overwriting each other's
  // recordings. This therefore works only from inside a test, where there is a current one.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir = std::filesystem::path(CORVANE_BUILD_DIR) / "tests" / "virtual-sensor-openni" /
                                    (std::string(info->test_suite_name()) + "." + info->name());
  // Frames left by an earlier run would otherwise mix with the new ones.
  std::filesystem::remove_all(dir);
  auto writer = scene::RecordingWriter::create(dir.string(), false);
  EXPECT_TRUE(writer) << writer.error();
  for (int k = 0; k < frames; ++k) {
    // Three frames hold 1000, 1001 and 1002, so one pixel is enough to tell which frame was
    // played.
    const std::vector<uint16_t> frame(kFramePixels, static_cast<uint16_t>(1000 + k));
    EXPECT_FALSE(writer->writeFrame(frame.data(), nullptr));
  }
  return dir.string();
}

TEST(VirtualSensorOpenNi, IsACorvaneDepthGeneratorWithOneModeAndAKinectFieldOfView) {
  Session s("", "");
  ASSERT_TRUE(s.created()) << xnGetStatusString(s.initStatus) << " / " << xnGetStatusString(s.createStatus);
  const XnProductionNodeDescription* description = xnNodeInfoGetDescription(xnGetNodeInfo(s.depth));
  EXPECT_STREQ(description->strVendor, "Corvane");
  EXPECT_EQ(description->Type, XN_NODE_TYPE_DEPTH);

  ASSERT_EQ(xnGetSupportedMapOutputModesCount(s.depth), 1u);
  XnMapOutputMode modes[4];
  // Goes in as the room in the array and comes back as the number of modes written.
  XnUInt32 count = 4;
  ASSERT_EQ(xnGetSupportedMapOutputModes(s.depth, modes, &count), XN_STATUS_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(modes[0].nXRes, 640u);
  EXPECT_EQ(modes[0].nYRes, 480u);
  EXPECT_EQ(modes[0].nFPS, 30u);

  EXPECT_EQ(s.setMode(640, 480, 30), XN_STATUS_OK);
  EXPECT_EQ(s.setMode(320, 240, 30), XN_STATUS_BAD_PARAM);
  EXPECT_EQ(s.setMode(640, 480, 60), XN_STATUS_BAD_PARAM);
  EXPECT_EQ(s.setMode(1280, 1024, 30), XN_STATUS_BAD_PARAM);
  // Read after three refused requests: a rejected mode must leave the accepted one in force.
  XnMapOutputMode current;
  ASSERT_EQ(xnGetMapOutputMode(s.depth, &current), XN_STATUS_OK);
  EXPECT_EQ(current.nXRes, 640u);

  EXPECT_EQ(xnGetDeviceMaxDepth(s.depth), 10000);
  XnFieldOfView fov;
  ASSERT_EQ(xnGetDepthFieldOfView(s.depth, &fov), XN_STATUS_OK);
  // The angles are in radians, about 58.1 and 45.3 degrees, and are compared exactly because they
  // should come through OpenNI as the same doubles.
  EXPECT_EQ(fov.fHFOV, 1.0144686707507438);
  EXPECT_EQ(fov.fVFOV, 0.78980943449644714);
}

TEST(VirtualSensorOpenNi, DeliversTheDemoSceneFrameByFrameWithNominalTimestamps) {
  Session s("", "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(s.setMode(640, 480, 30), XN_STATUS_OK);
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  EXPECT_TRUE(xnIsGenerating(s.depth));
  // Starting from id 0 makes the first check demand an id of at least 1, so f.id - 1 below cannot
  // wrap around.
  Session::Frame previous{0, 0, {}};
  for (int k = 0; k < 8; ++k) {
    Session::Frame f;
    ASSERT_EQ(s.wait(f), XN_STATUS_OK) << "wait " << k;
    // Ids must grow but may leave gaps, since a slow machine can miss frames between two waits. Id
    // 4, for example, is expected with timestamp 4 * 1000000 / 30 = 133333.
    EXPECT_GT(f.id, previous.id);
    // Frame n is due n/30 s after the start; its timestamp is that time in microseconds.
    EXPECT_EQ(f.timestampUs, static_cast<XnUInt64>(f.id) * 1000000 / 30);
    // Frame n shows the scene's frame n - 1 (counted from 0), whichever frames the wait skipped.
    EXPECT_EQ(f.depth, renderedDepth("demo", f.id - 1)) << "frame " << f.id;
    previous = std::move(f);
  }
  // OpenNI's own projective-to-real-world conversion uses the field of view we report.
  const XnPoint3D pixel{640, 480, 2000};
  XnPoint3D real;
  ASSERT_EQ(xnConvertProjectiveToRealWorld(s.depth, 1, &pixel, &real), XN_STATUS_OK);
  // The point is the lower right corner of the image at 2000 mm, where X is half the visible
  // width: 2000 * tan(1.01447 / 2), about 1111 mm. So far from the centre, a wrong field of view
  // shows clearly.
  const scene::Vec3 expected = scene::projectiveToRealWorld(640, 480, 2000);
  EXPECT_NEAR(real.X, expected.x, 0.01);
  EXPECT_NEAR(real.Y, expected.y, 0.01);
}

TEST(VirtualSensorOpenNi, ASlowReaderGetsTheNewestFrame) {
  Session s("", "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  Session::Frame first, later;
  ASSERT_EQ(s.wait(first), XN_STATUS_OK);
  // Read nothing until the sensor has published three more frames (its timestamps give their ids),
  // however slowly a loaded machine renders them.
  const XnUInt32 published = first.id + 3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  XnUInt64 newest = 0;
  // With first.id 1 this waits for frame 4, that is for a timestamp of at least 133333. The query
  // only reports new data and does not fetch it, so the reader stays behind. The id is widened
  // first, as a 32-bit product would overflow from id 4295 on.
  while (!(xnIsNewDataAvailable(s.depth, &newest) && newest >= XnUInt64(published) * 1000000 / 30)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the sensor stopped publishing";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(s.wait(later), XN_STATUS_OK);
  // The two frames in between were passed over: the wait hands out the newest, never a stale one.
  EXPECT_GE(later.id, published);
  EXPECT_EQ(later.depth, renderedDepth("demo", later.id - 1));
}

TEST(VirtualSensorOpenNi, PlaysAnotherBuiltInSceneByName) {
  const auto names = scene::builtinSceneNames();
  // Picks whichever scene is not the demo, so the test needs no change when scenes are added or
  // renamed.
  const auto other = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n != "demo"; });
  if (other == names.end()) GTEST_SKIP() << "only the demo scene is built in";
  Session s(*other, "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  Session::Frame f;
  ASSERT_EQ(s.wait(f), XN_STATUS_OK);
  // Comparing with the named scene's own rendering shows that the source was honoured and not
  // replaced by the default.
  EXPECT_EQ(f.depth, renderedDepth(*other, f.id - 1));
}

TEST(VirtualSensorOpenNi, ARecordingPlayedOnceEndsAndTheWaitTimesOut) {
  const std::string dir = writeRecording(3);
  Session s(dir, "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  XnUInt32 lastId = 0;
  XnStatus status;
  // Runs until a wait fails, because the number of successful waits is not fixed: a late reader
  // may skip a frame, but never the last one.
  for (;;) {
    Session::Frame f;
    status = s.wait(f);
    if (status != XN_STATUS_OK) break;
    EXPECT_GT(f.id, lastId);
    // Id 2 must hold 1001 in every pixel, which ties the id to the recording's frame counted from
    // 0.
    EXPECT_EQ(f.depth, std::vector<uint16_t>(kFramePixels, static_cast<uint16_t>(1000 + f.id - 1)));
    lastId = f.id;
  }
  EXPECT_EQ(status, XN_STATUS_WAIT_DATA_TIMEOUT);
  EXPECT_EQ(lastId, 3u);
  // The last frame stays readable.
  EXPECT_EQ(xnGetFrameID(s.depth), 3u);
  // 1002 is the third and last frame, still in place after the wait that timed out.
  EXPECT_EQ(xnGetDepthMap(s.depth)[0], 1002);
}

TEST(VirtualSensorOpenNi, ALoopedRecordingStartsOver) {
  const std::string dir = writeRecording(3);
  Session s("loop:" + dir, "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  // Eight waits are more than the three frames can serve, so the recording has to wrap.
  for (int k = 0; k < 8; ++k) {
    Session::Frame f;
    ASSERT_EQ(s.wait(f), XN_STATUS_OK);
    // Ids keep counting across the wrap while the content repeats: id 4 gives 3 % 3 = 0 and so
    // 1000 again, id 5 gives 1001.
    EXPECT_EQ(f.depth[12345], 1000 + (f.id - 1) % 3) << "frame " << f.id;
  }
}

TEST(VirtualSensorOpenNi, StoppingAndStartingAgainLosesNoFrame) {
  const std::string dir = writeRecording(4);
  Session s(dir, "");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  Session::Frame f;
  ASSERT_EQ(s.wait(f), XN_STATUS_OK);
  ASSERT_EQ(xnStopGeneratingAll(s.context), XN_STATUS_OK);
  EXPECT_FALSE(xnIsGenerating(s.depth));
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  // The frame read before the stop is the first entry, so the order is checked across the restart
  // too.
  std::vector<XnUInt32> ids{f.id};
  while (s.wait(f) == XN_STATUS_OK) {
    // Holds after the restart only if neither the ids nor the position in the recording begin
    // again.
    EXPECT_EQ(f.depth[0], 1000 + f.id - 1);
    ids.push_back(f.id);
  }
  // Equal neighbours pass, so the same frame may be handed out again after the restart; going back
  // may not.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(ids.back(), 4u);
}

TEST(VirtualSensorOpenNi, RefusesASourceItCannotPlayWithOneLine) {
  const std::string absent = std::string(CORVANE_BUILD_DIR) + "/no-such-recording";
  ::testing::internal::CaptureStderr();
  // The session is made while stderr is captured, since the refusal is printed during the node's
  // creation.
  Session s(absent, "");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The library itself comes up; only the creation of the node is refused.
  ASSERT_EQ(s.initStatus, XN_STATUS_OK);
  EXPECT_EQ(s.createStatus, XN_STATUS_BAD_PARAM);
  EXPECT_EQ(err, "Corvane virtual sensor: CORVANE_SENSOR_SOURCE=\"" + absent + "\": " + absent +
                     ": no such recording directory\n");
}

// Each depth fault makes its own step fail through OpenNI, with the status an application prints.
TEST(VirtualSensorOpenNiFaults, CreateDepth) {
  Session s("", "create-depth");
  ASSERT_EQ(s.initStatus, XN_STATUS_OK);
  EXPECT_EQ(s.createStatus, XN_STATUS_DEVICE_NOT_CONNECTED);
}

TEST(VirtualSensorOpenNiFaults, ConfigDepth) {
  Session s("", "config-depth");
  ASSERT_TRUE(s.created());
  EXPECT_EQ(s.setMode(640, 480, 30), XN_STATUS_INVALID_OPERATION);
  // The fault is confined to setting the mode: an application that ignores the error can still
  // start.
  EXPECT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
}

TEST(VirtualSensorOpenNiFaults, Start) {
  Session s("", "start");
  ASSERT_TRUE(s.created());
  EXPECT_EQ(s.setMode(640, 480, 30), XN_STATUS_OK);
  EXPECT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_DEVICE_NOT_CONNECTED);
  // A failed start must not leave the node marked as generating.
  EXPECT_FALSE(xnIsGenerating(s.depth));
}

TEST(VirtualSensorOpenNiFaults, MaxDepthZero) {
  Session s("", "max-depth-zero");
  ASSERT_TRUE(s.created());
  EXPECT_EQ(xnGetDeviceMaxDepth(s.depth), 0);
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  Session::Frame f;
  // Only the reported range is zero; frames are still delivered.
  EXPECT_EQ(s.wait(f), XN_STATUS_OK);
}

TEST(VirtualSensorOpenNiFaults, WaitFrom) {
  Session s("", "wait-from:2");
  ASSERT_TRUE(s.created());
  ASSERT_EQ(xnStartGeneratingAll(s.context), XN_STATUS_OK);
  XnUInt32 lastId = 0;
  XnStatus status;
  Session::Frame f;
  while ((status = s.wait(f)) == XN_STATUS_OK) lastId = f.id;
  EXPECT_EQ(status, XN_STATUS_WAIT_DATA_TIMEOUT);
  // Frames up to id 2 arrive and nothing after them, so the fault looks to the application like a
  // sensor that falls silent.
  EXPECT_EQ(lastId, 2u);
}

TEST(VirtualSensorOpenNiFaults, SeveralAtOnceAndTheOtherModulesOnesAreIgnoredHere) {
  // no-labels and no-floor are meant for the other module. They must be accepted here without
  // hiding the two faults around them that do apply.
  Session s("", "max-depth-zero,no-labels,config-depth,no-floor:1-5");
  ASSERT_TRUE(s.created());
  EXPECT_EQ(xnGetDeviceMaxDepth(s.depth), 0);
  EXPECT_EQ(s.setMode(640, 480, 30), XN_STATUS_INVALID_OPERATION);
}

TEST(VirtualSensorOpenNiFaults, AnUnknownFaultRefusesToWork) {
  ::testing::internal::CaptureStderr();
  // "start" is a known fault, so this shows that one unknown name is enough to refuse the whole
  // list.
  Session s("", "start,explode");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.createStatus, XN_STATUS_BAD_PARAM);
  // rfind from position 0 tests for a prefix, which leaves the rest of the message free. The
  // newline count below then makes sure it is a single line.
  EXPECT_EQ(err.rfind("Corvane virtual sensor: CORVANE_SENSOR_FAULT: unknown fault \"explode\"", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace corvane::sensor
