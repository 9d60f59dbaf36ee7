#include "FaultPlan.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace corvane::fault {
namespace {

// A frame id: decimal digits only, 1 or more, whose value fits 32 bits (leading zeros are allowed).
bool parseFrameId(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return false;
  }
  if (value == 0) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

bool applyValue(const std::string& value, FaultPlan& plan) {
  static const struct {
    const char* name;
    bool FaultPlan::*flag;
  } kFlags[] = {
      {"create-depth", &FaultPlan::createDepth}, {"config-depth", &FaultPlan::configDepth},
      {"create-scene", &FaultPlan::createScene}, {"config-scene", &FaultPlan::configScene},
      {"create-user", &FaultPlan::createUser},   {"start", &FaultPlan::start},
      {"max-depth-zero", &FaultPlan::maxDepthZero}, {"no-labels", &FaultPlan::noLabels},
  };
  for (const auto& f : kFlags) {
    if (value == f.name) {
      plan.*(f.flag) = true;
      return true;
    }
  }
  const std::string waitPrefix = "wait-from:";
  if (value.compare(0, waitPrefix.size(), waitPrefix) == 0) {
    uint32_t n = 0;
    if (!parseFrameId(value.substr(waitPrefix.size()), n)) return false;
    plan.waitFrom = n;
    return true;
  }
  const std::string floorPrefix = "no-floor:";
  if (value.compare(0, floorPrefix.size(), floorPrefix) == 0) {
    const std::string range = value.substr(floorPrefix.size());
    const auto dash = range.find('-');
    if (dash == std::string::npos) return false;
    FrameRange r{};
    if (!parseFrameId(range.substr(0, dash), r.first) || !parseFrameId(range.substr(dash + 1), r.last) ||
        r.first > r.last) {
      return false;
    }
    plan.noFloor = r;
    return true;
  }
  return false;
}

}  // namespace

FaultPlanResult parseFaultPlan(const char* text) {
  FaultPlanResult result;
  if (text == nullptr) return result;
  std::stringstream items(text);
  std::string value;
  while (std::getline(items, value, ',')) {
    if (value.empty()) continue;
    if (!applyValue(value, result.plan)) {
      result.ok = false;
      result.error = "CORVANE_SENSOR_FAULT: unknown fault \"" + value +
                     "\" (known: create-depth, config-depth, create-scene, config-scene, create-user, "
                     "start, max-depth-zero, no-labels, wait-from:N, no-floor:N-M)";
      return result;
    }
  }
  return result;
}

const FaultPlanResult& processFaultPlan() {
  static const FaultPlanResult plan = [] {
    FaultPlanResult r = parseFaultPlan(std::getenv("CORVANE_SENSOR_FAULT"));
    if (!r.ok) std::fprintf(stderr, "%s\n", r.error.c_str());
    return r;
  }();
  return plan;
}

}  // namespace corvane::fault
