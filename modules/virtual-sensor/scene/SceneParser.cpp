/*
 * Turns a JSON scene description into a Scene, or into one line saying what is wrong and where.
 * loadSceneFile reads the text and derives the scene's name from the path; parseScene then parses
 * it strictly and hands the document to readScene, which fills the Scene part by part. Each JSON
 * object is wrapped in an ObjectReader that refuses unknown keys first and checks types and ranges
 * as values are fetched. Problems travel as thrown Faults carrying their place, and parseScene
 * turns them into a failed Result with the source name in front.
 */
#include "SceneParser.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace corvane::scene {
namespace {

using nlohmann::json;

// Deeper nesting than a scene needs is refused before it can cost anything.
constexpr int kMaxNesting = 8;
// Scenes longer than an hour are a mistake, not a scene.
constexpr double kMaxLengthS = 3600;
// Caps on list lengths, enforced by ObjectReader::array: people and furniture count per scene,
// waypoints per person, keys and holds per box. A list of exactly the cap is accepted.
constexpr std::size_t kMaxPeople = 1000;
constexpr std::size_t kMaxFurniture = 1000;
constexpr std::size_t kMaxWaypoints = 10000;
constexpr std::size_t kMaxKeys = 10000;
constexpr std::size_t kMaxHolds = 1000;
// A key or a hold may turn a box on past +-180 degrees, twice round either way.
constexpr double kMaxKeyYawDeg = 720;
// Beyond this a body no longer leans on anything: it falls.
constexpr double kMaxLeanDeg = 30;
// A weight shift wider than this is a step, not a sway.
constexpr double kMaxSwayMm = 300;

// A fault found at a place in the description, e.g. "people[2].heightMm".
struct Fault : std::runtime_error {
  // An empty place stands for the document as a whole, and the message then has no leading colon.
  Fault(const std::string& where, const std::string& what)
      : std::runtime_error(where.empty() ? what : where + ": " + what) {}
};

// Names the kind of a string, array or object instead of showing its content, which could be long
// or span lines.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::string:
      return "a string";
    case json::value_t::array:
      return "an array";
    case json::value_t::object:
      return "an object";
    default:
      // For parsed text this leaves the numbers, which are shown by value, so a message can end in
      // "got 12".
      return value.dump();
  }
}

// Uses the stream's default six significant digits, so large bounds come out rounded or in
// exponent form: 1000000 prints as 1e+06.
std::string rangeText(double lo, double hi) {
  std::ostringstream s;
  s << "from " << lo << " to " << hi;
  return s.str();
}

// A key as JSON writes it, quoted and escaped, so that a key holding a newline or a quote still makes
// a one-line message; bytes that are not UTF-8 are shown replaced.
std::string quotedKey(const std::string& key) {
  return json(key).dump(-1, ' ', false, json::error_handler_t::replace);
}

// One JSON object being read: every key must be known, and each is read at most once.
class ObjectReader {
 public:
  // Keeps a reference to value, so the JSON document must outlive the reader. An empty where marks
  // the top level, whose keys are then named without a prefix.
  ObjectReader(const json& value, std::string where, std::initializer_list<const char*> known)
      : value_(value), where_(std::move(where)) {
    // Must come before the key loop: items() on an array yields its indexes as keys, and the
    // message would complain about an unknown key "0".
    if (!value_.is_object()) throw Fault(where_, "expected an object, got " + describe(value_));
    const std::set<std::string> knownKeys(known.begin(), known.end());
    for (const auto& item : value_.items()) {
      if (!knownKeys.count(item.key())) throw Fault(where_, "unknown key " + quotedKey(item.key()));
    }
  }

  std::string place(const std::string& key) const { return where_.empty() ? key : where_ + "." + key; }
  // A key whose value is null counts as present, so it meets the type check and is refused rather
  // than replaced by a default.
  bool has(const char* key) const { return value_.contains(key); }
  // Reports a missing key with its full place, e.g. "room.ceilingMm: missing", where the library's
  // own exception would not carry that path.
  const json& at(const char* key) const {
    if (!has(key)) throw Fault(place(key), "missing");
    return value_.at(key);
  }

  double number(const char* key, double lo, double hi) const { return checkedNumber(key, at(key), lo, hi); }
  // The fallback applies only when the key is absent and is returned without a range check, so
  // callers must pass one that is acceptable itself.
  double number(const char* key, double lo, double hi, double fallback) const {
    return has(key) ? checkedNumber(key, at(key), lo, hi) : fallback;
  }
  // A whole number from lo to hi; what says what it counts, e.g. "a person of the scene".
  std::size_t count(const char* key, std::size_t lo, std::size_t hi, const char* what) const {
    const json& v = at(key);
    // The range is compared as double before the cast below, because converting a negative or too
    // large double to size_t is undefined. 2.0 passes as 2, while 2.5 is refused.
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() != std::floor(v.get<double>()) ||
        v.get<double>() < static_cast<double>(lo) || v.get<double>() > static_cast<double>(hi)) {
      throw Fault(place(key), std::string("expected ") + what + " from " + std::to_string(lo) + " to " +
                                  std::to_string(hi) + ", got " + describe(v));
    }
    return static_cast<std::size_t>(v.get<double>());
  }
  bool boolean(const char* key, bool fallback) const {
    if (!has(key)) return fallback;
    if (!at(key).is_boolean()) throw Fault(place(key), "expected true or false, got " + describe(at(key)));
    return at(key).get<bool>();
  }
  // A missing text and an empty one give the same result, so callers cannot tell them apart.
  std::string text(const char* key) const {
    if (!has(key)) return {};
    if (!at(key).is_string()) throw Fault(place(key), "expected a string, got " + describe(at(key)));
    return at(key).get<std::string>();
  }
  const json& array(const char* key, std::size_t maxItems, bool required) const {
    // Static because the function returns a reference: a local empty array would be gone by the
    // time the caller loops over it.
    static const json kEmpty = json::array();
    if (!required && !has(key)) return kEmpty;
    const json& a = at(key);
    if (!a.is_array()) throw Fault(place(key), "expected an array, got " + describe(a));
    if (a.size() > maxItems) throw Fault(place(key), "more than " + std::to_string(maxItems) + " items");
    return a;
  }

 private:
  // Both bounds are inclusive. The type is tested before the value is fetched, so a string or a
  // boolean gets a message with its place instead of a library exception.
  double checkedNumber(const char* key, const json& v, double lo, double hi) const {
    if (!v.is_number()) throw Fault(place(key), "expected a number, got " + describe(v));
    const double x = v.get<double>();
    // NaN compares false with both bounds and would slip through without the separate finite test.
    if (!std::isfinite(x) || x < lo || x > hi) {
      throw Fault(place(key), "expected a number " + rangeText(lo, hi) + ", got " + v.dump());
    }
    return x;
  }

  const json& value_;
  std::string where_;
};

constexpr double kAnyLengthMm = 1e6;  // a kilometre: farther than any room

// The sensor block and its heightMm are required; position and angles default to 0. Only the
// ranges are checked here, and readScene compares the position with the room once both are known.
SensorPose readSensor(const ObjectReader& top) {
  const ObjectReader r(top.at("sensor"), "sensor", {"xMm", "zMm", "heightMm", "tiltDownDeg", "yawDeg", "rollDeg"});
  SensorPose s;
  s.xMm = r.number("xMm", -kAnyLengthMm, kAnyLengthMm, 0);
  s.zMm = r.number("zMm", -kAnyLengthMm, kAnyLengthMm, 0);
  s.heightMm = r.number("heightMm", 1, kAnyLengthMm);
  s.tiltDownDeg = r.number("tiltDownDeg", -89, 89, 0);
  s.yawDeg = r.number("yawDeg", -180, 180, 0);
  s.rollDeg = r.number("rollDeg", -180, 180, 0);
  return s;
}

// All five sizes are required, so the defaults in Room do not show up in a parsed scene.
Room readRoom(const ObjectReader& top) {
  const ObjectReader r(top.at("room"), "room", {"xMinMm", "xMaxMm", "zMinMm", "zMaxMm", "ceilingMm"});
  Room room;
  room.xMinMm = r.number("xMinMm", -kAnyLengthMm, kAnyLengthMm);
  room.xMaxMm = r.number("xMaxMm", -kAnyLengthMm, kAnyLengthMm);
  room.zMinMm = r.number("zMinMm", -kAnyLengthMm, kAnyLengthMm);
  room.zMaxMm = r.number("zMaxMm", -kAnyLengthMm, kAnyLengthMm);
  room.ceilingMm = r.number("ceilingMm", 1, kAnyLengthMm);
  // Equal walls are refused too, which leaves every room with a width and a depth above zero.
  if (room.xMinMm >= room.xMaxMm) throw Fault("room", "xMinMm must be less than xMaxMm");
  if (room.zMinMm >= room.zMaxMm) throw Fault("room", "zMinMm must be less than zMaxMm");
  return room;
}

// Reads a box's timed keys in file order, which must also be time order: they are checked, not
// sorted.
std::vector<FurnitureKey> readKeys(const ObjectReader& r) {
  std::vector<FurnitureKey> keys;
  const json& list = r.array("keys", kMaxKeys, true);
  if (list.empty()) throw Fault(r.place("keys"), "needs at least one key");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ObjectReader k(list[i], r.place("keys") + "[" + std::to_string(i) + "]", {"atS", "xMm", "zMm", "yawDeg"});
    FurnitureKey key;
    key.atS = k.number("atS", 0, kMaxLengthS);
    // keys holds exactly the i entries read so far, so back() is valid once i is above 0. Equal
    // times are refused as well, so the span between neighbouring keys is never zero.
    if (i > 0 && key.atS <= keys.back().atS) throw Fault(k.place("atS"), "must be later than the key before");
    key.xMm = k.number("xMm", -kAnyLengthMm, kAnyLengthMm);
    key.zMm = k.number("zMm", -kAnyLengthMm, kAnyLengthMm);
    // Unsaid, the box keeps the turn it had.
    key.yawDeg = k.number("yawDeg", -kMaxKeyYawDeg, kMaxKeyYawDeg, keys.empty() ? 0 : keys.back().yawDeg);
    keys.push_back(key);
  }
  return keys;
}

// Needs scene.people and scene.sensor to be filled in already. An empty list is accepted and
// leaves the box standing, unlike an empty list of keys.
std::vector<FurnitureHold> readHolds(const ObjectReader& r, const Scene& scene) {
  std::vector<FurnitureHold> holds;
  const json& list = r.array("holds", kMaxHolds, true);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ObjectReader h(list[i], r.place("holds") + "[" + std::to_string(i) + "]",
                         {"person", "fromS", "untilS", "liftMm", "turnDeg"});
    // Without this, count would be asked for a person from 1 to 0 and give a puzzling message.
    if (scene.people.empty()) throw Fault(h.place("person"), "the scene has no people to hold it");
    FurnitureHold hold;
    // The file counts people from 1 and personIndex from 0, so "person": 1 becomes index 0. The
    // message further down adds the 1 back.
    hold.personIndex = h.count("person", 1, scene.people.size(), "a person of the scene") - 1;
    hold.fromS = h.number("fromS", 0, kMaxLengthS);
    hold.untilS = h.number("untilS", 0, kMaxLengthS);
    hold.liftMm = h.number("liftMm", 0, kAnyLengthMm, 0);
    hold.turnDeg = h.number("turnDeg", -kMaxKeyYawDeg, kMaxKeyYawDeg, 0);
    const std::string where = r.place("holds") + "[" + std::to_string(i) + "]";
    if (hold.fromS >= hold.untilS) throw Fault(where, "fromS must be less than untilS");
    // Holds may touch: one from 0 to 5 may be followed by one from 5 to 8, but not by one from 4.
    // Comparing with the last hold is enough because the earlier ones already passed in order.
    if (!holds.empty() && hold.fromS < holds.back().untilS) {
      throw Fault(where, "starts before the hold before it ends");
    }
    // The box's place is kept relative to the holder as they were at fromS, so there must be a
    // pose at that moment. Someone who enters at 3 s cannot take hold at 2 s.
    if (!personPoseAt(scene.people[hold.personIndex], scene.sensor, hold.fromS).present) {
      throw Fault(where, "person " + std::to_string(hold.personIndex + 1) + " is not in the scene at fromS");
    }
    holds.push_back(hold);
  }
  return holds;
}

// A box is placed in one of two ways: by its keys, or by its own xMm, zMm and yawDeg. A held box
// uses the second, as that is where it stands until someone takes it.
FurnitureBox readBox(const json& value, const std::string& where, const Scene& scene) {
  const ObjectReader r(value, where,
                       {"name", "xMm", "zMm", "widthMm", "depthMm", "heightMm", "bottomMm", "yawDeg", "pivotAcrossMm",
                        "pivotAlongMm", "dropout", "keys", "holds"});
  FurnitureBox b;
  b.name = r.text("name");
  if (r.has("keys") && r.has("holds")) throw Fault(where, "a box moves along keys or is held, not both");
  if (r.has("keys")) {
    for (const char* key : {"xMm", "zMm", "yawDeg"}) {
      if (r.has(key)) throw Fault(r.place(key), "a box with keys takes its place from them");
    }
    b.keys = readKeys(r);
  } else {
    b.xMm = r.number("xMm", -kAnyLengthMm, kAnyLengthMm);
    b.zMm = r.number("zMm", -kAnyLengthMm, kAnyLengthMm);
    b.yawDeg = r.number("yawDeg", -180, 180, 0);
  }
  // At least 1 mm each way, so no box is flat or inside out.
  b.widthMm = r.number("widthMm", 1, kAnyLengthMm);
  b.depthMm = r.number("depthMm", 1, kAnyLengthMm);
  b.heightMm = r.number("heightMm", 1, kAnyLengthMm);
  b.bottomMm = r.number("bottomMm", 0, kAnyLengthMm, 0);
  b.pivotAcrossMm = r.number("pivotAcrossMm", -kAnyLengthMm, kAnyLengthMm, 0);
  b.pivotAlongMm = r.number("pivotAlongMm", -kAnyLengthMm, kAnyLengthMm, 0);
  b.dropout = r.number("dropout", 0, 1, 0);
  if (r.has("holds")) b.holds = readHolds(r, scene);
  return b;
}

// The lower bounds on heightMm and speedMmPerS matter beyond plausibility: personPoseAt divides by
// the stride length and by the speed, so neither may reach 0.
Person readPerson(const json& value, const std::string& where) {
  const ObjectReader r(value, where,
                       {"name", "heightMm", "speedMmPerS", "enterS", "leaveAtEnd", "facingDeg", "leanDeg", "swayMm", "path"});
  Person p;
  p.name = r.text("name");
  // From a small child to a very tall adult.
  p.heightMm = r.number("heightMm", 500, 2500);
  // Up to a sprint.
  p.speedMmPerS = r.number("speedMmPerS", 1, 10000, p.speedMmPerS);
  p.enterS = r.number("enterS", 0, kMaxLengthS, 0);
  p.leaveAtEnd = r.boolean("leaveAtEnd", true);
  if (r.has("facingDeg")) p.facingDeg = r.number("facingDeg", -180, 180);
  p.leanDeg = r.number("leanDeg", -kMaxLeanDeg, kMaxLeanDeg, 0);
  p.swayMm = r.number("swayMm", 0, kMaxSwayMm, 0);
  const json& path = r.array("path", kMaxWaypoints, true);
  // personPoseAt treats a person without waypoints as never present, so an empty path is refused
  // here instead of yielding someone invisible.
  if (path.empty()) throw Fault(r.place("path"), "needs at least one waypoint");
  for (std::size_t i = 0; i < path.size(); ++i) {
    const ObjectReader w(path[i], r.place("path") + "[" + std::to_string(i) + "]",
                         {"xMm", "zMm", "pauseS", "facingDeg"});
    // The braces fill Waypoint by position (xMm, zMm, pauseS), so reordering those fields in the
    // struct would silently swap values here.
    Waypoint point{w.number("xMm", -kAnyLengthMm, kAnyLengthMm), w.number("zMm", -kAnyLengthMm, kAnyLengthMm),
                   w.number("pauseS", 0, kMaxLengthS, 0)};
    if (w.has("facingDeg")) point.facingDeg = w.number("facingDeg", -180, 180);
    p.path.push_back(point);
  }
  return p;
}

// Without a noise block the defaults of DepthNoiseParams stand, and a block may override just some
// of them, since each value falls back to its default.
DepthNoiseParams readNoise(const ObjectReader& top) {
  DepthNoiseParams n;
  if (!top.has("noise")) return n;
  const ObjectReader r(top.at("noise"), "noise",
                       {"enabled", "minRangeMm", "maxRangeMm", "baselineMm", "disparityStepPx", "jitterPx",
                        "edgeGapRatio", "edgeHoleProbability"});
  n.enabled = r.boolean("enabled", n.enabled);
  n.minRangeMm = r.number("minRangeMm", 1, 65535, n.minRangeMm);
  n.maxRangeMm = r.number("maxRangeMm", 1, 65535, n.maxRangeMm);
  n.baselineMm = r.number("baselineMm", 1, 1000, n.baselineMm);
  n.disparityStepPx = r.number("disparityStepPx", 0.01, 10, n.disparityStepPx);
  n.jitterPx = r.number("jitterPx", 0, 10, n.jitterPx);
  n.edgeGapRatio = r.number("edgeGapRatio", 0.001, 10, n.edgeGapRatio);
  n.edgeHoleProbability = r.number("edgeHoleProbability", 0, 1, n.edgeHoleProbability);
  // Compared after defaults are merged in, so giving only minRangeMm can fail against the default
  // maxRangeMm.
  if (n.minRangeMm >= n.maxRangeMm) throw Fault("noise", "minRangeMm must be less than maxRangeMm");
  return n;
}

Scene readScene(const json& doc) {
  const ObjectReader top(doc, "",
                         {"description", "lengthS", "startS", "loop", "seed", "sensor", "room", "furniture", "people",
                          "noise"});
  Scene scene;
  scene.description = top.text("description");
  const double lengthS = top.number("lengthS", 1.0 / kFramesPerSecond, kMaxLengthS);
  // Rounds to the nearest whole frame: a length worth 2.4 frames becomes 2. The lower limit of one
  // frame's time keeps the count from rounding to 0.
  scene.lengthFrames = static_cast<uint32_t>(std::lround(lengthS * kFramesPerSecond));
  scene.startS = top.number("startS", 0, kMaxLengthS, 0);
  scene.loop = top.boolean("loop", false);
  // Integers a double holds exactly.
  const double seed = top.number("seed", 0, 9007199254740992.0, 1);
  // The default of 1 is whole, so this throws only when the key is present and at("seed") finds
  // it.
  if (seed != std::floor(seed)) throw Fault("seed", "expected a whole number, got " + top.at("seed").dump());
  scene.seed = static_cast<uint64_t>(seed);
  scene.sensor = readSensor(top);
  scene.room = readRoom(top);
  const SensorPose& s = scene.sensor;
  const Room& room = scene.room;
  // Strict comparisons keep the sensor off the walls and the ceiling; the floor needs no test, as
  // readSensor already demands a height of at least 1 mm.
  if (!(s.xMm > room.xMinMm && s.xMm < room.xMaxMm && s.zMm > room.zMinMm && s.zMm < room.zMaxMm &&
        s.heightMm < room.ceilingMm)) {
    throw Fault("sensor", "must be inside the room");
  }
  // People first: a box's holds name them.
  const json& people = top.array("people", kMaxPeople, false);
  for (std::size_t i = 0; i < people.size(); ++i) {
    scene.people.push_back(readPerson(people[i], "people[" + std::to_string(i) + "]"));
  }
  const json& furniture = top.array("furniture", kMaxFurniture, false);
  for (std::size_t i = 0; i < furniture.size(); ++i) {
    scene.furniture.push_back(readBox(furniture[i], "furniture[" + std::to_string(i) + "]", scene));
  }
  scene.noise = readNoise(top);
  return scene;
}

// Parses JSON, refusing duplicate keys (nlohmann would keep the last silently) and deep nesting.
json parseStrict(const std::string& text) {
  // One set of seen keys per object still open, innermost last. The same key may therefore appear
  // in two different objects, such as xMm in two waypoints, but not twice in one.
  std::vector<std::set<std::string>> openObjects;
  std::string duplicate;
  auto callback = [&](int depth, json::parse_event_t event, json& parsed) {
    // depth counts the objects and arrays already open around the event. The deepest values of a
    // scene, such as furniture[0].keys[0].atS, sit at depth 5.
    if (depth > kMaxNesting) throw Fault("", "nested more than " + std::to_string(kMaxNesting) + " levels deep");
    switch (event) {
      case json::parse_event_t::object_start:
        openObjects.emplace_back();
        break;
      case json::parse_event_t::object_end:
        openObjects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!openObjects.empty() && !openObjects.back().insert(parsed.get<std::string>()).second) {
          throw Fault("", "duplicate key " + quotedKey(parsed.get<std::string>()));
        }
        break;
      default:
        break;
    }
    // Returning false would make the library drop the value from the result without an error.
    return true;
  };
  return json::parse(text, callback);
}

std::string stripExceptionId(const std::string& what) {
  // nlohmann prefixes "[json.exception.parse_error.101] "; the rest says where and what.
  const auto close = what.find("] ");
  // rfind with position 0 tests for a prefix only, and the 2 skips the bracket and the space.
  // Messages without the prefix come back unchanged.
  return what.rfind("[json.exception.", 0) == 0 && close != std::string::npos ? what.substr(close + 2) : what;
}

}  // namespace

// The inner try covers parsing alone, so syntax errors, duplicate keys and deep nesting are
// labelled "not valid JSON", while faults in well-formed content carry just their place.
Result<Scene> parseScene(const std::string& text, const std::string& sourceName, const std::string& name) {
  try {
    json doc;
    try {
      doc = parseStrict(text);
    } catch (const Fault& f) {
      return Result<Scene>::failure(sourceName + ": not valid JSON: " + f.what());
    } catch (const json::exception& e) {
      return Result<Scene>::failure(sourceName + ": not valid JSON: " + stripExceptionId(e.what()));
    }
    Scene scene = readScene(doc);
    scene.name = name;
    return Result<Scene>::success(std::move(scene));
  } catch (const Fault& f) {
    // Must stand before the std::exception handler, which would also match a Fault.
    return Result<Scene>::failure(sourceName + ": " + f.what());
  } catch (const std::exception& e) {
    return Result<Scene>::failure(sourceName + ": " + stripExceptionId(e.what()));
  }
}

Result<Scene> loadSceneFile(const std::string& path) {
  std::error_code ec;
  // Opening a directory as a stream can succeed on some platforms and fail only later. With the
  // error code a missing path does not throw here but falls through to the open below.
  if (std::filesystem::is_directory(path, ec))
    return Result<Scene>::failure(path + ": is a directory, not a scene file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Result<Scene>::failure(path + ": cannot open the scene file");
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Result<Scene>::failure(path + ": cannot read the scene file");
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
  // name. "scenes/hall.json" ends up as "hall".
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string suffix = ".json";
  // Strictly longer than the suffix, so a file called just ".json" keeps its name instead of
  // getting an empty one.
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  return parseScene(text.str(), path, name);
}

}  // namespace corvane::scene
