#pragma once
// The relay's settings: its command line, and for a room the settings file (JSON) that places each
// sensor. Both are outside input; every bad setting gets one line of its own that names it and says
// what is wrong, and nothing starts while there is one.
//
//   corvane-relay [--listen [ADDRESS:]PORT] [--from ADDRESS] [--grace-ms G] [--silence-ms T]
//                 [--room FILE] [--stats-s S] [--view [ADDRESS:]PORT] DESTINATION...
//   DESTINATION: HOST:PORT (each message in an immediate bundle, as the tracker sends it) or
//                plain:HOST:PORT (each message as a plain OSC message)
//
// Room settings file:
//   {"listenAddress"?: "0.0.0.0", "surfaceToAxisMm"?: 90,
//    "sensors": [{"name"?: "door", "port": 7771, "xMm": 0, "zMm": 0, "headingDeg": 0,
//                 "tiltDownDeg": 25, "from"?: "192.168.1.20"}, ...]}
#include <optional>
#include <string>
#include <vector>

#include "RoomPlacement.h"
#include "SteadySlots.h"

namespace corvane::relay {

struct DestinationSetting {
  std::string host;
  int port = 0;
  bool plain = false;
  std::string text;  // as given, for messages
};

struct InputSetting {
  std::string name;  // for messages: the sensor's name, or "port N"
  std::string listenAddress = "0.0.0.0";
  int port = 0;
  // When set, datagrams from any other IPv4 address are dropped.
  std::optional<std::string> from;
  std::optional<SensorPlacement> placement;
};

struct RelaySettings {
  std::vector<InputSetting> inputs;
  std::vector<DestinationSetting> destinations;
  SteadyTimes times;
  bool room = false;
  // Every this many seconds, one line of how long datagrams spent in the relay and how many were dropped.
  std::optional<int> statsEverySeconds;
  // The live floor view's web server: 127.0.0.1 unless another address is given.
  std::optional<int> viewPort;
  std::string viewAddress = "127.0.0.1";
  double surfaceToAxisMm = kDefaultSurfaceToAxisMm;
  bool help = false;
};

struct ParsedSettings {
  RelaySettings settings;
  std::vector<std::string> errors;  // one line each, without a newline
};

// args are the arguments after the program name. A --room file is read and parsed here too.
ParsedSettings parseCommandLine(const std::vector<std::string>& args);

// The room settings file's text; sourceName names it in the messages. Fills settings.inputs.
void parseRoomSettings(const std::string& text, const std::string& sourceName, RelaySettings& settings,
                       std::vector<std::string>& errors);

const char* usageText();

}  // namespace corvane::relay
