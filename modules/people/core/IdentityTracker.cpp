#include "IdentityTracker.h"

#include <algorithm>

#include "PersonShape.h"
#include "StepLearning.h"

namespace corvane::people {
namespace {

constexpr size_t kColumns = IdentityTracker::kMaxUsers + 1;

// Of the ids marked in has, the one whose centre (at) lies nearest to p along the floor (unit normal
// n), and how far; 0 and a huge distance when none is marked.
float nearestAlongFloor(const std::array<bool, kColumns>& has, const std::array<Vec3, kColumns>& at, Vec3 p, Vec3 n,
                        uint16_t& nearestId) {
  float nearest = 1e30f;
  nearestId = 0;
  for (uint16_t id = 1; id < kColumns; ++id) {
    if (!has[id]) continue;
    const float alongFloor = length(alongPlane(at[id] - p, n));
    if (alongFloor < nearest) {
      nearest = alongFloor;
      nearestId = id;
    }
  }
  return nearest;
}

}  // namespace

void IdentityTracker::assign(const std::vector<Region>& regions, const std::vector<RegionRun>& runs,
                             const uint16_t* previousLabels, const Plane& floor, std::vector<uint16_t>& idOfRegion,
                             std::vector<TrackedUser>& users, const uint16_t* depthMm,
                             const uint16_t* previousDepthMm) {
  const size_t regionCount = regions.size();
  overlap_.assign(regionCount * kColumns, 0);
  for (const RegionRun& run : runs) {
    int32_t* counts = &overlap_[static_cast<size_t>(run.region - 1) * kColumns];
    Segmenter::countKeptLabels(previousLabels, depthMm, previousDepthMm, run.start, run.length, kMaxUsers, counts);
  }

  // Each region's best previous user, and each user's region of largest overlap.
  std::vector<uint16_t> bestUser(regionCount, 0);
  std::array<int32_t, kColumns> primaryRegion;
  std::array<int32_t, kColumns> primaryOverlap{};
  primaryRegion.fill(-1);
  for (size_t r = 0; r < regionCount; ++r) {
    // Column 0 counts the pixels no user had; it never wins.
    int32_t most = kMinOverlapPixels - 1;
    for (uint16_t id = 1; id <= kMaxUsers; ++id) {
      const int32_t shared = overlap_[r * kColumns + id];
      if (shared > most) {
        most = shared;
        bestUser[r] = id;
      }
    }
    const uint16_t id = bestUser[r];
    if (id != 0 && most > primaryOverlap[id]) {
      primaryOverlap[id] = most;
      primaryRegion[id] = static_cast<int32_t>(r);
    }
  }

  // Where the users seen in this frame stand (their main regions), and where the remembered users
  // not seen in it are expected.
  std::array<bool, kColumns> seen{};
  std::array<Vec3, kColumns> seenAt{};
  std::array<bool, kColumns> expected{};
  std::array<Vec3, kColumns> expectedAt{};
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    seen[id] = primaryRegion[id] >= 0;
    if (seen[id]) seenAt[id] = regions[static_cast<size_t>(primaryRegion[id])].centreOfMass();
    expected[id] = !seen[id] && expectedCentre(id, expectedAt[id]);
  }

  idOfRegion.assign(regionCount, 0);
  std::vector<std::vector<size_t>> newcomers;  // each the regions of one new user
  for (size_t r = 0; r < regionCount; ++r) {
    const uint16_t id = bestUser[r];
    if (id != 0 && primaryRegion[id] == static_cast<int32_t>(r)) idOfRegion[r] = id;
  }
  std::vector<size_t> orphans;
  for (size_t r = 0; r < regionCount; ++r) {
    const uint16_t id = bestUser[r];
    if (id != 0 && primaryRegion[id] == static_cast<int32_t>(r)) continue;
    const Vec3 centre = regions[r].centreOfMass();
    uint16_t nearestId = 0;
    const float distance = nearestAlongFloor(seen, seenAt, centre, floor.normal, nearestId);
    // Someone who was hidden, coming out again or showing a sliver of themselves.
    uint16_t hiddenId = 0;
    const float hiddenDistance = nearestAlongFloor(expected, expectedAt, centre, floor.normal, hiddenId);
    if (hiddenId != 0 && hiddenDistance <= kMaxRevivalDistanceMm && hiddenDistance < distance &&
        regions[r].areaMm2 >= kMinGroupPieceAreaMm2) {
      idOfRegion[r] = hiddenId;
      continue;
    }
    const bool person = PersonShape::looksLikePerson(regions[r]);
    const bool bigEnough = id == 0 || regions[r].areaMm2 >= kMinSplitAreaShare *
                                                             regions[static_cast<size_t>(primaryRegion[id])].areaMm2;
    if (person && bigEnough && distance > kMaxSamePersonDistanceMm) {
      newcomers.push_back({r});
    } else if (distance <= kMaxPieceDistanceMm) {
      idOfRegion[r] = nearestId;
    } else if (id == 0 && regions[r].areaMm2 >= kMinGroupPieceAreaMm2) {
      orphans.push_back(r);
    }
  }

  // Pieces of no one where a newcomer stands are the newcomer's: a shoulder cut off by the edge of
  // the view as they come in. Farther off, a piece is more likely someone coming in beside them.
  const size_t singleNewcomers = newcomers.size();
  orphans.erase(std::remove_if(orphans.begin(), orphans.end(),
                               [&](size_t r) {
                                 const Vec3 centre = regions[r].centreOfMass();
                                 float nearest = kMaxGroupDistanceMm;
                                 std::vector<size_t>* nearestNewcomer = nullptr;
                                 for (size_t n = 0; n < singleNewcomers; ++n) {
                                   const Vec3 offset = regions[newcomers[n][0]].centreOfMass() - centre;
                                   const float alongFloor = length(alongPlane(offset, floor.normal));
                                   if (alongFloor <= nearest) {
                                     nearest = alongFloor;
                                     nearestNewcomer = &newcomers[n];
                                   }
                                 }
                                 if (nearestNewcomer == nullptr) return false;
                                 nearestNewcomer->push_back(r);
                                 return true;
                               }),
                orphans.end());

  // Pieces of no one that stand together on the floor and look like a person together are a
  // newcomer: someone in a back row, their head above and their legs below the people in front.
  std::vector<int> groupOf(orphans.size(), -1);
  for (size_t a = 0; a < orphans.size(); ++a) {
    if (groupOf[a] >= 0) continue;
    groupOf[a] = static_cast<int>(a);
    std::vector<size_t> group{orphans[a]};
    Region together = regions[orphans[a]];
    for (size_t b = a + 1; b < orphans.size(); ++b) {
      if (groupOf[b] >= 0) continue;
      const Vec3 offset = regions[orphans[b]].centreOfMass() - regions[orphans[a]].centreOfMass();
      if (length(alongPlane(offset, floor.normal)) > kMaxGroupDistanceMm) continue;
      groupOf[b] = static_cast<int>(a);
      group.push_back(orphans[b]);
      const Region& piece = regions[orphans[b]];
      together.areaMm2 += piece.areaMm2;
      together.lowestMm = std::min(together.lowestMm, piece.lowestMm);
      together.highestMm = std::max(together.highestMm, piece.highestMm);
      together.leftMm = std::min(together.leftMm, piece.leftMm);
      together.rightMm = std::max(together.rightMm, piece.rightMm);
      together.hiddenBelowPixels += piece.hiddenBelowPixels;
    }
    if (group.size() >= 2 && PersonShape::piecesLookLikePerson(together)) newcomers.push_back(group);
  }

  // Ids of the last frame's users, and of those who came back, are taken.
  std::array<bool, kColumns> taken{};
  for (uint16_t id = 1; id <= kMaxUsers; ++id) taken[id] = tracks_[id].inView;
  for (size_t r = 0; r < regionCount; ++r) taken[idOfRegion[r]] = true;
  std::array<bool, kColumns> isNew{};
  for (const std::vector<size_t>& regionsOfNewcomer : newcomers) {
    for (uint16_t id = 1; id <= kMaxUsers; ++id) {
      if (!taken[id]) {
        taken[id] = true;
        isNew[id] = true;
        for (size_t r : regionsOfNewcomer) idOfRegion[r] = id;
        break;
      }
    }
  }

  // Sum each user's regions; a user showing too little of themselves is gone.
  std::array<Region, kColumns> totals{};
  for (size_t r = 0; r < regionCount; ++r) {
    const uint16_t id = idOfRegion[r];
    if (id == 0) continue;
    Region& t = totals[id];
    t.pixelCount += regions[r].pixelCount;
    t.sumXMm += regions[r].sumXMm;
    t.sumYMm += regions[r].sumYMm;
    t.sumZMm += regions[r].sumZMm;
    t.areaMm2 += regions[r].areaMm2;
  }
  for (size_t r = 0; r < regionCount; ++r) {
    const uint16_t id = idOfRegion[r];
    if (id != 0 && totals[id].areaMm2 < kMinKeepAreaMm2) idOfRegion[r] = 0;
  }

  users.clear();
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    Region& t = totals[id];
    if (t.pixelCount == 0 || t.areaMm2 < kMinKeepAreaMm2) {
      t.pixelCount = 0;
      continue;
    }
    users.push_back({id, t.pixelCount, t.centreOfMass()});
  }
  updateTracks(totals, isNew, floor);
}

bool IdentityTracker::expectedCentre(uint16_t id, Vec3& centre) const {
  const Track& t = tracks_[id];
  if (!t.inView && t.hiddenFrames == 0) return false;
  centre = t.centreMm + static_cast<float>(t.hiddenFrames + 1) * t.stepMm;
  return true;
}

void IdentityTracker::updateTracks(const std::array<Region, kMaxUsers + 1>& totals,
                                   const std::array<bool, kMaxUsers + 1>& isNew, const Plane& floor) {
  for (uint16_t id = 1; id <= kMaxUsers; ++id) {
    Track& t = tracks_[id];
    const Region& now = totals[id];
    if (now.pixelCount == 0) {
      // Gone from view: remembered for a while, then forgotten.
      if (t.inView || t.hiddenFrames > 0) ++t.hiddenFrames;
      t.inView = false;
      if (t.hiddenFrames > kMaxHiddenFrames) t = Track{};
      continue;
    }
    const Vec3 centre = now.centreOfMass();
    if (isNew[id] || (!t.inView && t.hiddenFrames == 0)) {
      t = Track{};
    } else if (t.inView && stepLearning::comparable(float(now.pixelCount), float(t.pixelCount))) {
      t.stepMm = stepLearning::blend(t.stepMm, alongPlane(centre - t.centreMm, floor.normal));
    }
    t.inView = true;
    t.hiddenFrames = 0;
    t.pixelCount = now.pixelCount;
    t.centreMm = centre;
  }
}

}  // namespace corvane::people
