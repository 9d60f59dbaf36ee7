/*
 * Builds RelaySettings from the command line and, for a room, from the JSON text of its file.
 * parseCommandLine first collects the options, then checks combinations, and then either hands the
 * file to parseRoomSettings or makes the single input itself. Problems are appended to one error
 * list and parsing goes on where it can, so one run reports several mistakes. The settings may be
 * half filled when that list is not empty, so it has to be looked at first.
 */
#include "RelaySettings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace corvane::relay {
namespace {

using nlohmann::json;

constexpr int kDefaultListenPort = 7770;  // where a tracker sends by default
// Looking nearly straight down, cos(tilt) goes to 0 and floor z means nothing along the floor.
constexpr double kMaxTiltDownDeg = 85;
// A grace or silence time beyond a day is a typo, not a wish.
constexpr long long kMaxTimeMs = 24LL * 3600 * 1000;

std::optional<int> parsePort(const std::string& text) {
  // Digits only, which rules out signs and spaces, and at most five of them, which keeps stoi from
  // overflowing. Leading zeros pass: "00080" is port 80.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int port = std::stoi(text);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<long long> parseMs(const std::string& text) {
  // Nine digits always fit, so stoll cannot throw; the limit below then decides, with 86400000
  // accepted and 86400001 refused. Zero is accepted too.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const long long ms = std::stoll(text);
  if (ms > kMaxTimeMs) return std::nullopt;
  return ms;
}

// "HOST:PORT"; the host may be a name or a dotted IPv4 address.
bool splitHostPort(const std::string& text, std::string& host, int& port) {
  // The last colon separates the port. A second colon left in the host is refused below, so
  // "::1:7770" fails rather than being read as an IPv6 address.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  // host is written before the remaining checks, so after a false result its content must not be
  // used.
  host = text.substr(0, colon);
  if (host.find(':') != std::string::npos) return false;
  const auto p = parsePort(text.substr(colon + 1));
  if (!p) return false;
  port = *p;
  return true;
}

std::string inQuotes(const std::string& s) { return json(s).dump(); }

// An empty file gives an empty text, not nullopt, and is then reported as not being JSON.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Reads the keys of one sensor object and remembers which were asked for. It holds references to
// the object and the error list, so both have to outlive it.
class SensorReader {
 public:
  SensorReader(const json& object, std::string where, std::vector<std::string>& errors)
      : object_(object), where_(std::move(where)), errors_(errors) {}

  std::optional<double> number(const std::string& key, double lo, double hi) {
    // Noted before any check, so a key with a bad value is reported for that value and not as
    // unknown as well.
    seen_.insert(key);
    // The comma expression records the error and then returns nullopt, so an empty result from
    // number means that an error has been recorded.
    if (!object_.contains(key)) return fail(key, "is missing"), std::nullopt;
    const json& v = object_.at(key);
    if (!v.is_number()) return fail(key, v.dump() + " is not a number"), std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < lo || d > hi) {
      std::ostringstream range;
      range << v.dump() << " is not between " << lo << " and " << hi;
      return fail(key, range.str()), std::nullopt;
    }
    return d;
  }

  std::optional<std::string> text(const std::string& key) {
    seen_.insert(key);
    // A text key is optional: a missing one is no error, unlike in number.
    if (!object_.contains(key)) return std::nullopt;
    const json& v = object_.at(key);
    if (!v.is_string()) return fail(key, v.dump() + " is not a text"), std::nullopt;
    return v.get<std::string>();
  }

  // Call this after every key has been read; a key read later would be reported as unknown.
  void refuseUnknownKeys() {
    for (const auto& [key, value] : object_.items()) {
      if (seen_.count(key) == 0) errors_.push_back(where_ + ": unknown key " + inQuotes(key));
    }
  }

  void fail(const std::string& key, const std::string& what) { errors_.push_back(where_ + "." + key + ": " + what); }

 private:
  const json& object_;
  std::string where_;
  std::vector<std::string>& errors_;
  std::set<std::string> seen_;
};

bool isDottedIpv4(const std::string& s) {
  std::istringstream in(s);
  int parts = 0;
  std::string part;
  while (std::getline(in, part, '.')) {
    // The length test comes before stoi, which then sees three digits at most. An empty part, as
    // in "1..2.3", is refused.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255) return false;
    ++parts;
  }
  // getline yields no empty part after a final dot, so "1.2.3.4." also counts four parts and needs
  // the second test. An empty text has no parts, so back() is not reached for it.
  return parts == 4 && s.back() != '.';
}

}  // namespace

const char* usageText() {
  return "usage: corvane-relay [--listen [ADDRESS:]PORT] [--from ADDRESS] [--grace-ms G] [--silence-ms T]\n"
         "                     [--room FILE] [--stats-s S] [--view [ADDRESS:]PORT] DESTINATION...\n"
         "  DESTINATION  HOST:PORT for messages bundled as the tracker sends them, plain:HOST:PORT for plain ones\n"
         "  --listen     where the tracker sends to (default port 7770 on every interface)\n"
         "  --from       take datagrams from this IPv4 address only (the tracker's machine)\n"
         "  --grace-ms   hold each /death for G ms; a re-birth of the slot within G continues the person\n"
         "  --silence-ms give a slot that has sent nothing for T ms its /death\n"
         "  --room       a settings file placing several sensors in one room (see the README)\n"
         "  --stats-s    every S seconds, print how long datagrams spent in the relay and how many were dropped\n"
         "  --view       serve a live view of the floor to a browser (on 127.0.0.1 unless ADDRESS is given)\n";
}

void parseRoomSettings(const std::string& text, const std::string& sourceName, RelaySettings& settings,
                       std::vector<std::string>& errors) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    errors.push_back(sourceName + ": not JSON: " + e.what());
    return;
  }
  if (!doc.is_object()) {
    errors.push_back(sourceName + ": the settings are not a JSON object");
    return;
  }
  // Settled in the loop below before any sensor is read, because each input copies it.
  std::string listenAddress = "0.0.0.0";
  for (const auto& [key, value] : doc.items()) {
    if (key == "listenAddress") {
      if (!value.is_string() || !isDottedIpv4(value.get<std::string>())) {
        errors.push_back(sourceName + ": listenAddress: " + value.dump() + " is not a dotted IPv4 address");
      } else {
        listenAddress = value.get<std::string>();
      }
    } else if (key == "surfaceToAxisMm") {
      // Beyond 300 mm it is no longer a body's half depth.
      if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < 0 || value.get<double>() > 300) {
        errors.push_back(sourceName + ": surfaceToAxisMm: " + value.dump() + " is not a number from 0 to 300");
      } else {
        settings.surfaceToAxisMm = value.get<double>();
      }
    } else if (key != "sensors") {
      errors.push_back(sourceName + ": unknown key " + inQuotes(key));
    }
  }
  // contains has to come first: operator[] on a missing key would insert a null into doc.
  if (!doc.contains("sensors") || !doc["sensors"].is_array() || doc["sensors"].empty()) {
    errors.push_back(sourceName + ": sensors: needs a list of at least one sensor");
    return;
  }
  std::set<int> ports;
  const json& sensors = doc["sensors"];
  for (std::size_t i = 0; i < sensors.size(); ++i) {
    const std::string where = sourceName + ": sensors[" + std::to_string(i) + "]";
    if (!sensors[i].is_object()) {
      errors.push_back(where + ": is not an object");
      continue;
    }
    SensorReader r(sensors[i], where, errors);
    InputSetting input;
    input.listenAddress = listenAddress;
    const auto port = r.number("port", 1, 65535);
    // 7771.5 lies within the range that number checks, so the fraction needs its own test.
    if (port && *port != std::floor(*port)) r.fail("port", "is not a whole number");
    SensorPlacement placement;
    const auto x = r.number("xMm", -1e6, 1e6);
    const auto z = r.number("zMm", -1e6, 1e6);
    const auto heading = r.number("headingDeg", -360, 360);
    const auto tilt = r.number("tiltDownDeg", 0, kMaxTiltDownDeg);
    const auto name = r.text("name");
    const auto from = r.text("from");
    if (from && !isDottedIpv4(*from)) r.fail("from", inQuotes(*from) + " is not a dotted IPv4 address");
    r.refuseUnknownKeys();
    if (port) {
      input.port = static_cast<int>(*port);
      // insert reports false when the port is already in the set. The sensors share one listen
      // address, so the port alone tells them apart.
      if (!ports.insert(input.port).second) r.fail("port", std::to_string(input.port) + " is given to an earlier sensor too");
    }
    // If one of the four is empty, number has already recorded why, so an input without a
    // placement here comes with an error.
    if (x && z && heading && tilt) {
      placement = {*x, *z, *heading, *tilt};
      input.placement = placement;
    }
    // Uses input.port, so it has to follow the block that sets it.
    input.name = name ? *name : "port " + std::to_string(input.port);
    if (from) input.from = *from;
    settings.inputs.push_back(input);
  }
}

ParsedSettings parseCommandLine(const std::vector<std::string>& args) {
  ParsedSettings parsed;
  RelaySettings& s = parsed.settings;
  auto& errors = parsed.errors;
  std::optional<std::string> listen;
  std::optional<std::string> from;
  std::optional<std::string> roomFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and advances i past it, so the loop does not read the value as an
    // option or destination. The reference a still names the option afterwards, because it refers
    // to the element and not to i.
    auto value = [&](const std::string& option) -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        errors.push_back(option + " needs a value");
        return std::nullopt;
      }
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      s.help = true;
    } else if (a == "--listen") {
      listen = value(a);
    } else if (a == "--from") {
      from = value(a);
      if (from && !isDottedIpv4(*from)) {
        errors.push_back("--from " + inQuotes(*from) + ": not a dotted IPv4 address");
        // Cleared so that the check against --room below does not complain about the same option
        // again.
        from.reset();
      }
    } else if (a == "--room") {
      roomFile = value(a);
    } else if (a == "--view") {
      const auto v = value(a);
      if (!v) continue;
      std::string host = "127.0.0.1";
      int port = 0;
      const bool withAddress = v->find(':') != std::string::npos;
      const auto plainPort = parsePort(*v);
      const bool ok = withAddress ? splitHostPort(*v, host, port) && isDottedIpv4(host) : static_cast<bool>(plainPort);
      if (!ok) {
        errors.push_back("--view " + inQuotes(*v) + ": not PORT or ADDRESS:PORT (a dotted IPv4 address, a port from 1 to 65535)");
        continue;
      }
      s.viewAddress = host;
      s.viewPort = withAddress ? port : *plainPort;
    } else if (a == "--stats-s") {
      const auto v = value(a);
      if (!v) continue;
      // parseMs serves here only as a parser of whole numbers; the range for seconds is checked
      // next.
      const auto every = parseMs(*v);
      if (!every || *every < 1 || *every > 3600) {
        errors.push_back(a + " " + inQuotes(*v) + ": not a whole number of seconds from 1 to 3600");
        continue;
      }
      s.statsEverySeconds = static_cast<int>(*every);
    } else if (a == "--grace-ms" || a == "--silence-ms") {
      const auto v = value(a);
      if (!v) continue;
      const auto ms = parseMs(*v);
      if (!ms) {
        errors.push_back(a + " " + inQuotes(*v) + ": not a whole number of milliseconds from 0 to 86400000");
        continue;
      }
      (a == "--grace-ms" ? s.times.graceMs : s.times.silenceMs) = *ms;
    } else if (!a.empty() && a[0] == '-') {
      // Reached after the known options have been tried, so a destination cannot begin with a
      // dash.
      errors.push_back("unknown option " + inQuotes(a));
    } else {
      DestinationSetting d;
      d.text = a;
      const std::string plainPrefix = "plain:";
      std::string rest = a;
      // The prefix is removed before splitting, so "plain:9000" is refused: the remaining "9000"
      // has no host.
      if (a.compare(0, plainPrefix.size(), plainPrefix) == 0) {
        d.plain = true;
        rest = a.substr(plainPrefix.size());
      }
      if (!splitHostPort(rest, d.host, d.port)) {
        errors.push_back("destination " + inQuotes(a) + ": not HOST:PORT or plain:HOST:PORT with a port from 1 to 65535");
        continue;
      }
      s.destinations.push_back(d);
    }
  }
  // Help skips the checks below and leaves the room file unread; errors found so far stay in the
  // list.
  if (s.help) return parsed;
  // Options may come in any order, so combinations can be judged only after the loop.
  if (roomFile && listen) errors.push_back("--listen and --room: a room's settings file gives each sensor's port");
  if (roomFile && from) errors.push_back("--from and --room: a room's settings file gives each sensor's sender");
  if (roomFile) {
    s.room = true;
    const auto text = readFile(*roomFile);
    if (!text) {
      errors.push_back("--room " + inQuotes(*roomFile) + ": cannot read the file");
    } else {
      parseRoomSettings(*text, *roomFile, s, errors);
    }
  } else {
    InputSetting input;
    input.port = kDefaultListenPort;
    if (listen) {
      std::string host = "0.0.0.0";
      int port = 0;
      const bool withAddress = listen->find(':') != std::string::npos;
      const bool ok = withAddress ? splitHostPort(*listen, host, port) && isDottedIpv4(host)
                                  : static_cast<bool>(parsePort(*listen));
      if (!ok) {
        errors.push_back("--listen " + inQuotes(*listen) + ": not PORT or ADDRESS:PORT (a dotted IPv4 address, a port from 1 to 65535)");
      } else {
        input.listenAddress = host;
        // parsePort succeeded on the same text when ok was computed, so the dereference has a
        // value.
        input.port = withAddress ? port : *parsePort(*listen);
      }
    }
    input.name = "port " + std::to_string(input.port);
    input.from = from;
    s.inputs.push_back(input);
  }
  if (s.destinations.empty()) errors.push_back("no destination: give at least one HOST:PORT to send to");
  return parsed;
}

}  // namespace corvane::relay
