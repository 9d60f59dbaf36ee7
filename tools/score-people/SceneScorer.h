#pragma once
// Scores a people module's user label maps and floor against a recording's ground truth, frame by
// frame, and sums the figures up for the whole scene.
//
// Matching: in each frame a true person's user is the user id that covers most of the person's
// pixels (the lower id on a tie), if it covers at least minUserSharePercent of them; none when no
// user covers that much. A few pixels of a neighbour's outline on the person (the readings that mix
// both at a depth edge) are not who the person is.
// In view: a person shows at least minInViewPixels labelled pixels in the truth. Below that only a
// sliver at the edge of the view or a hand over furniture is left, which no segmenter working from
// depth alone can tell from noise; 200 pixels is about the head of a person 7 m away.
// Fully in view: in view, no truth pixel of the person within borderMarginPixels of the frame's
// edge, and not hidden in part behind someone: at most hiddenOutlinePercent of the person's outline
// pixels see another person nearer by more than hidingGapMm as their first reading beyond it (past
// up to maxGapPixels without a reading: the sensor's shadow beside whoever is in front). A margin of
// 2 pixels keeps a missing reading on the edge column from making a person who is still cut by the
// edge look whole; a quarter of the outline is what the feet show of someone walking behind another,
// or a sliver of their shoulder beside them, while people abreast, touching, border each other
// within a body's depth. Without a depth map nobody counts as hidden.
//
// Figures (all counted over the frames given, in their order; a frame the player missed is simply
// absent, so the frames before and after it count as neighbours):
// - mask IoU of every in-view person and frame with its user (0 without one): median (of an even
//   count, the mean of the middle two) and worst;
// - id switches: an in-view person's user changes to another id, with the person in view all along
//   (frames without a user in between do not break the stretch), or a person out of view (hidden or
//   gone) for at most keepIdFrames comes back under another id than the one they left with;
// - spurious lost users: a user that was some person's user in the last frame disappears while that
//   person is in view in both frames;
// - spurious new users: a new user id that is not the user of a person who had no user in the last
//   frame (so splits, identity switches and users on nothing all count);
// - entries: a person who comes into view after the first frame and then is fully in view; the
//   entry's latency is the number of frames from the first fully-in-view frame to the first frame
//   with a user. One who touches the edge again before a user came was still coming in (the part
//   beyond the edge hidden behind someone in front made them look whole): the entry starts again
//   when they are fully in view once more. A person who leaves view (or the recording ends) before
//   being labelled counts the frames they were fully in view without a user, a lower bound of the
//   latency;
// - starts: a person in view at the first frame; the start's latency is the number of frames from the
//   first frame to their first user (a lower bound, as for entries, when they leave view or the
//   recording ends first);
// - false users: user-frames of a user who is no person's user;
// - floor: the first frame with a floor, the frames without one, and over every frame with one the
//   worst normal error (angle between the normals) and offset error (distance of the true floor's
//   point nearest the sensor, the camera foot, from the reported plane).
//
// Cost: three passes over the label maps per frame (one looking up to maxGapPixels each way from
// each outline pixel) and a pass over the border; memory grows with the number of in-view
// person-frames (one double each).
// Truth around objects: a box a person holds carries that person's label in the truth, so the
// holder's user must cover it; any other object is 0, nobody, so a user on it alone is a false user
// (and a new one a spurious new user), while a person's user that spreads onto it loses IoU.
// Misleads when the truth's notion of "person" differs from the module's, and on people whose pixel
// count hovers around minInViewPixels, who can flicker in and out of view.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Vec3.h"

namespace corvane::scoring {

using Plane = scene::Plane;

struct ScoringRules {
  int minInViewPixels = 200;
  int borderMarginPixels = 2;
  // A person hidden for up to 2 s must come back under the id they had: 60 frames of a recording at
  // 30 frames per second.
  uint32_t keepIdFrames = 60;
  // A user on fewer than 1 in 20 of a person's pixels is a neighbour's outline, not theirs.
  int minUserSharePercent = 5;
  // Hidden in part behind someone (see "Fully in view" above).
  int hiddenOutlinePercent = 25;
  int hidingGapMm = 200;
  int maxGapPixels = 8;
};

// One fault the figures count, or an entry, for reading what went wrong where.
struct ScoreEvent {
  enum class Kind { IdSwitch, SpuriousLost, SpuriousNew, Entry, Start, FalseUser };
  Kind kind = Kind::IdSwitch;
  uint32_t frame = 0;          // frame index
  uint16_t person = 0;         // the truth label concerned, 0 for none
  uint16_t user = 0;           // the user concerned (the new one of a switch)
  uint16_t previousUser = 0;   // a switch's old user
  uint32_t entryFrames = 0;    // an entry's or a start's latency
  bool labelled = true;        // false for one never labelled (entryFrames is then a lower bound)
};

// e.g. "frame 212: person 2 switched from user 1 to user 3".
std::string describe(const ScoreEvent& event);

struct SceneScore {
  uint32_t frames = 0;
  uint64_t inViewPersonFrames = 0;
  std::optional<double> medianIoU;  // none without in-view person-frames
  std::optional<double> worstIoU;
  uint32_t idSwitches = 0;
  uint32_t spuriousLostUsers = 0;
  uint32_t spuriousNewUsers = 0;
  uint32_t entries = 0;
  std::optional<uint32_t> worstEntryFrames;  // none without entries
  uint32_t entriesNeverLabelled = 0;
  uint32_t starts = 0;
  std::optional<uint32_t> worstStartFrames;  // none without starts
  uint32_t startsNeverLabelled = 0;
  uint64_t falseUserFrames = 0;
  bool hasTrueFloor = false;
  std::optional<uint32_t> firstFloorFrame;  // frame index
  uint32_t framesWithoutFloor = 0;
  std::optional<double> worstFloorNormalErrorDeg;  // none without a reported floor or a true one
  std::optional<double> worstFloorOffsetErrorMm;
  std::vector<ScoreEvent> events;  // in frame order; a false user only where it starts being false
};

// Angle between the two planes' normals, degrees (a flipped normal is 180).
double floorNormalErrorDeg(const Plane& truth, const Plane& reported);
// Distance of the truth's point nearest the origin (the sensor) from the reported plane, mm.
double floorOffsetErrorMm(const Plane& truth, const Plane& reported);

class SceneScorer {
 public:
  // Maps are width x height; trueFloor is none when the truth has no floor.
  SceneScorer(int width, int height, std::optional<Plane> trueFloor, ScoringRules rules = {});

  // Adds one frame: frameIndex counts the recording's frames from 0 and must grow from call to call;
  // truthLabels (0 background, k person k), userLabels (0 no user, else the user id) and depth (the
  // frame's depth map in mm, 0 for no reading; may be null) are width x height, the caller's, read
  // during the call only.
  void addFrame(uint32_t frameIndex, const uint16_t* truthLabels, const uint16_t* userLabels,
                const std::optional<Plane>& reportedFloor, const uint16_t* depth = nullptr);

  SceneScore score() const;

 private:
  struct PersonState {
    bool inView = false;
    uint16_t userLastFrame = 0;  // the user in the last frame, 0 when none or not in view
    uint16_t stretchUser = 0;    // the last user of the current in-view stretch
    bool awaitingFullEntry = false;
    bool awaitingLabel = false;
    bool awaitingStartLabel = false;  // in view since the first frame, no user yet
    uint32_t fullEntryFrame = 0;
    uint32_t stretchStartFrame = 0;
    uint32_t lastInViewFrame = 0;
  };
  // The user a person had when they were last in view, and when that was.
  struct LastSeen {
    uint16_t user = 0;
    uint32_t frame = 0;
  };
  // One frame's labels and their pixel counts; index 0 of each list is "none".
  struct FrameCounts {
    std::vector<uint16_t> people{0};
    std::vector<uint16_t> users{0};
    std::vector<uint32_t> overlap;  // people.size() x users.size()
    std::vector<uint8_t> personTouchesBorder;
    std::vector<uint8_t> personHiddenInPart;
    uint32_t at(size_t person, size_t user) const { return overlap[person * users.size() + user]; }
  };

  void countLabels(const uint16_t* truth, const uint16_t* users);
  void markBorderPeople(const uint16_t* truth);
  void markPeopleHiddenInPart(const uint16_t* truth, const uint16_t* depth);
  void recordEntry(uint32_t frame, uint16_t person, uint32_t frames, bool labelled);
  void recordStart(uint16_t person, uint32_t frames, bool labelled, SceneScore& totals) const;

  int width_;
  int height_;
  std::optional<Plane> trueFloor_;
  ScoringRules rules_;

  // Scratch of one frame: label -> index in counts_ (-1 for absent), 65536 entries each.
  std::vector<int32_t> personIndex_;
  std::vector<int32_t> userIndex_;
  FrameCounts counts_;

  bool firstFrame_ = true;
  uint32_t firstFrameIndex_ = 0;
  uint32_t lastFrame_ = 0;
  std::map<uint16_t, PersonState> people_;
  std::map<uint16_t, LastSeen> lastSeen_;  // people out of view who had a user
  std::vector<uint16_t> usersLastFrame_;       // sorted
  std::vector<uint16_t> falseUsersLastFrame_;  // sorted
  std::vector<double> inViewIoU_;
  SceneScore totals_;
};

}  // namespace corvane::scoring
