/*
 * Checks how a comma-separated text becomes a fault plan. Accepted texts are judged by the plan's
 * fields, refused ones by the ok flag and the error text. Each case parses afresh, so no state
 * passes between them.
 */
#include "FaultPlan.h"

#include <gtest/gtest.h>

namespace corvane::fault {
namespace {

TEST(FaultPlan, EmptyOrUnsetMeansNoFaults) {
  // The cast gives the list one element type, as a bare nullptr would not match the string
  // literals. The lone comma shows that empty entries are skipped.
  for (const char* text : {static_cast<const char*>(nullptr), "", ","}) {
    const FaultPlanResult r = parseFaultPlan(text);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.plan.createDepth || r.plan.start || r.plan.noLabels || r.plan.waitFrom || r.plan.noFloor);
  }
}

TEST(FaultPlan, CombinesValues) {
  const FaultPlanResult r = parseFaultPlan("create-scene,wait-from:12,no-floor:3-5,max-depth-zero");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.plan.createScene);
  EXPECT_TRUE(r.plan.maxDepthZero);
  EXPECT_FALSE(r.plan.createDepth);
  ASSERT_TRUE(r.plan.waitFrom);
  EXPECT_EQ(*r.plan.waitFrom, 12u);
  ASSERT_TRUE(r.plan.noFloor);
  // Both ends of the range belong to it: 3 and 5 are inside, 2 and 6 outside.
  EXPECT_FALSE(r.plan.noFloor->contains(2));
  EXPECT_TRUE(r.plan.noFloor->contains(3));
  EXPECT_TRUE(r.plan.noFloor->contains(5));
  EXPECT_FALSE(r.plan.noFloor->contains(6));
}

TEST(FaultPlan, FrameIdsAreReadByTheirValue) {
  // Leading zeros do not count towards the size, and 4294967295 is the largest 32-bit value.
  const FaultPlanResult r = parseFaultPlan("wait-from:00000000012,no-floor:0004294967294-4294967295");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.plan.waitFrom);
  EXPECT_EQ(*r.plan.waitFrom, 12u);
  ASSERT_TRUE(r.plan.noFloor);
  EXPECT_EQ(r.plan.noFloor->first, 4294967294u);
  EXPECT_EQ(r.plan.noFloor->last, 4294967295u);
}

TEST(FaultPlan, RefusesWhatItCannotUnderstand) {
  // 4294967296 is one more than 32 bits hold; "start,bogus" shows that one bad entry refuses the
  // whole text.
  for (const char* text : {"crate-depth", "wait-from:", "wait-from:x", "no-floor:5", "no-floor:5-3",
                           "no-floor:a-b", "wait-from:99999999999", "wait-from:4294967296", "start,bogus"}) {
    const FaultPlanResult r = parseFaultPlan(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_NE(r.error.find("unknown fault"), std::string::npos) << text;
  }
}

TEST(FaultPlan, SaysThatFrameIdsStartAtOne) {
  // "no-floor:3-0" is also reversed, but the zero decides the message.
  for (const char* value : {"wait-from:0", "wait-from:000", "no-floor:0-5", "no-floor:3-0"}) {
    const FaultPlanResult r = parseFaultPlan(value);
    EXPECT_FALSE(r.ok) << value;
    EXPECT_EQ(r.error, "CORVANE_SENSOR_FAULT: \"" + std::string(value) + "\": frame ids start at 1");
  }
}

TEST(FaultPlan, RefusesASecondRangeOrStopInsteadOfDroppingTheFirst) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"no-floor:3-5,no-floor:9-12",
       "CORVANE_SENSOR_FAULT: \"no-floor:9-12\" after \"no-floor:3-5\": give only one of them"},
      {"wait-from:40,start,wait-from:20",
       "CORVANE_SENSOR_FAULT: \"wait-from:20\" after \"wait-from:40\": give only one of them"},
  };
  // The second case has another fault in between, so repeats are caught even when not adjacent.
  for (const auto& c : cases) {
    const FaultPlanResult r = parseFaultPlan(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
}  // namespace corvane::fault
