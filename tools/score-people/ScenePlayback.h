#pragma once
// Plays a recording through the real OpenNI, with the virtual sensor as the depth generator and the
// people module's user generator and scene analyzer on it, and scores every frame the module labels
// against the recording's truth.
//
// One fresh OpenNI context per recording: CORVANE_SENSOR_SOURCE names the recording before xnInit,
// and the nodes are asked for by vendor "Corvane", so another vendor's module in the registry is never
// scored by mistake. OPEN_NI_INSTALL_PATH is left as the environment has it; when it is unset, the
// build's private registry (which names our two modules) is used.
//
// Frames: each depth frame is matched to its recording frame by frame id (ids count from 1 in file
// order). A frame the player was too slow for is counted as missed, never guessed.
// Module cost: the player waits for the depth node's new-data event first, then times
// xnWaitOneUpdateAll on the user node, which then returns without waiting: the time holds the depth
// node's buffer swap, the people analysis and OpenNI's own bookkeeping, and none of the sensor's
// 1/30 s pacing.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Result.h"
#include "SceneScorer.h"
#include "Targets.h"

namespace corvane::scoring {

// Tuning values for the people module, by name (e.g. "tracker.keepHiddenS").
using TuningValues = std::vector<std::pair<std::string, double>>;

struct PlaybackOptions {
  ScoringRules rules;
  // Score only this many frames from the start: a built-in scene is rendered that long, a recording
  // is left once its frame of that number has been scored.
  std::optional<uint32_t> maxFrames;
  // Tuning values for the people module, set on its user generator before the first frame.
  TuningValues tuning;
};

// One frame as the people module delivered it.
struct PlayedFrame {
  uint32_t index = 0;                    // the recording's frame index, counted from 0
  const uint16_t* userLabels = nullptr;  // OpenNI's 640 x 480 user label map, valid during the call only
  std::optional<Plane> floor;            // the scene analyzer's floor, none when it reports none
  double updateMs = 0;                   // the module's update time for this frame
};

// Called for each frame the player saw, in order; a failure it returns ends the playback with it.
using FrameHandler = std::function<scene::Failure(const PlayedFrame&)>;

struct PlaybackRun {
  uint32_t framesSeen = 0;
  uint32_t framesMissed = 0;  // frames the player was too slow for, among those it was to play
};

// Plays the first framesToPlay of the recording's frameCount frames once through OpenNI, as above,
// with the people module's tuning values set, and hands every frame seen to onFrame; name is what a
// failure calls the recording. Fails when no frame came at all.
scene::Result<PlaybackRun> playRecording(const std::string& name, const std::string& directory, uint32_t frameCount,
                                         uint32_t framesToPlay, const FrameHandler& onFrame,
                                         const TuningValues& tuning = {});

// Sets OPEN_NI_INSTALL_PATH to the build's private registry unless the environment sets it.
void useBuildRegistryUnlessSet();

// Whether the name is a built-in scene (a built-in name wins over a directory of the same name, as
// for the virtual sensor; write "./name" for the directory), or else a recording with labels and a
// floor that can be scored. The failure names the input and the fault.
scene::Failure checkScoringInput(const std::string& nameOrDirectory);

// Scores a recording directory; name is what the table calls it.
scene::Result<SceneResult> scoreRecording(const std::string& name, const std::string& directory,
                                          const PlaybackOptions& options = {});

// Renders the built-in scene (its length, once, whether it loops or not) with its truth and floor to
// a temporary recording, scores that, and removes it.
scene::Result<SceneResult> scoreBuiltinScene(const std::string& sceneName, const PlaybackOptions& options = {});

// Either of the two above, as checkScoringInput decides.
scene::Result<SceneResult> scoreInput(const std::string& nameOrDirectory, const PlaybackOptions& options = {});

// The built-in scenes made for scoring: every built-in scene but the demo, which shows a bit of
// everything the suite has for a minute in a loop.
std::vector<std::string> suiteSceneNames();

}  // namespace corvane::scoring
