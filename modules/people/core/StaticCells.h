#pragma once
// Learns which floor cells hold the still furniture of the room (a sofa, a shelf, a table) so that
// a person standing or walking beside them does not take them in.
//
// A cell whose top stays within topToleranceMm of the same height for learnS is still; a higher top
// (something came, or stands in front) starts it over. A still cell whose top drops stays still:
// someone in front hides part of it, or it was taken away and holds nothing to label. Cells within personCoreMm of where a
// user stood in the last frame learn nothing while the user is there, so a person standing still,
// from the first frame on or for any time, stays a person: only what lies around them is learnt.
// The top of what stood still in a cell stays known after someone comes into it (a person right
// behind a sofa shares its cells): the points up to that top are the furniture's.
//
// Knobs: StaticCellsTuning. Cost: one pass over the grid's cells, and a look around each user.
// Fails for furniture that stood against a person since before it was learnt (it stays theirs), and
// learns nothing where people stand all the time.
#include <cstdint>
#include <vector>

#include "Vocabulary.h"

namespace corvane::people {

struct StaticCellsTuning {
  // A second of the same top: longer than anyone walking past stays over one cell, short enough
  // that the furniture is known before someone stops beside it, and a chair parked is furniture
  // soon after it is let go. People are found within a fraction of that, and then never learnt.
  float learnS = 1.0f;
  // The top of a still surface moves with the depth noise, up to about 60 mm at 5 m.
  float topToleranceMm = 80.0f;
  // A person's own body stands within 300 mm of their head's place on the floor.
  float personCoreMm = 300.0f;
};

class StaticCells {
 public:
  explicit StaticCells(const StaticCellsTuning& tuning) : tuning_(tuning) {}

  // Marks view.stillCell from this frame's tops; people are the users placed in the last frame.
  void update(PlanView& view, const std::vector<PlacedTrack>& people, int64_t timestampUs);

  void clear();

 private:
  StaticCellsTuning tuning_;
  std::vector<float> learntTopMm_;
  std::vector<float> stillS_;
  std::vector<float> furnitureTopMm_;  // the top of what stood still in the cell, 0 for nothing
  std::vector<uint8_t> nearPerson_;
  int64_t lastUs_ = 0;
  bool started_ = false;
};

}  // namespace corvane::people
