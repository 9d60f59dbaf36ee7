/*
 * Scores each frame's user labels and reported floor against ground truth, and sums the results
 * for a whole scene. addFrame first turns the two label maps into a person-by-user table of shared
 * pixels, then marks who touches the border and who is partly hidden, because the matching and
 * entry rules read all three. Events against the previous frame are judged next, while the stored
 * per-person states still describe that frame, and only then do those states move on. score()
 * works on a copy of the totals, closing waits that are still open, so frames can be added after
 * it. Frames must come in rising order, since each is compared with the one before.
 */
#include "SceneScorer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace corvane::scoring {
namespace {

// One slot for every value a uint16_t can hold, so a label from a map indexes the tables directly
// without a range check.
constexpr size_t kLabelValues = 65536;

// A normal of no length, or a number that is not finite, is no plane at all: infinitely wrong (and
// never a NaN, which the worst-of-all maximum would pass over).
bool usablePlane(const Plane& plane) {
  const double n = length(plane.normal);
  return std::isfinite(n) && n > 0.0 && std::isfinite(plane.point.x) && std::isfinite(plane.point.y) &&
         std::isfinite(plane.point.z);
}

// Needs a vector of non-zero length; both callers check with usablePlane first.
scene::Vec3 unit(scene::Vec3 v) { return (1.0 / length(v)) * v; }

}  // namespace

double floorNormalErrorDeg(const Plane& truth, const Plane& reported) {
  if (!usablePlane(truth) || !usablePlane(reported)) return std::numeric_limits<double>::infinity();
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN, hence
  // the clamp.
  const double cosine = std::clamp(dot(unit(truth.normal), unit(reported.normal)), -1.0, 1.0);
  return std::acos(cosine) * 180.0 / M_PI;
}

double floorOffsetErrorMm(const Plane& truth, const Plane& reported) {
  if (!usablePlane(truth) || !usablePlane(reported)) return std::numeric_limits<double>::infinity();
  const scene::Vec3 n = unit(truth.normal);
  // The foot of the perpendicular from the origin to the true plane. With normal (0, 1, 0) and
  // point (0, -1500, 3000) it is (0, -1500, 0); a reported plane with the same normal through (0,
  // -1480, 2000) is then 20 mm off. The absolute value below makes a flipped reported normal give
  // the same offset.
  const scene::Vec3 cameraFoot = dot(n, truth.point) * n;
  return std::fabs(dot(unit(reported.normal), cameraFoot - reported.point));
}

std::string describe(const ScoreEvent& e) {
  const std::string at = "frame " + std::to_string(e.frame) + ": ";
  const std::string person = "person " + std::to_string(e.person);
  const std::string user = "user " + std::to_string(e.user);
  switch (e.kind) {
    case ScoreEvent::Kind::IdSwitch:
      return at + person + " switched from user " + std::to_string(e.previousUser) + " to " + user;
    case ScoreEvent::Kind::SpuriousLost:
      return at + user + " lost while " + person + " is in view";
    case ScoreEvent::Kind::SpuriousNew:
      // Person 0 marks a new user that no person is matched to, so the text names nobody.
      return at + "new " + user + (e.person != 0 ? " for " + person + ", who had a user" : ", which is no person's user");
    case ScoreEvent::Kind::Entry:
      return at + person + " fully in view, " +
             (e.labelled ? "labelled after " + std::to_string(e.entryFrames) + " frames"
                         : "unlabelled for " + std::to_string(e.entryFrames) + " frames");
    case ScoreEvent::Kind::Start:
      return at + person + " in view from the first frame, " +
             (e.labelled ? "labelled after " + std::to_string(e.entryFrames) + " frames"
                         : "unlabelled for " + std::to_string(e.entryFrames) + " frames");
    case ScoreEvent::Kind::FalseUser:
      return at + user + " is no person's user";
  }
  // Reached only by a value outside the enumerators, as every case above returns.
  return at + "unknown event";
}

SceneScorer::SceneScorer(int width, int height, std::optional<Plane> trueFloor, ScoringRules rules)
    : width_(width),
      height_(height),
      trueFloor_(trueFloor),
      rules_(rules),
      personIndex_(kLabelValues, -1),
      userIndex_(kLabelValues, -1) {
  if (width <= 0 || height <= 0) {
    throw std::invalid_argument("label maps of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels cannot be scored");
  }
  // Label 0 is "none" in both maps: always index 0.
  personIndex_[0] = 0;
  userIndex_[0] = 0;
  totals_.hasTrueFloor = trueFloor.has_value();
}

// Finds the labels present and gives them small indices, so the overlap table is sized by the
// labels in this frame and not by 65536 squared. Relies on both index tables holding -1 for every
// label but 0 on entry, which the end of addFrame restores.
void SceneScorer::countLabels(const uint16_t* truth, const uint16_t* users) {
  const size_t pixels = static_cast<size_t>(width_) * height_;
  counts_.people.assign(1, 0);
  counts_.users.assign(1, 0);
  for (size_t i = 0; i < pixels; ++i) {
    if (personIndex_[truth[i]] < 0) {
      // A provisional 0 only marks the label as seen, so it is listed once; the real index is set
      // after sorting.
      personIndex_[truth[i]] = 0;
      counts_.people.push_back(truth[i]);
    }
    if (userIndex_[users[i]] < 0) {
      userIndex_[users[i]] = 0;
      counts_.users.push_back(users[i]);
    }
  }
  // Ascending order is relied on later: ties between users go to the lower id, and the user list
  // kept for the next frame is binary searched. Slot 0 stays out of the sort because it must
  // remain "none".
  std::sort(counts_.people.begin() + 1, counts_.people.end());
  std::sort(counts_.users.begin() + 1, counts_.users.end());
  for (size_t k = 1; k < counts_.people.size(); ++k) personIndex_[counts_.people[k]] = static_cast<int32_t>(k);
  for (size_t k = 1; k < counts_.users.size(); ++k) userIndex_[counts_.users[k]] = static_cast<int32_t>(k);

  const size_t stride = counts_.users.size();
  // One row per person and one column per user, the layout FrameCounts::at reads.
  counts_.overlap.assign(counts_.people.size() * stride, 0);
  for (size_t i = 0; i < pixels; ++i) {
    ++counts_.overlap[static_cast<size_t>(personIndex_[truth[i]]) * stride + static_cast<size_t>(userIndex_[users[i]])];
  }
}

void SceneScorer::markBorderPeople(const uint16_t* truth) {
  counts_.personTouchesBorder.assign(counts_.people.size(), 0);
  // A margin of 0 or less still tests the outermost pixels.
  const int margin = std::max(rules_.borderMarginPixels, 1);
  for (int row = 0; row < height_; ++row) {
    const bool edgeRow = row < margin || row >= height_ - margin;
    const uint16_t* line = truth + static_cast<size_t>(row) * width_;
    for (int column = 0; column < width_; ++column) {
      // Jumps over the middle of an inner row: at width 640 and margin 2, columns 0, 1, 638 and
      // 639 are read. When the two margins meet or overlap there is no jump and the whole row is
      // read.
      if (!edgeRow && column == margin && width_ - margin > margin) column = width_ - margin;
      if (line[column] != 0) counts_.personTouchesBorder[static_cast<size_t>(personIndex_[line[column]])] = 1;
    }
  }
}

// Looks left, right, up and down from each of a person's pixels that has a reading, and compares
// how many are on the outline with how many have someone nearer beside them. A pixel counts at
// most once in each tally, however many directions agree.
void SceneScorer::markPeopleHiddenInPart(const uint16_t* truth, const uint16_t* depth) {
  counts_.personHiddenInPart.assign(counts_.people.size(), 0);
  if (depth == nullptr) return;
  std::vector<uint32_t> outline(counts_.people.size(), 0);
  std::vector<uint32_t> hiding(counts_.people.size(), 0);
  for (int row = 0; row < height_; ++row) {
    for (int column = 0; column < width_; ++column) {
      const size_t i = static_cast<size_t>(row) * width_ + column;
      const uint16_t person = truth[i];
      if (person == 0 || depth[i] == 0) continue;
      bool onOutline = false;
      bool besideNearer = false;
      // The first reading that way, past the sensor's shadow and dropouts, which have none.
      const auto look = [&](int dColumn, int dRow) {
        int c = column + dColumn;
        int r = row + dRow;
        for (int step = 0; step < rules_.maxGapPixels && c >= 0 && c < width_ && r >= 0 && r < height_; ++step) {
          const size_t j = static_cast<size_t>(r) * width_ + c;
          if (depth[j] != 0) {
            // The same person right next door means this direction is inside the body. The same
            // person found only after a gap still makes an outline pixel, but not a hidden one.
            if (truth[j] == person && step == 0) return;
            onOutline = true;
            // With a gap of 200 mm, a pixel at 3000 mm is beside someone nearer if the other reads
            // 2799 mm or less; 2800 is not enough. Label 0 never hides anyone here, so furniture
            // in front does not count.
            besideNearer = besideNearer || (truth[j] != 0 && truth[j] != person && depth[j] + rules_.hidingGapMm < depth[i]);
            return;
          }
          c += dColumn;
          r += dRow;
        }
        // No reading within reach, or the edge of the image: outline, with nobody seen in front.
        onOutline = true;
      };
      look(-1, 0);
      look(1, 0);
      look(0, -1);
      look(0, 1);
      const size_t p = static_cast<size_t>(personIndex_[person]);
      outline[p] += onOutline;
      hiding[p] += besideNearer;
    }
  }
  for (size_t p = 1; p < outline.size(); ++p) {
    // Strictly more than the percentage: at 25, 25 of 100 outline pixels is not hidden and 26 is.
    // A person with no outline pixels compares 0 with 0 and is not hidden. The 64-bit products
    // keep large counts from wrapping.
    counts_.personHiddenInPart[p] = uint64_t(hiding[p]) * 100 > uint64_t(outline[p]) * rules_.hiddenOutlinePercent;
  }
}

void SceneScorer::recordEntry(uint32_t frame, uint16_t person, uint32_t frames, bool labelled) {
  ++totals_.entries;
  // value_or(0) makes the figure present after the first entry even if its latency is 0, which
  // differs from having no entries.
  totals_.worstEntryFrames = std::max(totals_.worstEntryFrames.value_or(0), frames);
  if (!labelled) ++totals_.entriesNeverLabelled;
  ScoreEvent e{ScoreEvent::Kind::Entry, frame, person};
  e.entryFrames = frames;
  e.labelled = labelled;
  totals_.events.push_back(e);
}

// Takes the totals to write to, so score() can record open starts in its copy while addFrame
// records into the real ones.
void SceneScorer::recordStart(uint16_t person, uint32_t frames, bool labelled, SceneScore& totals) const {
  ++totals.starts;
  totals.worstStartFrames = std::max(totals.worstStartFrames.value_or(0), frames);
  if (!labelled) ++totals.startsNeverLabelled;
  // A labelled start is dated at the frame its user came, an unlabelled one at the first frame.
  ScoreEvent e{ScoreEvent::Kind::Start, firstFrameIndex_ + (labelled ? frames : 0), person};
  e.entryFrames = frames;
  e.labelled = labelled;
  totals.events.push_back(e);
}

void SceneScorer::addFrame(uint32_t frameIndex, const uint16_t* truthLabels, const uint16_t* userLabels,
                           const std::optional<Plane>& reportedFloor, const uint16_t* depth) {
  // Checked before anything is changed, so a rejected frame leaves the scorer as it was. The flag
  // is needed because 0 is a valid first index.
  if (!firstFrame_ && frameIndex <= lastFrame_) {
    throw std::invalid_argument("frame " + std::to_string(frameIndex) + " given after frame " +
                                std::to_string(lastFrame_));
  }
  if (firstFrame_) firstFrameIndex_ = frameIndex;
  countLabels(truthLabels, userLabels);
  markBorderPeople(truthLabels);
  markPeopleHiddenInPart(truthLabels, depth);
  const size_t peopleHere = counts_.people.size();
  const size_t usersHere = counts_.users.size();

  std::vector<uint32_t> personPixels(peopleHere, 0);
  std::vector<uint32_t> userPixels(usersHere, 0);
  std::vector<size_t> userOf(peopleHere, 0);  // index into counts_.users, 0 = none
  std::vector<uint8_t> isSomeonesUser(usersHere, 0);
  for (size_t p = 0; p < peopleHere; ++p) {
    for (size_t u = 0; u < usersHere; ++u) {
      const uint32_t n = counts_.at(p, u);
      personPixels[p] += n;
      userPixels[u] += n;
    }
    // The share rounded up: 5 percent of 210 pixels is 10.5, so 11 are needed, while 200 pixels
    // need exactly 10.
    const uint64_t least = (uint64_t(personPixels[p]) * uint64_t(rules_.minUserSharePercent) + 99) / 100;
    uint32_t best = 0;
    for (size_t u = 1; u < usersHere; ++u) {
      const uint32_t n = counts_.at(p, u);
      // Strictly greater keeps the earlier, lower id on a tie, and with best starting at 0 a user
      // sharing no pixels cannot win even if the share rule is 0.
      if (p != 0 && n > best && n >= least) {
        best = n;
        userOf[p] = u;
      }
    }
    // Also done for people too small to be in view, so a user on a sliver of a person is not a
    // false user. Slot 0 may be set too, but the loops that read this start at 1.
    if (p != 0) isSomeonesUser[userOf[p]] = 1;
  }
  const auto inViewNow = [&](uint16_t person) {
    const int32_t p = personIndex_[person];
    // A person absent from this frame has index -1 and so is not in view, which lets this be asked
    // about anyone in people_.
    return p > 0 && personPixels[static_cast<size_t>(p)] >= static_cast<uint32_t>(rules_.minInViewPixels);
  };

  // User events against the last frame, before the people's states move on.
  for (uint16_t user : usersLastFrame_) {
    if (userIndex_[user] > 0) continue;
    for (const auto& [person, state] : people_) {
      // userLastFrame is cleared when a person leaves view, so a match means they were in view in
      // the last frame too. The break counts a lost user once even if several people shared it.
      if (state.userLastFrame == user && inViewNow(person)) {
        ++totals_.spuriousLostUsers;
        totals_.events.push_back({ScoreEvent::Kind::SpuriousLost, frameIndex, person, user});
        break;
      }
    }
  }
  for (size_t u = 1; u < usersHere; ++u) {
    if (std::binary_search(usersLastFrame_.begin(), usersLastFrame_.end(), counts_.users[u])) continue;
    bool forANewPerson = false;
    uint16_t owner = 0;
    for (size_t p = 1; p < peopleHere && !forANewPerson; ++p) {
      if (userOf[p] != u) continue;
      owner = counts_.people[p];
      const auto known = people_.find(owner);
      // One matched person without a user in the last frame, be they unknown, out of view or
      // unlabelled, is enough to excuse the new id.
      forANewPerson = known == people_.end() || known->second.userLastFrame == 0;
    }
    if (!forANewPerson) {
      ++totals_.spuriousNewUsers;
      totals_.events.push_back({ScoreEvent::Kind::SpuriousNew, frameIndex, owner, counts_.users[u]});
    }
  }
  std::vector<uint16_t> falseUsers;
  for (size_t u = 1; u < usersHere; ++u) {
    if (isSomeonesUser[u]) continue;
    ++totals_.falseUserFrames;
    falseUsers.push_back(counts_.users[u]);
    // The figure grows in every frame but the event marks only the onset: a user false in frames
    // 10 to 14 adds 5 and gives one event, at 10. The list is built in ascending order, as this
    // search needs.
    if (!std::binary_search(falseUsersLastFrame_.begin(), falseUsersLastFrame_.end(), counts_.users[u])) {
      totals_.events.push_back({ScoreEvent::Kind::FalseUser, frameIndex, 0, counts_.users[u]});
    }
  }
  falseUsersLastFrame_ = std::move(falseUsers);

  const auto endStretch = [&](uint16_t person, PersonState& state) {
    if (state.awaitingLabel) {
      // Both ends count: fully in view from frame 40 and last seen in 49 gives 10 frames.
      recordEntry(state.fullEntryFrame, person, state.lastInViewFrame - state.fullEntryFrame + 1, false);
    }
    if (state.awaitingStartLabel) recordStart(person, state.lastInViewFrame - firstFrameIndex_ + 1, false, totals_);
    // Must come before the reset, which clears the user. A stretch without any user leaves an
    // older record in place.
    if (state.stretchUser != 0) lastSeen_[person] = {state.stretchUser, state.lastInViewFrame};
    state = PersonState{};
  };
  for (auto& [person, state] : people_) {
    if (state.inView && !inViewNow(person)) endStretch(person, state);
  }
  for (size_t p = 1; p < peopleHere; ++p) {
    const uint16_t person = counts_.people[p];
    if (!inViewNow(person)) continue;
    PersonState& state = people_[person];
    const size_t u = userOf[p];
    const uint16_t user = counts_.users[u];
    const uint32_t shared = counts_.at(p, u);
    // Intersection over union: 1000 person pixels and 900 user pixels sharing 800 give 800 / 1100,
    // about 0.73. The user's pixels on background or on other people enlarge the union.
    inViewIoU_.push_back(u == 0 ? 0.0 : static_cast<double>(shared) / (personPixels[p] + userPixels[u] - shared));
    if (!state.inView) {
      state.stretchStartFrame = frameIndex;
      // The first frame opens a start and later ones an entry, never both for one stretch; someone
      // present at the start who leaves and returns does become an entry.
      state.awaitingFullEntry = !firstFrame_;
      state.awaitingStartLabel = firstFrame_;
    }
    if (user != 0) {
      // The first user of a stretch against the one the person left with, if they were away briefly.
      uint16_t before = state.stretchUser;
      const auto seen = lastSeen_.find(person);
      if (before == 0 && seen != lastSeen_.end()) {
        // Counts the frames away up to the return into view, not up to the new user. Last seen at
        // 100 and back at 161 is 60 away, still held to the old id; back at 162 is not. The record
        // is dropped either way, so it is used for one return only.
        if (state.stretchStartFrame - seen->second.frame - 1 <= rules_.keepIdFrames) before = seen->second.user;
        lastSeen_.erase(seen);
      }
      if (before != 0 && before != user) {
        ++totals_.idSwitches;
        ScoreEvent e{ScoreEvent::Kind::IdSwitch, frameIndex, person, user};
        e.previousUser = before;
        totals_.events.push_back(e);
      }
      state.stretchUser = user;
    }
    if (state.awaitingStartLabel && user != 0) {
      recordStart(person, frameIndex - firstFrameIndex_, true, totals_);
      state.awaitingStartLabel = false;
    }
    // Back at the edge before a user came: what looked whole was someone still coming in, whose
    // part beyond the edge was hidden behind someone in front. The entry starts again.
    if (state.awaitingLabel && user == 0 && counts_.personTouchesBorder[p]) {
      state.awaitingLabel = false;
      state.awaitingFullEntry = true;
    }
    if (state.awaitingFullEntry && !counts_.personTouchesBorder[p] && !counts_.personHiddenInPart[p]) {
      state.awaitingFullEntry = false;
      state.awaitingLabel = true;
      state.fullEntryFrame = frameIndex;
    }
    // Tested after the full-entry step so that a person who already has a user when first fully in
    // view gets latency 0.
    if (state.awaitingLabel && user != 0) {
      recordEntry(state.fullEntryFrame, person, frameIndex - state.fullEntryFrame, true);
      state.awaitingLabel = false;
    }
    state.inView = true;
    state.lastInViewFrame = frameIndex;
    state.userLastFrame = user;
  }
  totals_.inViewPersonFrames = inViewIoU_.size();

  if (reportedFloor) {
    if (!totals_.firstFloorFrame) totals_.firstFloorFrame = frameIndex;
    if (trueFloor_) {
      // An unusable reported plane gives infinity, which then stays the worst for the rest of the
      // scene.
      totals_.worstFloorNormalErrorDeg =
          std::max(totals_.worstFloorNormalErrorDeg.value_or(0.0), floorNormalErrorDeg(*trueFloor_, *reportedFloor));
      totals_.worstFloorOffsetErrorMm =
          std::max(totals_.worstFloorOffsetErrorMm.value_or(0.0), floorOffsetErrorMm(*trueFloor_, *reportedFloor));
    }
  } else {
    ++totals_.framesWithoutFloor;
  }

  usersLastFrame_.assign(counts_.users.begin() + 1, counts_.users.end());
  // Clears only the labels used, far cheaper than refilling 65536 entries per frame. Label 0 keeps
  // its index.
  for (size_t p = 1; p < peopleHere; ++p) personIndex_[counts_.people[p]] = -1;
  for (size_t u = 1; u < usersHere; ++u) userIndex_[counts_.users[u]] = -1;
  ++totals_.frames;
  firstFrame_ = false;
  lastFrame_ = frameIndex;
}

SceneScore SceneScorer::score() const {
  SceneScore s = totals_;
  // People still waiting for a label when the frames end.
  for (const auto& [person, state] : people_) {
    if (state.awaitingStartLabel) recordStart(person, state.lastInViewFrame - firstFrameIndex_ + 1, false, s);
    if (!state.awaitingLabel) continue;
    const uint32_t frames = state.lastInViewFrame - state.fullEntryFrame + 1;
    ++s.entries;
    ++s.entriesNeverLabelled;
    s.worstEntryFrames = std::max(s.worstEntryFrames.value_or(0), frames);
    ScoreEvent e{ScoreEvent::Kind::Entry, state.fullEntryFrame, person};
    e.entryFrames = frames;
    e.labelled = false;
    s.events.push_back(e);
  }
  // Entries are dated at their full-entry frame but added when they end, so the list is not in
  // frame order until sorted. A stable sort keeps the order of events within a frame.
  std::stable_sort(s.events.begin(), s.events.end(),
                   [](const ScoreEvent& a, const ScoreEvent& b) { return a.frame < b.frame; });
  if (!inViewIoU_.empty()) {
    std::vector<double> sorted = inViewIoU_;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    // With 4 values this is the mean of sorted[1] and sorted[2], with 5 it is sorted[2].
    s.medianIoU = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    s.worstIoU = sorted.front();
  }
  return s;
}

}  // namespace corvane::scoring
