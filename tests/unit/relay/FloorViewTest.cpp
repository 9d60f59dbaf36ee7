// What the floor view keeps: people where the relay last put them, a bounded log read once per page,
// and each input's rate and silence.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FloorView.h"

namespace corvane::relay {
namespace {

using nlohmann::json;

// Sets the position alone; the other figures keep their defaults, as the tests here look only at
// where a person stands.
TrackerMessage track(int32_t slot, float x, float z) {
  TrackFigures f;
  f.floorXMm = x;
  f.floorZMm = z;
  return makeTrackMessage(slot, f);
}

TEST(FloorView, ShowsEachPersonWhereTheyWereLastSentAndLogsBirthsAndDeaths) {
  // Each sensor is a name with its x, z, heading and downward tilt, in that order; the two
  // headings differ in sign so that a mix-up would show.
  FloorView view({{"left", {-1500, 0, 15, 25}}, {"right", {1500, 0, -15, 30}}});
  const json room = json::parse(view.roomJson());
  ASSERT_EQ(room["sensors"].size(), 2u);
  EXPECT_EQ(room["sensors"][1]["name"], "right");
  EXPECT_EQ(room["sensors"][1]["headingDeg"], -15);

  // The second argument is the clock that snapshots measure ages against, the third the wall time
  // that goes into the log entry.
  view.onOutput(makeSlotMessage(MessageKind::Birth, 3), 1000, 1'700'000'000'000);
  // A randinit leaves no log entry: the log below still has one line.
  view.onOutput(makeSlotMessage(MessageKind::Randinit, 3), 1000, 1'700'000'000'000);
  // The page's own place in the log. Each snapshot starts from it and moves it on, so it has to be
  // kept between calls.
  uint64_t seq = 0;
  json snap = json::parse(view.snapshotJson(1010, seq));
  EXPECT_TRUE(snap["people"].empty()) << "no position before the first track";
  ASSERT_EQ(snap["log"].size(), 1u);
  EXPECT_EQ(snap["log"][0]["text"], "birth 3");
  EXPECT_EQ(snap["log"][0]["wallMs"], 1'700'000'000'000);

  view.onOutput(track(3, -1000.4f, 2999.6f), 1020, 0);
  // Replaces the earlier position. Whole millimetres are rounded, not cut: 3100.7 becomes 3101;
  // the age is 1100 - 1050 = 50.
  view.onOutput(track(3, -900.2f, 3100.7f), 1050, 0);
  snap = json::parse(view.snapshotJson(1100, seq));
  ASSERT_EQ(snap["people"].size(), 1u);
  EXPECT_EQ(snap["people"][0]["slot"], 3);
  EXPECT_EQ(snap["people"][0]["xMm"], -900);
  EXPECT_EQ(snap["people"][0]["zMm"], 3101);
  EXPECT_EQ(snap["people"][0]["ageMs"], 50);
  EXPECT_TRUE(snap["log"].empty()) << "a page gets each log entry once";

  view.onOutput(makeSlotMessage(MessageKind::Death, 3), 1200, 5);
  snap = json::parse(view.snapshotJson(1210, seq));
  EXPECT_TRUE(snap["people"].empty());
  ASSERT_EQ(snap["log"].size(), 1u);
  EXPECT_EQ(snap["log"][0]["text"], "death 3");
  // A page opened now gets the whole log.
  uint64_t fresh = 0;
  // Two entries, birth and death: the tracks in between were never logged.
  EXPECT_EQ(json::parse(view.snapshotJson(1210, fresh))["log"].size(), 2u);
}

TEST(FloorView, TheLogKeepsItsLastEntriesOnly) {
  FloorView view({});
  // i serves as both times, so the newest entry is known by its wall time, 499.
  for (int i = 0; i < 500; ++i) view.onOutput(makeSlotMessage(i % 2 ? MessageKind::Death : MessageKind::Birth, 1), i, i);
  uint64_t seq = 0;
  const json snap = json::parse(view.snapshotJson(500, seq));
  ASSERT_EQ(snap["log"].size(), FloorView::kLogEntries);
  EXPECT_EQ(snap["log"].back()["wallMs"], 499);
  // The place counts all entries ever logged, not those kept, so it still holds after old ones are
  // dropped.
  EXPECT_EQ(seq, 500u);
}

TEST(FloorView, EachInputsRateAndSilence) {
  FloorView view({{"a", {}}, {"b", {}}});
  uint64_t seq = 0;
  json snap = json::parse(view.snapshotJson(0, seq));
  // Null, not 0, until the first message: 0 would read as heard just now.
  EXPECT_TRUE(snap["sensors"][0]["sinceLastMs"].is_null());
  for (int k = 0; k < 30; ++k) view.onInput(0, 10'000 + k * 33);  // 30 in the second from 10 s
  view.onInput(1, 10'500);
  // The rate is that of the last whole second, 10 000 to 10 999. A second sliding back from 11 200
  // would catch only k = 7 to 29, which is 23 messages and not 30.
  snap = json::parse(view.snapshotJson(11'200, seq));
  EXPECT_EQ(snap["sensors"][0]["ratePerS"], 30);
  EXPECT_EQ(snap["sensors"][0]["sinceLastMs"], 11'200 - (10'000 + 29 * 33));
  EXPECT_EQ(snap["sensors"][1]["ratePerS"], 1);
  // Quiet since: the rate falls to 0 and the silence grows.
  snap = json::parse(view.snapshotJson(13'000, seq));
  EXPECT_EQ(snap["sensors"][0]["ratePerS"], 0);
  EXPECT_EQ(snap["sensors"][1]["sinceLastMs"], 2'500);
}

}  // namespace
}  // namespace corvane::relay
