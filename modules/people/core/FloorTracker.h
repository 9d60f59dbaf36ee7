#pragma once
// Follows people on the floor from frame to frame and gives them their ids.
//
// Each user has a place and a velocity along the floor and is expected at place + velocity * dt,
// with dt from the frames' timestamps. This frame's people (PersonFinder) are matched to the users
// by floor distance, nearest pairs first, within a gate of gateMm plus the way a walker covers
// since the user was last placed (at most maxSpeedMmPerS, and at most maxGateGrowthMm more), but
// never onto one more maximum of a nearer user's head. A head cut by the side of the view moves no
// user: it holds the user in view it is nearest to, who is then not moved onto anything else (the
// corner of a cupboard beside someone going out). Nor is a user moved onto a small head in the
// streak of flying readings beyond them, farther than their head steps in a frame.
//
// A user whose head is not found this frame (bending, hidden behind someone's shoulder, cut by the
// side of the view) keeps their place on what the plan view shows within coastRadiusMm of where
// they are expected, nearer to them than to anyone else and not still furniture, for up to
// maxHeadlessS since their head was last seen; a user with nothing there, or with what is there
// centred within minNewcomerDistanceMm of someone whose head is found (the front of someone walking
// past where they left), is hidden; one who stands on there, as tall as a person, is followed on
// for up to maxStandingHeadlessS. A user hidden behind something walks on as expected; one who
// went out at a side edge of the view waits where they left. A hidden user is remembered for
// keepHiddenS with their id and comes back when someone is found where they are expected (not on a
// part of someone in view); then the id is free again.
//
// Someone found with no user near is a newcomer, unless they are part of a user in view: within
// minNewcomerDistanceMm (a raised hand, a second maximum of the same person; along the line of
// sight farther by the depth steps of a far head), an arm's reach away and limbDropMm below the
// user's head (an arm swung out), a small head in the streak of flying readings up to
// streakLengthMm beyond the user on the line of sight, or the far side of a body cut by the top of
// a steep view; nor is a head one cell across that no edge of the view cuts
// (minNewcomerHeadWidthMm), which confirms no newcomer either. Those not part of anyone and not a
// user yet are given out as unclaimed, for the labeller to keep their cells from a neighbour's
// column, and so are hidden users where they are expected (unless someone in view is there), so
// that what shows of them behind someone is not that someone's. Someone whose head the side of
// the view cuts follows no one and is a newcomer only farther than the widest gate from every user,
// hidden or not, and becomes a user once they have come minEntryStepMm in or show their whole head,
// clear of the side (the end of a shelf whose top the noise shows cut in one frame and not in the
// next still touches the side); a newcomer found again for confirmS becomes a new user, one missed
// for longer than newcomerMissS is forgotten. New users take the lowest id from 1 to 16 that no
// user holds, so an id lost in this frame is not handed on in the same frame; with all 16 held,
// the user hidden the longest is forgotten for them.
//
// Knobs: TrackerTuning, in mm and seconds, the same at any frame rate.
// Cost: work per user and person found, and a look at the cells around each user without a head.
// Fails for people who swap places while both are hidden, and for someone who runs faster than the
// gate widens while their head is not found.
// A head found over little body (partly hidden) finds a hidden user again, where they are expected
// and not on a limb of someone in view; it never moves a user in view. Farther than the widest
// gate from everyone hidden, not part of anyone in view, and with a head seen whole
// (minStreakHeadAreaMm2), it starts a newcomer (someone whose body furniture or the person in
// front hides, or who comes into view from beyond the sensor's range), who becomes a user once
// found with a body.
#include <cstdint>
#include <vector>

#include "Vocabulary.h"

namespace corvane::people {

struct TrackerTuning {
  // A walker covers at most 85 mm in 1/30 s; 600 mm more allows for where the head sits over the
  // feet, for noise in the head's place, and for a head found a frame late in a crowd.
  float gateMm = 700.0f;
  // People walk at up to about 2.5 m/s.
  float maxSpeedMmPerS = 2500.0f;
  // A user hidden for a while may come back a step off their expected path, not across the room.
  float maxGateGrowthMm = 1000.0f;
  // The velocity follows the measured steps with this time constant: a walker is learnt within a
  // few frames, a noisy head place moves it little.
  float velocityTimeConstantS = 0.15f;
  // People who pass behind someone are hidden for up to about two seconds.
  float keepHiddenS = 2.0f;
  // A body stands within 350 mm of where its head was expected; something needs at least a
  // hand's worth of area (50 cm^2) to hold a user, or 0.03 % of the view (92 of 640 x 480
  // pixels): a shoulder going out at the edge of the view near the sensor shows less area than a
  // hand and still hundreds of pixels, while specks of noise show a few.
  float coastRadiusMm = 350.0f;
  float minCoastAreaMm2 = 5000.0f;
  float minCoastViewShare = 0.0003f;
  // A user is followed without a head for up to 1.5 s (bending down, a head hidden behind someone
  // or cut by the edge of the view); then they are hidden until a head is found again, so a chair left behind never keeps
  // someone's id.
  float maxHeadlessS = 1.5f;
  // Longer than that, up to 20 s, only while what stands where they are reaches 1 m or more, or
  // runs on out of view at the top: someone pressed against a wall whose top runs out of view,
  // which hides their head in the plan view, a child whose head is beside an adult's shoulder, or
  // someone under the top edge of a steep view. A chair, a box or a bag left behind is lower;
  // something as tall that stays where someone vanished (a trolley, a rack) holds their id for 20 s
  // at most.
  float minStandingTopMm = 1000.0f;
  float maxStandingHeadlessS = 20.0f;
  // The heads of two people who touch lie 250 mm apart or more; maxima of one person lie nearer,
  // and so does what a user without a head is followed on when it is the body of someone beside.
  float minNewcomerDistanceMm = 250.0f;
  // Along the line of sight a head's depth jumps in steps that grow with the square of the range,
  // about 2.9 mm per m^2 (1/8 pixel of disparity with a 580 pixel focal length and a 75 mm
  // baseline: 135 mm at 6.9 m): the maxima of one far head lie up to two steps farther apart along
  // it than across it.
  float depthStepMmPerM2 = 2.9f;
  float depthStepsApart = 2.0f;
  // An arm or a hand swung out beside or behind a walker reaches up to 600 mm from under their head
  // and stays 400 mm or more below it: such a top is part of them, not someone new. A child who
  // comes in right beside an adult is new once they are that far apart.
  float limbReachMm = 600.0f;
  float limbDropMm = 400.0f;
  // Readings that mix a person's outline with what lies behind (the sensor sees both) streak away
  // from the sensor behind them, up to about 350 mm to either side of the line from the sensor
  // through their place, and show a head of a few thousand mm^2; a head seen whole shows 20 000
  // mm^2 or more. A small head in that streak is the user's, not someone new. The streak's tops
  // two cells across or more end within about 500 mm beyond the user (512 mm at most over the
  // scored scenes); a small head farther beyond is someone the user hides in part.
  float streakWidthMm = 350.0f;
  float minStreakHeadAreaMm2 = 12000.0f;
  float streakLengthMm = 700.0f;
  // A head one cell across (its cells' centres within half a cell of one another across the line
  // of sight) is too narrow to start anyone: the mixed readings of a body's outline streaking
  // behind it show as one, and so do 2 % of the heads of people already known.
  float minNewcomerHeadWidthMm = 25.0f;
  // Someone found again in the next frame, 30 ms or more later (the next frame at 30 or at 15
  // frames per second), is a new user; a flicker of noise or a hand swung away from its body shows
  // in one frame.
  float confirmS = 0.03f;
  // Someone seen only with their head cut by the side of the view is new once they have come 60 mm
  // in (a walker's step in a frame at 15 per second), at a walk: the end of a shelf or a wall cut by
  // the edge stays where it is, or jumps about with the noise faster than anyone walks.
  float minEntryStepMm = 60.0f;
  // A newcomer not found for up to 50 ms (one frame at 30 per second) is kept and found again
  // where they were: the top of a child's head 8 m away drops under a cell's minimum area in one
  // frame. Noise that comes back after two frames or more is forgotten, as is a newcomer missed in
  // a frame at 15 per second, 67 ms.
  float newcomerMissS = 0.05f;
  // A gap of more than half a second between frames is taken as half a second.
  float maxFrameGapS = 0.5f;
};

class FloorTracker {
 public:
  explicit FloorTracker(const TrackerTuning& tuning) : tuning_(tuning) {}

  // Matches this frame's people to the users and writes the users in view, sorted by id, into
  // placed; view is the plan view the people were found in.
  void update(const std::vector<PersonCandidate>& candidates, const PlanView& view, int64_t timestampUs,
              std::vector<PlacedTrack>& placed);

  // The people of this frame who are no user yet (newcomers, and someone coming in beside where
  // another left), and the hidden users where they are expected but for those expected within
  // minNewcomerDistanceMm of a user in view, with id 0: their floor columns are nobody's, not a
  // neighbour's (what shows of someone hidden behind another is not the one in front).
  const std::vector<PlacedTrack>& unclaimed() const { return unclaimed_; }

  // A placed user whose floor column got no pixel is hidden from this frame on.
  void hide(uint16_t id);

  // Forgets every user (the floor was lost).
  void clear() { tracks_.clear(); }

 private:
  struct Track {
    uint16_t id = 0;  // 0 for a newcomer not confirmed yet
    bool inView = false;
    int64_t firstSeenUs = 0;
    FloorPoint place;
    FloorPoint velocityMmPerS;
    int64_t lastSeenUs = 0;  // last frame it was placed
    int64_t lastHeadUs = 0;  // last frame its head was found
    int seedCell = -1;
    bool forgotten = false;  // its id went to a newcomer
    bool onlyCut = false;    // a newcomer seen so far only with the head cut by the view's edge
    FloorPoint firstPlace;   // where a newcomer was first found
    float topMm = 0.0f;      // the head's height when it was last found
    // Last placed at a side edge of the view: once hidden, they went out of view there, and are
    // expected back where they left rather than walking on out of sight.
    bool atViewEdge = false;
  };

  // The track is where its head was found this frame, in view.
  static void placeOnHead(Track& track, const PersonCandidate& found, int64_t nowUs);
  void predict(float dtS);
  void match(const std::vector<PersonCandidate>& candidates, std::vector<int>& trackOfCandidate, int64_t nowUs,
             float dtS);
  // Whether found may be matched to track at all (bringsBackHidden: it may find someone hidden).
  bool mayMatch(const Track& track, const PersonCandidate& found, bool bringsBackHidden) const;
  // Places a user without a head on what the plan view shows around where they are expected;
  // headRecent: their head was found within maxHeadlessS.
  bool coast(Track& track, const PlanView& view, float dtS, bool headRecent);
  void addNewcomers(const std::vector<PersonCandidate>& candidates, const std::vector<int>& trackOfCandidate,
                    int64_t nowUs);
  void confirmNewcomers(int64_t nowUs);
  // Whether found is a part of someone in view (a second maximum, an arm, a streak behind them).
  bool partOfSomeoneInView(const PersonCandidate& found) const;
  // Whether found is within the widest gate of a user (hiddenOnly: of a hidden one) or newcomer.
  bool nearWhereSomeoneIs(const PersonCandidate& found, bool hiddenOnly) const;
  void addHiddenToUnclaimed(const PlanView& view, const std::vector<PlacedTrack>& placed);
  // Whether found is a small head in the streak of flying readings behind a user at user, more
  // than fromMm beyond them.
  bool inStreakOf(FloorPoint user, const PersonCandidate& found, float fromMm) const;
  // Whether found's head, not cut by the view, is too narrow to start anyone.
  bool narrowHead(const PersonCandidate& found) const;
  // Whether a maximum at p is one more of the user's head at user (see depthStepMmPerM2).
  bool sameHead(FloorPoint user, FloorPoint p) const;
  // Whether found is one more maximum of the head of a user in view other than track, nearer to it
  // than distanceMm: it moves no one else (someone going out beside a far walker).
  bool anotherMaximumOfANearerHead(const Track& track, const PersonCandidate& found, float distanceMm) const;
  void forgetOld(int64_t nowUs);
  uint16_t freeId();

  TrackerTuning tuning_;
  std::vector<Track> tracks_;
  std::vector<int> trackOfCandidate_;
  std::vector<bool> bringsBackHidden_;  // per candidate of this frame, for match
  std::vector<PlacedTrack> unclaimed_;
  int64_t lastUs_ = 0;      // this frame's timestamp
  int64_t previousUs_ = 0;  // the last frame's
  bool started_ = false;
};

}  // namespace corvane::people
