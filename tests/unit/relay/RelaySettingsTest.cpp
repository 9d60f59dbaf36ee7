// The relay's command line and room settings: good settings read as meant, and every bad one gets a
// line of its own naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RelaySettings.h"

namespace corvane::relay {
namespace {

using Lines = std::vector<std::string>;

// Writes a settings file into the build directory and returns its path for the command line; a
// file left by an earlier run is overwritten.
std::string writeFile(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::path(CORVANE_BUILD_DIR) / "relay-settings-test" / name;
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is on file before
  // the path is handed out.
  std::ofstream(path) << text;
  return path.string();
}

TEST(RelaySettings, OneTrackerToSeveralDestinations) {
  // Destinations alone are a complete command line: listening falls back to port 7770 on all
  // addresses, with no room and no times set.
  const ParsedSettings p = parseCommandLine({"localhost:7771", "plain:10.0.0.5:9000"});
  ASSERT_EQ(p.errors, Lines{});
  const RelaySettings& s = p.settings;
  ASSERT_EQ(s.inputs.size(), 1u);
  EXPECT_EQ(s.inputs[0].port, 7770);
  EXPECT_EQ(s.inputs[0].listenAddress, "0.0.0.0");
  EXPECT_FALSE(s.room);
  EXPECT_FALSE(s.times.any());
  ASSERT_EQ(s.destinations.size(), 2u);
  EXPECT_EQ(s.destinations[0].host, "localhost");
  EXPECT_EQ(s.destinations[0].port, 7771);
  // The plain: prefix sets the flag and is not part of the host, as the second destination shows.
  EXPECT_FALSE(s.destinations[0].plain);
  EXPECT_EQ(s.destinations[1].host, "10.0.0.5");
  EXPECT_EQ(s.destinations[1].port, 9000);
  EXPECT_TRUE(s.destinations[1].plain);

  // Each option moves its value away from the default. A silence time of 0 is accepted, whereas
  // --stats-s starts at 1.
  const ParsedSettings q = parseCommandLine({"--listen", "127.0.0.1:7000", "--from", "192.168.1.20", "--grace-ms", "500",
                                             "--silence-ms", "0", "--stats-s", "10", "h:1"});
  ASSERT_EQ(q.errors, Lines{});
  EXPECT_EQ(q.settings.inputs[0].from, "192.168.1.20");
  EXPECT_EQ(q.settings.statsEverySeconds, 10);
  EXPECT_EQ(q.settings.inputs[0].listenAddress, "127.0.0.1");
  EXPECT_EQ(q.settings.inputs[0].port, 7000);
  EXPECT_EQ(q.settings.times.graceMs, 500);
  EXPECT_EQ(q.settings.times.silenceMs, 0);
}

TEST(RelaySettings, EachBadSettingOnTheCommandLineHasItsOwnLine) {
  // Parsing goes on after a bad setting, so a single run names them all. The last destination has
  // one colon too many and is refused, not split at either of them.
  const ParsedSettings p = parseCommandLine({"--listen", "70000", "--grace-ms", "-5", "--silence-ms", "1.5s", "--speed",
                                             "--from", "tracker-pc", "--stats-s", "0", "host", "host:0", ":80", "plain:",
                                             "a:b:7"});
  // The whole list is compared, order included: bad options and destinations come as they stand on
  // the line, while --listen, though given first, is reported after them. As none of the five
  // destinations was usable, the line about having no destination follows too.
  EXPECT_EQ(p.errors, (Lines{
                          "--grace-ms \"-5\": not a whole number of milliseconds from 0 to 86400000",
                          "--silence-ms \"1.5s\": not a whole number of milliseconds from 0 to 86400000",
                          "unknown option \"--speed\"",
                          "--from \"tracker-pc\": not a dotted IPv4 address",
                          "--stats-s \"0\": not a whole number of seconds from 1 to 3600",
                          "destination \"host\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535",
                          "destination \"host:0\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535",
                          "destination \":80\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535",
                          "destination \"plain:\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535",
                          "destination \"a:b:7\": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535",
                          "--listen \"70000\": not PORT or ADDRESS:PORT (a dotted IPv4 address, a port from 1 to 65535)",
                          "no destination: give at least one HOST:PORT to send to",
                      }));
  // An option at the very end has no value to take; that is reported, and the check for
  // destinations still runs.
  EXPECT_EQ(parseCommandLine({"--grace-ms"}).errors, (Lines{"--grace-ms needs a value", "no destination: give at least one HOST:PORT to send to"}));
}

TEST(RelaySettings, ARoomPlacesEachSensor) {
  // The first sensor has all keys, the second leaves out name and from, to show what stands in for
  // them.
  const std::string file = writeFile("room.json", R"({"surfaceToAxisMm": 70, "sensors": [
      {"name": "door", "port": 7771, "xMm": -1800, "zMm": 0, "headingDeg": 12, "tiltDownDeg": 25, "from": "10.0.0.7"},
      {"port": 7772, "xMm": 1800.5, "zMm": 250, "headingDeg": -12, "tiltDownDeg": 0}]})");
  const ParsedSettings p = parseCommandLine({"--room", file, "--silence-ms", "2000", "localhost:9000"});
  ASSERT_EQ(p.errors, Lines{});
  const RelaySettings& s = p.settings;
  EXPECT_TRUE(s.room);
  EXPECT_EQ(s.surfaceToAxisMm, 70);
  // The inputs come from the file, one per sensor, and replace the single default input.
  ASSERT_EQ(s.inputs.size(), 2u);
  EXPECT_EQ(s.inputs[0].name, "door");
  EXPECT_EQ(s.inputs[0].port, 7771);
  EXPECT_EQ(s.inputs[0].from, "10.0.0.7");
  // The placement is optional and read here without a check; with a room, each input has one.
  EXPECT_EQ(s.inputs[0].placement->headingDeg, 12);
  EXPECT_EQ(s.inputs[0].placement->tiltDownDeg, 25);
  // A sensor without a name is called by its port, so that it can still be told apart.
  EXPECT_EQ(s.inputs[1].name, "port 7772");
  EXPECT_FALSE(s.inputs[1].from);
  // Positions may have fractions of a millimetre, unlike ports, which must be whole numbers.
  EXPECT_EQ(s.inputs[1].placement->xMm, 1800.5);
  EXPECT_EQ(s.inputs[1].placement->zMm, 250);
}

// Calls the parser on the text directly, so no files are needed; "F" stands for the file name that
// starts each line.
TEST(RelaySettings, EachBadSettingInTheRoomFileHasItsOwnLine) {
  struct Case {
    std::string text;
    Lines errors;
  };
  // The inside of a valid sensor without its braces, so a row can add a key to it or use it twice,
  // and what the row changes is the only thing wrong.
  const std::string ok = R"("port": 7771, "xMm": 0, "zMm": 0, "headingDeg": 0, "tiltDownDeg": 20)";
  // One mistake can bring several lines: "sensor" for "sensors" is an unknown key and also leaves
  // the list missing. Within a sensor the lines follow a fixed order of keys, with unknown keys
  // last. Two sensors made from the same text share port 7771, so the second one is reported for
  // that as well as for its sender.
  const std::vector<Case> cases = {
      {"{\"sensors\": [", {"F: not JSON: "}},
      {"[]", {"F: the settings are not a JSON object"}},
      {"{\"sensors\": []}", {"F: sensors: needs a list of at least one sensor"}},
      {"{\"sensor\": [{" + ok + "}]}", {"F: unknown key \"sensor\"", "F: sensors: needs a list of at least one sensor"}},
      {R"({"sensors": [{"port": 0, "xMm": "0", "headingDeg": 400, "tiltDownDeg": 89, "yawDeg": 3}]})",
       {"F: sensors[0].port: 0 is not between 1 and 65535", "F: sensors[0].xMm: \"0\" is not a number",
        "F: sensors[0].zMm: is missing", "F: sensors[0].headingDeg: 400 is not between -360 and 360",
        "F: sensors[0].tiltDownDeg: 89 is not between 0 and 85", "F: sensors[0]: unknown key \"yawDeg\""}},
      {"{\"sensors\": [{" + ok + "}, {" + ok + ", \"from\": \"door-pc\"}]}",
       {"F: sensors[1].from: \"door-pc\" is not a dotted IPv4 address",
        "F: sensors[1].port: 7771 is given to an earlier sensor too"}},
      {"{\"listenAddress\": \"any\", \"surfaceToAxisMm\": -1, \"sensors\": [{" + ok + "}, 5]}",
       {"F: listenAddress: \"any\" is not a dotted IPv4 address", "F: surfaceToAxisMm: -1 is not a number from 0 to 300",
        "F: sensors[1]: is not an object"}},
      {R"({"sensors": [{"port": 7771.5, "xMm": 0, "zMm": 0, "headingDeg": 0, "tiltDownDeg": 0}]})",
       {"F: sensors[0].port: is not a whole number"}},
  };
  for (const Case& c : cases) {
    // New settings and a new list for each row, so nothing carries over from the row before.
    RelaySettings s;
    Lines errors;
    parseRoomSettings(c.text, "F", s, errors);
    // Ends the test on a different count, because the loop indexes both lists by i.
    ASSERT_EQ(errors.size(), c.errors.size()) << c.text << "\n" << ::testing::PrintToString(errors);
    for (std::size_t i = 0; i < errors.size(); ++i) {
      // Only the start is compared: after "not JSON: " comes a text that this test does not pin
      // down.
      EXPECT_EQ(errors[i].substr(0, c.errors[i].size()), c.errors[i]) << c.text;
      // Each error has to stay on one line, even where it says why the text is not JSON.
      EXPECT_EQ(errors[i].find('\n'), std::string::npos) << errors[i];
    }
  }
}

TEST(RelaySettings, ARoomFileThatCannotBeReadOrThatClashesWithListen) {
  // The port and the sender are valid by themselves and a destination is given, so the clash with
  // --room is all that is wrong with them. It does not stop the file from being opened, hence the
  // third line.
  const ParsedSettings p = parseCommandLine({"--room", "/nonexistent/room.json", "--listen", "7000", "--from", "10.0.0.1", "h:1"});
  EXPECT_EQ(p.errors, (Lines{"--listen and --room: a room's settings file gives each sensor's port",
                             "--from and --room: a room's settings file gives each sensor's sender",
                             "--room \"/nonexistent/room.json\": cannot read the file"}));
}

}  // namespace
}  // namespace corvane::relay
