// Scene descriptions: a valid one is read field by field, and every kind of malformed one is refused
// with a message naming the source, the place and the fault.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "SceneFixtures.h"
#include "SceneParser.h"

namespace corvane::scene {
namespace {

// Checks that scene JSON turns into a Scene with the expected values, or into an error text that
// matches word for word. Two larger valid documents are parsed untouched, and most refusal cases
// are then built by swapping one piece of their text, so a refusal can be traced to that edit. One
// parameterised test runs the parser over the whole table, while the last tests write files to a
// scratch directory and go through the file loader. Because the edits search for literal text,
// changing a number, space or line break in a valid document can break cases further down.
const char* const kValid = R"({
  "description": "a test scene",
  "lengthS": 2.5,
  "loop": true,
  "seed": 42,
  "sensor": {"xMm": 100, "zMm": -50, "heightMm": 2400, "tiltDownDeg": 20, "yawDeg": 10},
  "room": {"xMinMm": -3000, "xMaxMm": 3000, "zMinMm": -500, "zMaxMm": 7000, "ceilingMm": 2900},
  "furniture": [{"name": "table", "xMm": 1000, "zMm": 4000, "widthMm": 1200, "depthMm": 800,
                 "heightMm": 40, "bottomMm": 720, "yawDeg": 15, "dropout": 0.1}],
  "people": [{"name": "ann", "heightMm": 1650, "speedMmPerS": 1400, "enterS": 1.5, "leaveAtEnd": false,
              "facingDeg": 45, "path": [{"xMm": -2000, "zMm": 3000, "pauseS": 2}, {"xMm": 2000, "zMm": 3500}]}],
  "noise": {"enabled": false, "minRangeMm": 400, "maxRangeMm": 7000, "baselineMm": 80,
            "disparityStepPx": 0.1, "jitterPx": 0.02, "edgeGapRatio": 0.1, "edgeHoleProbability": 0.5}
})";

// Where the next test pins a default, the input here holds something else: loop is true against
// false, seed 42 against 1, leaveAtEnd false against true, noise off against on. A key that was
// accepted but never stored would therefore show up as its default and fail.
TEST(SceneParser, ReadsEveryField) {
  const auto r = parseScene(kValid, "test.json", "test");
  // Must be an ASSERT, since the result is dereferenced right below. The error text is only
  // evaluated when the assertion fails, so error() is not called on a good result.
  ASSERT_TRUE(r) << r.error();
  const Scene& s = *r;
  // The name comes from the third argument of parseScene; the JSON has no key for it. The second
  // argument is the source label that error messages start with.
  EXPECT_EQ(s.name, "test");
  EXPECT_EQ(s.description, "a test scene");
  // The text gives seconds but the scene keeps frames, at 30 per second: 2.5 s * 30 = 75. The
  // shortest length accepted in the refusal table, 0.0333333 s, is one such frame.
  EXPECT_EQ(s.lengthFrames, 75u);
  EXPECT_TRUE(s.loop);
  EXPECT_EQ(s.seed, 42u);
  EXPECT_EQ(s.sensor.xMm, 100);
  EXPECT_EQ(s.sensor.zMm, -50);
  EXPECT_EQ(s.sensor.heightMm, 2400);
  EXPECT_EQ(s.sensor.tiltDownDeg, 20);
  EXPECT_EQ(s.sensor.yawDeg, 10);
  EXPECT_EQ(s.room.xMinMm, -3000);
  EXPECT_EQ(s.room.xMaxMm, 3000);
  EXPECT_EQ(s.room.zMinMm, -500);
  EXPECT_EQ(s.room.zMaxMm, 7000);
  EXPECT_EQ(s.room.ceilingMm, 2900);
  // Stops the test on a wrong count, because indexing an empty list on the next line would be
  // undefined behaviour.
  ASSERT_EQ(s.furniture.size(), 1u);
  const FurnitureBox& b = s.furniture[0];
  EXPECT_EQ(b.name, "table");
  EXPECT_EQ(b.xMm, 1000);
  EXPECT_EQ(b.zMm, 4000);
  EXPECT_EQ(b.widthMm, 1200);
  EXPECT_EQ(b.depthMm, 800);
  EXPECT_EQ(b.heightMm, 40);
  EXPECT_EQ(b.bottomMm, 720);
  EXPECT_EQ(b.yawDeg, 15);
  // Fractions such as 0.1 have no exact binary form, so they are compared to within a few units in
  // the last place. Whole numbers, and 1.5, are exact and use plain equality.
  EXPECT_DOUBLE_EQ(b.dropout, 0.1);
  ASSERT_EQ(s.people.size(), 1u);
  const Person& p = s.people[0];
  EXPECT_EQ(p.name, "ann");
  EXPECT_EQ(p.heightMm, 1650);
  EXPECT_EQ(p.speedMmPerS, 1400);
  EXPECT_EQ(p.enterS, 1.5);
  EXPECT_FALSE(p.leaveAtEnd);
  // An optional value: its presence is asserted before it is read, so a dropped key fails here
  // instead of dereferencing an empty optional.
  ASSERT_TRUE(p.facingDeg);
  EXPECT_EQ(*p.facingDeg, 45);
  ASSERT_EQ(p.path.size(), 2u);
  EXPECT_EQ(p.path[0].xMm, -2000);
  EXPECT_EQ(p.path[0].zMm, 3000);
  EXPECT_EQ(p.path[0].pauseS, 2);
  // The second waypoint has no pauseS and gets 0. It must not inherit the 2 s of the waypoint
  // before it, unlike the yaw of a box's keys, which does carry over.
  EXPECT_EQ(p.path[1].pauseS, 0);
  EXPECT_FALSE(s.noise.enabled);
  EXPECT_EQ(s.noise.minRangeMm, 400);
  EXPECT_EQ(s.noise.maxRangeMm, 7000);
  EXPECT_EQ(s.noise.baselineMm, 80);
  EXPECT_DOUBLE_EQ(s.noise.disparityStepPx, 0.1);
  EXPECT_DOUBLE_EQ(s.noise.jitterPx, 0.02);
  EXPECT_DOUBLE_EQ(s.noise.edgeGapRatio, 0.1);
  EXPECT_DOUBLE_EQ(s.noise.edgeHoleProbability, 0.5);
}

// Leaves out the optional keys one level at a time: whole sections such as noise and furniture,
// and single keys inside the sensor and the person.
TEST(SceneParser, OptionalKeysTakeTheirDefaults) {
  // The sensor gives only its height, so its default x and z have to lie inside this 2 mm wide
  // room or the scene would be refused.
  const auto r = parseScene(R"({"lengthS": 1, "sensor": {"heightMm": 2000},
      "room": {"xMinMm": -1, "xMaxMm": 1, "zMinMm": -1, "zMaxMm": 1, "ceilingMm": 3000},
      "people": [{"heightMm": 1700, "path": [{"xMm": 0, "zMm": 0}]}]})",
                            "x", "x");
  ASSERT_TRUE(r) << r.error();
  // Some expectations compare with a default-built Scene or Person instead of a number, so the
  // model's defaults can be tuned without editing this test. Those written as literals, such as
  // seed 1, are pinned and do need an edit.
  const Scene defaults;
  EXPECT_FALSE(r->loop);
  EXPECT_EQ(r->seed, 1u);
  EXPECT_EQ(r->sensor.tiltDownDeg, 0);
  EXPECT_TRUE(r->furniture.empty());
  EXPECT_EQ(r->people[0].speedMmPerS, Person{}.speedMmPerS);
  EXPECT_TRUE(r->people[0].leaveAtEnd);
  // No facing in the text leaves the optional empty, which keeps "not given" apart from a facing
  // of 0 degrees.
  EXPECT_FALSE(r->people[0].facingDeg);
  EXPECT_TRUE(r->noise.enabled);
  EXPECT_EQ(r->noise.maxRangeMm, defaults.noise.maxRangeMm);
}

// Boxes that move, swing and are carried, a rolled sensor, a later start, a leaning and a swaying
// person.
const char* const kMoving = R"({
  "lengthS": 10, "startS": 4,
  "sensor": {"heightMm": 2000, "tiltDownDeg": 30, "rollDeg": -10},
  "room": {"xMinMm": -3000, "xMaxMm": 3000, "zMinMm": -500, "zMaxMm": 7000, "ceilingMm": 2900},
  "furniture": [
    {"name": "chair", "widthMm": 450, "depthMm": 450, "heightMm": 900,
     "keys": [{"atS": 1, "xMm": -1000, "zMm": 3000}, {"atS": 3, "xMm": 0, "zMm": 3200, "yawDeg": 90},
              {"atS": 5, "xMm": 0, "zMm": 3200}]},
    {"name": "door", "xMm": 2900, "zMm": 5000, "widthMm": 900, "depthMm": 40, "heightMm": 2000,
     "pivotAcrossMm": -450, "pivotAlongMm": 20, "yawDeg": 90},
    {"name": "box", "xMm": 500, "zMm": 4000, "widthMm": 400, "depthMm": 300, "heightMm": 300,
     "holds": [{"person": 2, "fromS": 2, "untilS": 6, "liftMm": 600}, {"person": 1, "fromS": 7, "untilS": 8, "turnDeg": -90}]}
  ],
  "people": [
    {"name": "leaner", "heightMm": 1700, "leanDeg": 12, "leaveAtEnd": false, "path": [{"xMm": 0, "zMm": 6500}]},
    {"name": "carrier", "heightMm": 1000, "swayMm": 40, "path": [{"xMm": 500, "zMm": 3500, "pauseS": 3, "facingDeg": 90}, {"xMm": -2000, "zMm": 3500}]}
  ]
})";

// Covers the three ways a box gets its place: from timed keys (chair), from a fixed spot with a
// pivot (door), and from a fixed spot plus spans in which a person holds it (box).
TEST(SceneParser, ReadsMovingBoxesRollStartLeanAndSway) {
  const auto r = parseScene(kMoving, "moving.json", "moving");
  ASSERT_TRUE(r) << r.error();
  const Scene& s = *r;
  // Stays in seconds as written, whereas lengthS is converted to frames.
  EXPECT_EQ(s.startS, 4);
  EXPECT_EQ(s.sensor.rollDeg, -10);
  ASSERT_EQ(s.furniture.size(), 3u);
  const auto& keys = s.furniture[0].keys;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].atS, 1);
  EXPECT_EQ(keys[0].xMm, -1000);
  // The first key gives no yaw and has no earlier key to take one from, so it starts at 0.
  EXPECT_EQ(keys[0].yawDeg, 0);
  EXPECT_EQ(keys[1].zMm, 3200);
  EXPECT_EQ(keys[1].yawDeg, 90);
  EXPECT_EQ(keys[2].yawDeg, 90);  // kept from the key before
  // Pivot offsets are signed and may be negative. Here they are half the box's size: 450 of the
  // 900 mm width and 20 of the 40 mm depth.
  EXPECT_EQ(s.furniture[1].pivotAcrossMm, -450);
  EXPECT_EQ(s.furniture[1].pivotAlongMm, 20);
  // A box with its own xMm and zMm has no keys. Giving both is refused, as the "keys and a place"
  // case shows.
  EXPECT_TRUE(s.furniture[1].keys.empty());
  const auto& holds = s.furniture[2].holds;
  ASSERT_EQ(holds.size(), 2u);
  // People are counted from 1 in the text but from 0 in the model, so "person": 2 becomes index 1,
  // the carrier. This is also why person 0 is refused.
  EXPECT_EQ(holds[0].personIndex, 1u);
  EXPECT_EQ(holds[0].fromS, 2);
  EXPECT_EQ(holds[0].untilS, 6);
  EXPECT_EQ(holds[0].liftMm, 600);
  EXPECT_EQ(holds[1].personIndex, 0u);
  // The second hold gives no lift and the first no turn. Each falls back to 0 on its own, and
  // nothing carries over from the 600 mm lift of the hold before.
  EXPECT_EQ(holds[1].liftMm, 0);
  EXPECT_EQ(holds[0].turnDeg, 0);
  EXPECT_EQ(holds[1].turnDeg, -90);
  EXPECT_EQ(s.people[0].leanDeg, 12);
  EXPECT_EQ(s.people[0].swayMm, 0);
  EXPECT_EQ(s.people[1].swayMm, 40);
  EXPECT_EQ(s.people[1].leanDeg, 0);
  // A waypoint may have a facing of its own, separate from the facing of the whole person.
  ASSERT_TRUE(s.people[1].path[0].facingDeg);
  EXPECT_EQ(*s.people[1].path[0].facingDeg, 90);
  // The 90 degrees of the first waypoint do not spread to the next one, which stays without a
  // facing.
  EXPECT_FALSE(s.people[1].path[1].facingDeg);
}

// kMoving with one piece of text replaced.
std::string movingWith(const std::string& from, const std::string& to) {
  // Works on a copy, so the cases stay independent of each other and of their order.
  std::string s = kMoving;
  const auto at = s.find(from);
  // EXPECT is used because ASSERT can only appear in a function returning void. It reports the
  // text that was not found; replace then throws std::out_of_range for npos, so a stale edit
  // cannot quietly yield the unedited scene.
  EXPECT_NE(at, std::string::npos) << from;
  // Only the first match is replaced. Replacing "yawDeg": 90} therefore changes the chair's second
  // key and leaves the door further down alone, which is why that case expects
  // furniture[0].keys[1].
  return s.replace(at, from.size(), to);
}

// One row of the refusal table. The text is a std::string because most rows build it at run time.
struct Malformed {
  // Also becomes the test's name, with every character that is not a letter or digit turned into
  // an underscore. It must stay unique after that change: "no keys" and "no-keys" would collide.
  const char* what;
  std::string text;
  // Compared in full, including how numbers are printed, so rewording a parser message means
  // editing its rows here.
  const char* message;  // the whole message after "src: "
};

// Must match the sensor part of kValid character for character, as it is used as a search text.
// The case that drops the sensor adds the trailing comma to it, so that what remains is still
// valid JSON.
const std::string kSensor = R"("sensor": {"xMm": 100, "zMm": -50, "heightMm": 2400, "tiltDownDeg": 20, "yawDeg": 10})";

// Spans two lines like its counterpart in kValid, so the line break and the indentation are part
// of the match.
const std::string kFurniture =
    R"("furniture": [{"name": "table", "xMm": 1000, "zMm": 4000, "widthMm": 1200, "depthMm": 800,
                 "heightMm": 40, "bottomMm": 720, "yawDeg": 15, "dropout": 0.1}])";

// The smallest valid scene with more keys added.
std::string minimalWith(const std::string& keys) {
  // The fixed part ends in a comma, so keys must hold at least one key; an empty string would give
  // invalid JSON. It suits cases that need a scene without people, which an edit of kValid could
  // not give as simply.
  return R"({"lengthS": 1, "sensor": {"heightMm": 2000},
             "room": {"xMinMm": -1, "xMaxMm": 1, "zMinMm": -1, "zMaxMm": 1, "ceilingMm": 3000}, )" +
         keys + "}";
}

// kValid with one piece of text replaced.
std::string validWith(const std::string& from, const std::string& to) {
  // The first match wins here too, so the searched text needs enough context. "heightMm" alone
  // occurs in the sensor, the table and the person, and the value after it picks the one meant.
  std::string s = kValid;
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

class SceneParserRefuses : public ::testing::TestWithParam<Malformed> {};

// Runs once per row of the table below, so one wrong message does not hide the others.
TEST_P(SceneParserRefuses, WithAMessageNamingThePlaceAndTheFault) {
  const Malformed& m = GetParam();
  // "src" is the label expected at the front of the message. The scene name plays no part in a
  // refusal.
  const auto r = parseScene(m.text, "src", "name");
  // Ends the case if the text was accepted, since there would be no error to compare.
  ASSERT_FALSE(r) << m.what;
  EXPECT_EQ(r.error(), std::string("src: ") + m.message) << m.what;
}

// Some rows also pin the order of checks. Misspelling zMaxMm reports the unknown key, not the
// missing one. Raising xMinMm to 3000 also puts the sensor outside, yet the room is reported
// first. Several rows sit right on a limit: that same 3000 equals xMaxMm, a hold from 2 until 2 is
// empty, and a key at 3 s repeats the time before it, so equality is refused in all three. The
// overlap row moves the second hold's start to 5, before the first ends at 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneParserRefuses,
    ::testing::Values(
        Malformed{"empty text", "",
                  "not valid JSON: parse error at line 1, column 1: syntax error while parsing value - unexpected "
                  "end of input; expected '[', '{', or a literal"},
        Malformed{"truncated", "{\"lengthS\": 1",
                  "not valid JSON: parse error at line 1, column 14: syntax error while parsing object - "
                  "unexpected end of input; expected '}'"},
        Malformed{"not an object", "[1, 2]", "expected an object, got an array"},
        Malformed{"duplicate key", validWith("\"seed\": 42,", "\"seed\": 42, \"seed\": 43,"),
                  "not valid JSON: duplicate key \"seed\""},
        Malformed{"deep nesting", "{\"a\": [[[[[[[[[[1]]]]]]]]]]}", "not valid JSON: nested more than 8 levels deep"},
        Malformed{"unknown top-level key", validWith("\"loop\"", "\"looping\""), "unknown key \"looping\""},
        // A key holding an escaped newline or quote is shown escaped, so the refusal stays one line.
        Malformed{"unknown key with a newline", validWith("\"loop\"", "\"lo\\nop\""), "unknown key \"lo\\nop\""},
        Malformed{"duplicate key with a quote", validWith("\"seed\": 42,", "\"s\\\"d\": 1, \"s\\\"d\": 2, \"seed\": 42,"),
                  "not valid JSON: duplicate key \"s\\\"d\""},
        Malformed{"missing length", validWith("\"lengthS\": 2.5,", ""), "lengthS: missing"},
        Malformed{"length not a number", validWith("\"lengthS\": 2.5", "\"lengthS\": \"long\""),
                  "lengthS: expected a number, got a string"},
        Malformed{"length zero", validWith("\"lengthS\": 2.5", "\"lengthS\": 0"),
                  "lengthS: expected a number from 0.0333333 to 3600, got 0"},
        Malformed{"loop not a boolean", validWith("\"loop\": true", "\"loop\": 1"),
                  "loop: expected true or false, got 1"},
        Malformed{"fractional seed", validWith("\"seed\": 42", "\"seed\": 4.5"),
                  "seed: expected a whole number, got 4.5"},
        Malformed{"negative seed", validWith("\"seed\": 42", "\"seed\": -1"),
                  "seed: expected a number from 0 to 9.0072e+15, got -1"},
        Malformed{"missing sensor", validWith(kSensor + ",", ""), "sensor: missing"},
        Malformed{"sensor not an object", validWith(kSensor, "\"sensor\": 5"), "sensor: expected an object, got 5"},
        Malformed{"sensor too tilted", validWith("\"tiltDownDeg\": 20", "\"tiltDownDeg\": 95"),
                  "sensor.tiltDownDeg: expected a number from -89 to 89, got 95"},
        Malformed{"sensor height missing", validWith("\"heightMm\": 2400, ", ""), "sensor.heightMm: missing"},
        Malformed{"sensor outside the room", validWith("\"xMm\": 100, \"zMm\": -50", "\"xMm\": 3100, \"zMm\": -50"),
                  "sensor: must be inside the room"},
        Malformed{"sensor above the ceiling", validWith("\"ceilingMm\": 2900", "\"ceilingMm\": 2300"),
                  "sensor: must be inside the room"},
        Malformed{"room inside out", validWith("\"xMinMm\": -3000", "\"xMinMm\": 3000"),
                  "room: xMinMm must be less than xMaxMm"},
        Malformed{"room key misspelt", validWith("\"zMaxMm\"", "\"zmaxMm\""), "room: unknown key \"zmaxMm\""},
        Malformed{"furniture not an array", validWith(kFurniture, "\"furniture\": 3"),
                  "furniture: expected an array, got 3"},
        Malformed{"people not an array", minimalWith(R"("people": {})"), "people: expected an array, got an object"},
        Malformed{"a person not an object",
                  validWith("\"people\": [{\"name\": \"ann\",", "\"people\": [7, {\"name\": \"ann\","),
                  "people[0]: expected an object, got 7"},
        Malformed{"furniture of zero width", validWith("\"widthMm\": 1200", "\"widthMm\": 0"),
                  "furniture[0].widthMm: expected a number from 1 to 1e+06, got 0"},
        Malformed{"furniture dropout above 1", validWith("\"dropout\": 0.1", "\"dropout\": 1.5"),
                  "furniture[0].dropout: expected a number from 0 to 1, got 1.5"},
        Malformed{"furniture name not a string", validWith("\"name\": \"table\"", "\"name\": 7"),
                  "furniture[0].name: expected a string, got 7"},
        Malformed{"person too tall", validWith("\"heightMm\": 1650", "\"heightMm\": 3000"),
                  "people[0].heightMm: expected a number from 500 to 2500, got 3000"},
        Malformed{"person without a path",
                  validWith("\"path\": [{\"xMm\": -2000, \"zMm\": 3000, \"pauseS\": 2}, "
                            "{\"xMm\": 2000, \"zMm\": 3500}]",
                            "\"path\": []"),
                  "people[0].path: needs at least one waypoint"},
        Malformed{"waypoint without z", validWith("{\"xMm\": 2000, \"zMm\": 3500}", "{\"xMm\": 2000}"),
                  "people[0].path[1].zMm: missing"},
        Malformed{"negative pause", validWith("\"pauseS\": 2", "\"pauseS\": -2"),
                  "people[0].path[0].pauseS: expected a number from 0 to 3600, got -2"},
        Malformed{"null speed", validWith("\"speedMmPerS\": 1400", "\"speedMmPerS\": null"),
                  "people[0].speedMmPerS: expected a number, got null"},
        Malformed{"huge number", validWith("\"enterS\": 1.5", "\"enterS\": 1e999"),
                  "not valid JSON: number overflow parsing '1e999'"},
        Malformed{"noise range inverted", validWith("\"minRangeMm\": 400", "\"minRangeMm\": 7500"),
                  "noise: minRangeMm must be less than maxRangeMm"},
        Malformed{"noise key unknown", validWith("\"jitterPx\"", "\"jitter\""), "noise: unknown key \"jitter\""},
        Malformed{"start before the scene", movingWith("\"startS\": 4", "\"startS\": -1"),
                  "startS: expected a number from 0 to 3600, got -1"},
        Malformed{"roll out of range", movingWith("\"rollDeg\": -10", "\"rollDeg\": 200"),
                  "sensor.rollDeg: expected a number from -180 to 180, got 200"},
        Malformed{"lean too far", movingWith("\"leanDeg\": 12", "\"leanDeg\": 45"),
                  "people[0].leanDeg: expected a number from -30 to 30, got 45"},
        Malformed{"sway too wide", movingWith("\"swayMm\": 40", "\"swayMm\": 500"),
                  "people[1].swayMm: expected a number from 0 to 300, got 500"},
        Malformed{"no keys", movingWith("{\"atS\": 1, \"xMm\": -1000, \"zMm\": 3000}, {\"atS\": 3, \"xMm\": 0, "
                                        "\"zMm\": 3200, \"yawDeg\": 90},\n              {\"atS\": 5, \"xMm\": 0, \"zMm\": 3200}",
                                        ""),
                  "furniture[0].keys: needs at least one key"},
        Malformed{"keys not in time order", movingWith("{\"atS\": 5,", "{\"atS\": 3,"),
                  "furniture[0].keys[2].atS: must be later than the key before"},
        Malformed{"key without z", movingWith("{\"atS\": 5, \"xMm\": 0, \"zMm\": 3200}", "{\"atS\": 5, \"xMm\": 0}"),
                  "furniture[0].keys[2].zMm: missing"},
        Malformed{"key turned too far", movingWith("\"yawDeg\": 90}", "\"yawDeg\": 900}"),
                  "furniture[0].keys[1].yawDeg: expected a number from -720 to 720, got 900"},
        Malformed{"keys and a place", movingWith("{\"name\": \"chair\",", "{\"name\": \"chair\", \"xMm\": 5,"),
                  "furniture[0].xMm: a box with keys takes its place from them"},
        Malformed{"keys and holds", movingWith("{\"name\": \"chair\",", "{\"name\": \"chair\", \"holds\": [],"),
                  "furniture[0]: a box moves along keys or is held, not both"},
        Malformed{"box without a place", movingWith("\"xMm\": 2900, \"zMm\": 5000, ", ""),
                  "furniture[1].xMm: missing"},
        Malformed{"held by nobody of the scene", movingWith("\"person\": 2", "\"person\": 3"),
                  "furniture[2].holds[0].person: expected a person of the scene from 1 to 2, got 3"},
        Malformed{"held by person 0", movingWith("\"person\": 2", "\"person\": 0"),
                  "furniture[2].holds[0].person: expected a person of the scene from 1 to 2, got 0"},
        Malformed{"held by half a person", movingWith("\"person\": 2", "\"person\": 1.5"),
                  "furniture[2].holds[0].person: expected a person of the scene from 1 to 2, got 1.5"},
        Malformed{"held by a name", movingWith("\"person\": 2", "\"person\": \"carrier\""),
                  "furniture[2].holds[0].person: expected a person of the scene from 1 to 2, got a string"},
        Malformed{"held without people", minimalWith(R"("furniture": [{"xMm": 0, "zMm": 0, "widthMm": 1, "depthMm": 1,
                  "heightMm": 1, "holds": [{"person": 1, "fromS": 0, "untilS": 1}]}])"),
                  "furniture[0].holds[0].person: the scene has no people to hold it"},
        Malformed{"hold ends before it starts", movingWith("\"untilS\": 6", "\"untilS\": 2"),
                  "furniture[2].holds[0]: fromS must be less than untilS"},
        Malformed{"holds overlap", movingWith("\"fromS\": 7", "\"fromS\": 5"),
                  "furniture[2].holds[1]: starts before the hold before it ends"},
        Malformed{"holder not there yet", movingWith("\"carrier\", \"heightMm\": 1000,", "\"carrier\", \"heightMm\": 1000, \"enterS\": 3,"),
                  "furniture[2].holds[0]: person 2 is not in the scene at fromS"},
        Malformed{"negative lift", movingWith("\"liftMm\": 600", "\"liftMm\": -1"),
                  "furniture[2].holds[0].liftMm: expected a number from 0 to 1e+06, got -1"},
        Malformed{"waypoint facing out of range", movingWith("\"facingDeg\": 90", "\"facingDeg\": 270"),
                  "people[1].path[0].facingDeg: expected a number from -180 to 180, got 270"},
        Malformed{"turn not a number", movingWith("\"turnDeg\": -90", "\"turnDeg\": true"),
                  "furniture[2].holds[1].turnDeg: expected a number, got true"},
        Malformed{"pivot not a number", movingWith("\"pivotAcrossMm\": -450", "\"pivotAcrossMm\": \"left\""),
                  "furniture[1].pivotAcrossMm: expected a number, got a string"}),
    test::NameFromWhat());

// The scene's name is the file name without directory or extension.
TEST(LoadSceneFile, NamesTheSceneAfterTheFile) {
  const std::string path = test::scratchDirectory() + "/my-room.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << kValid;
  const auto r = loadSceneFile(path);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "my-room");
}

TEST(LoadSceneFile, RefusesWhatIsNotAReadableSceneFile) {
  // Called once and kept, because each call deletes and recreates the directory, along with
  // anything already written there.
  const std::string dir = test::scratchDirectory();
  // The directory has just been emptied, so this file cannot be left over from an earlier run.
  EXPECT_EQ(loadSceneFile(dir + "/absent.json").error(), dir + "/absent.json: cannot open the scene file");
  // A path that exists but is a directory gets its own message, distinct from the one for a file
  // that cannot be opened.
  EXPECT_EQ(loadSceneFile(dir).error(), dir + ": is a directory, not a scene file");
  std::ofstream(dir + "/bad.json") << "{\"lengthS\": true}";
  // Parser errors pass through the loader with the full path as their source label. The text lacks
  // a sensor and a room as well, so this also shows that lengthS is checked before either is
  // reported missing.
  EXPECT_EQ(loadSceneFile(dir + "/bad.json").error(), dir + "/bad.json: lengthS: expected a number, got true");
}

}  // namespace
}  // namespace corvane::scene
