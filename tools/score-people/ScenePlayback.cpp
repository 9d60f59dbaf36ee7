/*
 * Plays a recording through an OpenNI context and compares the users and floor its nodes report
 * with the truth stored beside the depth frames. Built-in scenes are first rendered to a temporary
 * recording, while directories are used as they are; both then go through scoreRecording. That
 * opens the truth and lets playRecording drive a Session frame by frame, with a callback that
 * loads the matching truth and feeds the scorer. New frames are announced from the producer thread
 * through FrameSignal, and the frame id ties each update to its truth.
 */
#include "ScenePlayback.h"

#include <XnCppWrapper.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numeric>

#include "BuiltinScenes.h"
#include "Recording.h"
#include "SensorGeometry.h"
#include "StopRequest.h"
#include "TemporaryRecording.h"

namespace corvane::scoring {
namespace {

namespace fs = std::filesystem;
using scene::Failure;

constexpr const char* kVendor = "Corvane";
constexpr const char* kDemoScene = "demo";
// A sensor silent this long has ended its recording; OpenNI's own wait gives up after 2 s too.
constexpr std::chrono::seconds kFrameTimeout{2};

std::string statusText(const char* step, XnStatus status) {
  return std::string(step) + ": " + xnGetStatusString(status);
}

// Raised by the depth node's producer thread for each new frame; waited for by the player.
class FrameSignal {
 public:
  // OpenNI calls back a plain function, so the signal object travels as the cookie and has to
  // outlive the registration.
  static void XN_CALLBACK_TYPE onNewData(xn::ProductionNode&, void* cookie) {
    auto* self = static_cast<FrameSignal*>(cookie);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->raised_ = true;
    }
    // Notifying after the lock is released keeps the woken thread from running straight into a
    // held mutex.
    self->wake_.notify_one();
  }

  // True when a frame was signalled since the last call, false after the timeout.
  bool wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers a signal raised before the wait began as well as spurious wake-ups.
    // Several signals raised between two calls merge into one, so a true result means at least one
    // new frame, not exactly one.
    const bool raised = wake_.wait_for(lock, timeout, [this] { return raised_; });
    raised_ = false;
    return raised;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool raised_ = false;  // guarded by mutex_
};

// One OpenNI context with our depth generator, user generator and scene analyzer, generating.
// Torn down in reverse order: the event registration, the nodes (the depth node's producer thread is
// joined when its last reference goes), the context, and the signal the thread raised last.
class Session {
 public:
  ~Session() {
    // The handle is null when open() failed before or during registration, and then there is
    // nothing to unregister.
    if (newData_ != nullptr) depth_.UnregisterFromNewDataAvailable(newData_);
  }

  // The order matters: the source variable is set before the nodes exist, tuning is applied before
  // the first frame, and the event is registered before generating starts so that the first
  // frame's signal is not lost. An early return leaves the cleanup to the destructor.
  Failure open(const std::string& recording, const std::vector<std::pair<std::string, double>>& tuning) {
    // The virtual sensor reads its source when its node is made; an absolute path is never taken
    // for a built-in scene's name.
    setenv("CORVANE_SENSOR_SOURCE", fs::absolute(recording).string().c_str(), 1);
    if (XnStatus s = context_.Init(); s != XN_STATUS_OK) {
      const char* registry = std::getenv("OPEN_NI_INSTALL_PATH");
      // getenv gives null for an unset variable, which must not be appended to a string.
      return statusText("OpenNI init", s) + " (OPEN_NI_INSTALL_PATH=" + (registry ? registry : "") + ")";
    }
    xn::Query query;
    if (XnStatus s = query.SetVendor(kVendor); s != XN_STATUS_OK) return statusText("node query", s);
    if (auto fault = create("depth generator", depth_, query)) return fault;
    const XnMapOutputMode mode{scene::kFrameWidth, scene::kFrameHeight, scene::kFramesPerSecond};
    if (XnStatus s = depth_.SetMapOutputMode(mode); s != XN_STATUS_OK) return statusText("depth mode", s);
    if (auto fault = create("user generator", user_, query)) return fault;
    for (const auto& [name, value] : tuning) {
      // The first refused value ends the opening, so a run is not scored with only part of its
      // tuning applied.
      if (XnStatus s = user_.SetRealProperty(name.c_str(), value); s != XN_STATUS_OK) {
        return "the people module refused the tuning value " + name + "=" + std::to_string(value) + ": " +
               xnGetStatusString(s);
      }
    }
    if (auto fault = create("scene analyzer", scene_, query)) return fault;
    if (XnStatus s = depth_.RegisterToNewDataAvailable(&FrameSignal::onNewData, &signal_, newData_);
        s != XN_STATUS_OK) {
      // Cleared so that the destructor does not unregister a callback that was not registered.
      newData_ = nullptr;
      return statusText("depth new-data event", s);
    }
    if (XnStatus s = context_.StartGeneratingAll(); s != XN_STATUS_OK) return statusText("start generating", s);
    return std::nullopt;
  }

  xn::DepthGenerator& depth() { return depth_; }
  xn::UserGenerator& user() { return user_; }
  xn::SceneAnalyzer& scene() { return scene_; }
  xn::Context& context() { return context_; }
  FrameSignal& signal() { return signal_; }

 private:
  template <class Node>
  Failure create(const char* what, Node& node, xn::Query& query) {
    xn::EnumerationErrors errors;
    const XnStatus s = node.Create(context_, &query, &errors);
    if (s == XN_STATUS_OK) return std::nullopt;
    std::string line = "create the " + std::string(what) + " of vendor " + kVendor + ": " + xnGetStatusString(s);
    char details[512] = "";
    // The enumeration details are added only when there are some, which avoids an empty pair of
    // brackets in the message.
    if (errors.ToString(details, sizeof details) == XN_STATUS_OK && details[0] != '\0') {
      line += " (" + std::string(details) + ")";
    }
    return line;
  }

  FrameSignal signal_;
  xn::Context context_;
  xn::DepthGenerator depth_;
  xn::UserGenerator user_;
  xn::SceneAnalyzer scene_;
  XnCallbackHandle newData_ = nullptr;
};

// Scoring needs both labels and a floor, so a recording lacking either is refused here, before an
// OpenNI context is opened.
scene::Result<scene::RecordingReader> openScorable(const std::string& directory) {
  using R = scene::Result<scene::RecordingReader>;
  auto reader = scene::RecordingReader::open(directory);
  if (!reader) return reader;
  if (!reader->hasLabels()) return R::failure(directory + ": no labels/ directory, so there is no truth to score against");
  if (!reader->floor()) return R::failure(directory + ": no floor.txt, so the floor cannot be scored");
  return reader;
}

bool isBuiltinScene(const std::string& name) { return scene::builtinSceneText(name) != nullptr; }

}  // namespace

// The final 0 tells setenv to keep an existing value. Call this before the first playback, since
// the variable has to be in place when the context is initialised.
void useBuildRegistryUnlessSet() { setenv("OPEN_NI_INSTALL_PATH", CORVANE_OPENNI_ROOT, 0); }

Failure checkScoringInput(const std::string& nameOrDirectory) {
  if (isBuiltinScene(nameOrDirectory)) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(nameOrDirectory, ec)) {
    std::string known;
    for (const std::string& n : scene::builtinSceneNames()) known += (known.empty() ? "" : ", ") + n;
    return "\"" + nameOrDirectory + "\": neither a built-in scene (" + known + ") nor a recording directory";
  }
  auto reader = openScorable(nameOrDirectory);
  if (!reader) return reader.error();
  return std::nullopt;
}

scene::Result<PlaybackRun> playRecording(const std::string& name, const std::string& directory, uint32_t frameCount,
                                         uint32_t framesToPlay, const FrameHandler& onFrame,
                                         const TuningValues& tuning) {
  using R = scene::Result<PlaybackRun>;
  // A request beyond the recording's end is cut to its length. A request for 0 frames skips the
  // loop and ends in the "no frame" failure.
  framesToPlay = std::min(framesToPlay, frameCount);
  Session session;
  if (auto fault = session.open(directory, tuning)) return R::failure(name + ": " + *fault);

  xn::SceneMetaData userMeta;  // OpenNI's label map, valid until the next update
  PlaybackRun run;
  uint32_t lastId = 0;
  // Ids count from 1, so 0 stands for no frame yet, and the loop ends once the last wanted id has
  // been handled.
  while (lastId < framesToPlay) {
    // Checked once a round, so a stop request may go unnoticed while the wait below runs to its
    // timeout.
    if (stopRequested()) return R::failure(name + ": interrupted at frame " + std::to_string(lastId));
    // A timeout is not a failure by itself: the frames not reached are counted as missed, and only
    // a run without a single frame fails.
    if (!session.signal().wait(kFrameTimeout)) break;
    // The event may be one whose frame the last update already took.
    if (!session.depth().IsNewDataAvailable()) continue;
    const auto start = std::chrono::steady_clock::now();
    const XnStatus s = session.context().WaitOneUpdateAll(session.user());
    const auto end = std::chrono::steady_clock::now();
    if (s != XN_STATUS_OK) return R::failure(name + ": " + statusText("update", s));

    const XnUInt32 id = session.depth().GetFrameID();
    // Both nodes must show the same frame, or the labels would be scored against another frame's
    // truth.
    if (session.user().GetFrameID() != id) {
      return R::failure(name + ": the user generator shows frame " + std::to_string(session.user().GetFrameID()) +
                        " while the depth generator shows frame " + std::to_string(id));
    }
    // Ids must rise and stay within the recording. A repeated or restarted id would score a frame
    // twice, and one above frameCount has no truth to read.
    if (id <= lastId || id > frameCount) {
      return R::failure(name + ": depth frame id " + std::to_string(id) + " after " + std::to_string(lastId) +
                        " from a recording of " + std::to_string(frameCount) + " frames");
    }
    if (id > framesToPlay) break;  // slow to the end: the frames up to the last one wanted went by unseen
    lastId = id;

    // User 0 asks for the pixels of all users in one map.
    if (XnStatus us = session.user().GetUserPixels(0, userMeta); us != XN_STATUS_OK) {
      return R::failure(name + ": " + statusText("user pixels", us));
    }
    // The handler receives a bare pointer without a size, so the dimensions are checked before the
    // scorer reads a full frame through it.
    if (userMeta.XRes() != static_cast<XnUInt32>(scene::kFrameWidth) ||
        userMeta.YRes() != static_cast<XnUInt32>(scene::kFrameHeight)) {
      return R::failure(name + ": the user label map is " + std::to_string(userMeta.XRes()) + " x " +
                        std::to_string(userMeta.YRes()) + ", not the depth map's 640 x 480");
    }
    PlayedFrame frame;
    // Frame id 1 is the recording's index 0.
    frame.index = id - 1;
    frame.userLabels = userMeta.Data();
    frame.updateMs = std::chrono::duration<double, std::milli>(end - start).count();
    XnPlane3D plane;
    // A failing GetFloor leaves the floor empty and playback goes on, since having no floor is a
    // valid result for a frame.
    if (session.scene().GetFloor(plane) == XN_STATUS_OK) {
      frame.floor = Plane{{plane.vNormal.X, plane.vNormal.Y, plane.vNormal.Z}, {plane.ptPoint.X, plane.ptPoint.Y, plane.ptPoint.Z}};
    }
    if (auto fault = onFrame(frame)) return R::failure(*fault);
    // Each id counted is higher than the last and at most framesToPlay, so the subtraction below
    // cannot wrap. With 100 frames to play, seeing 1 to 40 and 43 to 90 gives 88 seen and 12
    // missed: 2 in the gap and 10 at the end.
    ++run.framesSeen;
  }
  if (run.framesSeen == 0) return R::failure(name + ": no frame came from the virtual sensor in time to be scored");
  // Frames skipped between two seen ones and those after the last seen one alike.
  run.framesMissed = framesToPlay - run.framesSeen;
  return R::success(run);
}

scene::Result<SceneResult> scoreRecording(const std::string& name, const std::string& directory,
                                          const PlaybackOptions& options) {
  using R = scene::Result<SceneResult>;
  auto reader = openScorable(directory);
  if (!reader) return R::failure(reader.error());
  const auto frameCount = static_cast<uint32_t>(reader->frameCount());

  SceneScorer scorer(scene::kFrameWidth, scene::kFrameHeight, reader->floor(), options.rules);
  std::vector<uint16_t> truth(scene::kFramePixels);  // the current frame's truth and depth, ours
  std::vector<uint16_t> depth(scene::kFramePixels);
  std::vector<double> updateMs;
  updateMs.reserve(frameCount);
  auto run = playRecording(name, directory, frameCount, options.maxFrames.value_or(frameCount),
                           [&](const PlayedFrame& frame) -> Failure {
                             // Truth is looked up by the frame's own index, not by a running
                             // count, so skipped frames do not shift the comparison. The two
                             // buffers are overwritten on each call.
                             if (auto fault = reader->readLabels(frame.index, truth.data())) return fault;
                             if (auto fault = reader->readDepth(frame.index, depth.data())) return fault;
                             scorer.addFrame(frame.index, truth.data(), frame.userLabels, frame.floor, depth.data());
                             updateMs.push_back(frame.updateMs);
                             return std::nullopt;
                           },
                           options.tuning);
  if (!run) return R::failure(run.error());

  SceneResult result{name, scorer.score(), {}};
  result.cost.framesMissed = run->framesMissed;
  // A successful playback has seen at least one frame, and the handler stores a time for each, so
  // updateMs is not empty. The division and the dereferenced maximum below both depend on that.
  result.cost.meanUpdateMs = std::accumulate(updateMs.begin(), updateMs.end(), 0.0) / updateMs.size();
  result.cost.maxUpdateMs = *std::max_element(updateMs.begin(), updateMs.end());
  return R::success(std::move(result));
}

scene::Result<SceneResult> scoreBuiltinScene(const std::string& sceneName, const PlaybackOptions& options) {
  using R = scene::Result<SceneResult>;
  auto scene = scene::loadBuiltinScene(sceneName);
  if (!scene) return R::failure(scene.error());
  // Shortened before rendering, so no frames are produced that would not be scored; a scene
  // already shorter keeps its length.
  if (options.maxFrames) scene->lengthFrames = std::min(scene->lengthFrames, *options.maxFrames);
  // This object has to stay alive until scoring returns, because the sensor and the truth reader
  // both use its directory.
  auto recording = TemporaryRecording::render(*scene);
  if (!recording) return R::failure(recording.error());
  return scoreRecording(sceneName, recording->directory(), options);
}

scene::Result<SceneResult> scoreInput(const std::string& nameOrDirectory, const PlaybackOptions& options) {
  // The same test comes first in checkScoringInput, so a name is checked and scored as the same
  // kind of input. A directory also serves as its own display name.
  if (isBuiltinScene(nameOrDirectory)) return scoreBuiltinScene(nameOrDirectory, options);
  return scoreRecording(nameOrDirectory, nameOrDirectory, options);
}

std::vector<std::string> suiteSceneNames() {
  std::vector<std::string> names = scene::builtinSceneNames();
  // remove only moves the kept names forward, in their order, and erase then cuts off the leftover
  // tail.
  names.erase(std::remove(names.begin(), names.end(), kDemoScene), names.end());
  return names;
}

}  // namespace corvane::scoring
