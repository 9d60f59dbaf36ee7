#pragma once
// Gives the regions of a frame their user ids, keeping each person's id from frame to frame.
//
// A region continues the user whose pixels of the last frame it overlaps most (at least
// kMinOverlapPixels), counting the pixels that kept their surface. When several regions continue
// one user, the one with the largest overlap keeps the id; each other one that looks like a person
// on its own, is at least kMinSplitAreaShare of the main region's size and stands farther than
// kMaxSamePersonDistanceMm from every user is a newcomer (two people who stood merged walk apart).
// Every other region is a piece (an arm, a leg cut off by the other leg or by someone in front): it
// joins the user whose main region stands nearest to it on the floor, within kMaxPieceDistanceMm,
// whichever user it overlapped; specks of noise on a far wall never attach themselves to someone
// walking past. A region that continues no user and looks like a person (PersonShape) is a new
// user, unless it stands where a user stands, and pieces of no one within kMaxGroupDistanceMm of it
// are its own (a shoulder cut off by the edge of the view). Other pieces of no one that stand
// together within kMaxGroupDistanceMm and look like a person together
// (PersonShape::piecesLookLikePerson) are a new user too. A user whose regions show less than
// kMinKeepAreaMm2 is gone.
// New users take the lowest id from 1 to kMaxUsers that no user had in the last frame, so an id
// that was just lost is never handed to someone else in the same frame. With all ids taken, a
// newcomer waits.
// Hidden users: a user who vanishes (walked behind someone, or shows only slivers beside them) is
// remembered for kMaxHiddenFrames with where they were and how they moved along the floor (learnt as
// StepLearning says). A region
// that continues no user and stands within kMaxRevivalDistanceMm of where such a user is expected
// now, nearer to it than to any user in view, brings that user back with their id, as long as no
// newcomer has taken it meanwhile: someone who comes out from behind another keeps their id, and
// so do the slivers of them that show while they pass behind.
//
// Cost: one look at the last frame's label of each region pixel, then work per region. Fails to follow a
// person between frames without overlap (faster than their own width per frame) unless they show
// up where their motion takes them, and forgets someone hidden for longer than kMaxHiddenFrames.
#include <array>
#include <cstdint>
#include <vector>

#include "Geometry.h"
#include "Segmenter.h"
#include "Vocabulary.h"

namespace corvane::people {

class IdentityTracker {
 public:
  // Ids 1 to 16, as many as the application follows.
  static constexpr uint16_t kMaxUsers = 16;
  // Fewer shared pixels than this are edge noise, not the same body.
  static constexpr int32_t kMinOverlapPixels = 10;
  // 7 cm x 7 cm: a foot still in view at the edge, or a head over a counter, is still someone (a
  // couple of hundred pixels at 3.5 m); a sliver of an edge is not.
  static constexpr float kMinKeepAreaMm2 = 5000.0f;
  // Measured along the floor: a hand reaches at most 0.6 m from where the body stands, and a leg
  // stands under it; someone else a step away or a wall behind lies farther.
  static constexpr float kMaxPieceDistanceMm = 600.0f;
  // Two people's centres stand at least a body's width apart on the floor: a region shaped like a
  // person standing nearer than this to a user is that user's lower or upper half, cut off.
  static constexpr float kMaxSamePersonDistanceMm = 300.0f;
  // Pieces of one person seen above and below someone in front stand within 400 mm of each other on
  // the floor (the visible faces of head and legs lie apart); people in rows stand a step apart.
  // Specks under 3000 mm^2 (5 cm x 6 cm) are noise, not pieces.
  static constexpr float kMaxGroupDistanceMm = 400.0f;
  static constexpr float kMinGroupPieceAreaMm2 = 3000.0f;
  // A person who walks out of a merged region is about as big as the one who stays; a leg is not.
  static constexpr float kMinSplitAreaShare = 0.5f;
  // Two people crossing at a walk pass behind one another within a second.
  static constexpr int kMaxHiddenFrames = 30;
  // A sliver of someone passing behind another lies at most a body's width (500 mm) from their
  // centre; someone else a step away lies nearer to their own centre.
  static constexpr float kMaxRevivalDistanceMm = 500.0f;

  // idOfRegion receives each region's user id (0 = none); users receives this frame's users sorted
  // by id. runs are the regions' pixels; previousLabels holds the last frame's labels (ids this
  // tracker gave) of the whole map; floor is what the regions stand on. With depthMm and
  // previousDepthMm (this frame's and the last one's depths of the whole map) a shared pixel counts
  // only where it kept its surface, so the leg of someone walking out from behind a user does not
  // continue that user; without them every shared pixel counts.
  void assign(const std::vector<Region>& regions, const std::vector<RegionRun>& runs, const uint16_t* previousLabels,
              const Plane& floor, std::vector<uint16_t>& idOfRegion, std::vector<TrackedUser>& users,
              const uint16_t* depthMm = nullptr,
              const uint16_t* previousDepthMm = nullptr);

 private:
  // What is known of each id: in view in the last frame, or hidden for hiddenFrames frames.
  struct Track {
    bool inView = false;
    int hiddenFrames = 0;  // 0 while in view or forgotten
    int32_t pixelCount = 0;
    Vec3 centreMm;         // where the user was last seen
    Vec3 stepMm;           // per-frame motion along the floor
  };
  // Where a user not seen in this frame is expected, if they are remembered at all.
  bool expectedCentre(uint16_t id, Vec3& centre) const;
  void updateTracks(const std::array<Region, kMaxUsers + 1>& totals, const std::array<bool, kMaxUsers + 1>& isNew,
                    const Plane& floor);

  std::array<Track, kMaxUsers + 1> tracks_{};
  std::vector<int32_t> overlap_;  // region x (kMaxUsers + 1) pixel counts
};

}  // namespace corvane::people
