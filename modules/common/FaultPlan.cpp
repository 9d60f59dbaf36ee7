/*
 * Turns a comma-separated text into a FaultPlan, or into one error that names the offending value.
 * readFaultPlan fetches the text from the environment for parseFaultPlan, which splits it and has
 * applyValue try each piece as a plain flag, then as wait-from:, then as no-floor:. Parsing stops
 * at the first error, so a result that is not ok may still carry the values applied before it.
 */
#include "FaultPlan.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ConsoleText.h"

namespace corvane::fault {
namespace {

constexpr const char* kKnownFaults =
    "known: create-depth, config-depth, create-scene, config-scene, create-user, start, max-depth-zero, "
    "no-labels, wait-from:N, no-floor:N-M";

// A frame id: decimal digits only, 1 or more, whose value fits 32 bits (leading zeros are allowed).
// Zero is refused apart, with its own reason.
enum class FrameIdText { kValid, kZero, kInvalid };

// out is written only for kValid; the other two answers leave it as it was.
FrameIdText parseFrameId(const std::string& text, uint32_t& out) {
  if (text.empty()) return FrameIdText::kInvalid;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return FrameIdText::kInvalid;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked at each digit, not after the loop: value is at most UINT32_MAX before the next
    // multiplication, so the 64-bit sum cannot wrap however long the text is. 4294967295 passes,
    // 4294967296 is refused.
    if (value > UINT32_MAX) return FrameIdText::kInvalid;
  }
  if (value == 0) return FrameIdText::kZero;
  out = static_cast<uint32_t>(value);
  return FrameIdText::kValid;
}

std::string unknown(const std::string& value) {
  return "CORVANE_SENSOR_FAULT: unknown fault \"" + value + "\" (" + kKnownFaults + ")";
}

std::string zeroFrame(const std::string& value) {
  return "CORVANE_SENSOR_FAULT: \"" + value + "\": frame ids start at 1";
}

std::string givenTwice(const std::string& first, const std::string& second) {
  return "CORVANE_SENSOR_FAULT: \"" + second + "\" after \"" + first + "\": give only one of them";
}

// Applies one value of the list; the reason it cannot be understood, or "".
std::string applyValue(const std::string& value, FaultPlan& plan, std::string& waitValue, std::string& floorValue) {
  static const struct {
    const char* name;
    bool FaultPlan::*flag;
  } kFlags[] = {
      {"create-depth", &FaultPlan::createDepth}, {"config-depth", &FaultPlan::configDepth},
      {"create-scene", &FaultPlan::createScene}, {"config-scene", &FaultPlan::configScene},
      {"create-user", &FaultPlan::createUser},   {"start", &FaultPlan::start},
      {"max-depth-zero", &FaultPlan::maxDepthZero}, {"no-labels", &FaultPlan::noLabels},
  };
  // A flag must match the whole value, and giving it twice does no more than set it again.
  for (const auto& f : kFlags) {
    if (value == f.name) {
      plan.*(f.flag) = true;
      return "";
    }
  }
  const std::string waitPrefix = "wait-from:";
  if (value.compare(0, waitPrefix.size(), waitPrefix) == 0) {
    uint32_t n = 0;
    const FrameIdText id = parseFrameId(value.substr(waitPrefix.size()), n);
    if (id == FrameIdText::kZero) return zeroFrame(value);
    if (id == FrameIdText::kInvalid) return unknown(value);
    // One stop only: a second would silently replace the first.
    if (!waitValue.empty()) return givenTwice(waitValue, value);
    waitValue = value;
    plan.waitFrom = n;
    return "";
  }
  const std::string floorPrefix = "no-floor:";
  if (value.compare(0, floorPrefix.size(), floorPrefix) == 0) {
    const std::string range = value.substr(floorPrefix.size());
    // Splits at the first dash. In "5-9-12" the second part is "9-12", which parseFrameId refuses
    // for its dash.
    const auto dash = range.find('-');
    if (dash == std::string::npos) return unknown(value);
    FrameRange r{};
    const FrameIdText first = parseFrameId(range.substr(0, dash), r.first);
    const FrameIdText last = parseFrameId(range.substr(dash + 1), r.last);
    // Tested before zero, so "0-x" is reported as an unknown fault and "0-5" as a frame id that is
    // too low.
    if (first == FrameIdText::kInvalid || last == FrameIdText::kInvalid) return unknown(value);
    if (first == FrameIdText::kZero || last == FrameIdText::kZero) return zeroFrame(value);
    // Equal ends are allowed: "no-floor:5-5" covers frame 5 alone.
    if (r.first > r.last) return unknown(value);
    // One range only: a second would silently replace the first.
    if (!floorValue.empty()) return givenTwice(floorValue, value);
    floorValue = value;
    plan.noFloor = r;
    return "";
  }
  return unknown(value);
}

}  // namespace

FaultPlanResult parseFaultPlan(const char* text) {
  FaultPlanResult result;
  if (text == nullptr) return result;
  std::stringstream items(text);
  std::string value;
  // The wait-from and no-floor texts accepted so far in this parse; empty means none yet. They let
  // a duplicate's error quote both values.
  std::string waitValue;
  std::string floorValue;
  while (std::getline(items, value, ',')) {
    // Empty pieces are skipped, as in "start,,no-labels", but spaces are not trimmed: " start" is
    // an unknown fault.
    if (value.empty()) continue;
    std::string error = applyValue(value, result.plan, waitValue, floorValue);
    if (!error.empty()) {
      result.ok = false;
      result.error = std::move(error);
      return result;
    }
  }
  return result;
}

FaultPlanResult readFaultPlan(const char* module) {
  FaultPlanResult plan = parseFaultPlan(std::getenv("CORVANE_SENSOR_FAULT"));
  // The error quotes the value as it was given, control characters included, so it is escaped
  // before printing.
  if (!plan.ok) std::fprintf(stderr, "%s: %s\n", module, console::oneLine(plan.error).c_str());
  return plan;
}

}  // namespace corvane::fault
