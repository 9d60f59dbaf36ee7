// The fault plan of CORVANE_SENSOR_FAULT: the input is the variable's text. What must hold: a plan is
// accepted exactly when every comma-separated value is one the plan knows, the plan holds what the
// values say (a numbered value given a second time is refused), and a refusal names the value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FaultPlan.h"
#include "FuzzSupport.h"

namespace {

using corvane::fault::FaultPlan;
using corvane::fault::FrameRange;
using corvane::fuzz::require;

// A frame id: one or more decimal digits whose value is 1 to 2^32 - 1.
std::optional<uint32_t> frameId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Applies one value to the expected plan; false when the value means nothing.
bool expectValue(const std::string& value, FaultPlan& plan) {
  const struct {
    const char* name;
    bool FaultPlan::*flag;
  } flags[] = {{"create-depth", &FaultPlan::createDepth},    {"config-depth", &FaultPlan::configDepth},
               {"create-scene", &FaultPlan::createScene},    {"config-scene", &FaultPlan::configScene},
               {"create-user", &FaultPlan::createUser},      {"start", &FaultPlan::start},
               {"max-depth-zero", &FaultPlan::maxDepthZero}, {"no-labels", &FaultPlan::noLabels}};
  for (const auto& f : flags) {
    if (value == f.name) {
      plan.*(f.flag) = true;
      return true;
    }
  }
  if (startsWith(value, "wait-from:")) {
    const auto n = frameId(value.substr(10));
    if (!n || plan.waitFrom) return false;
    plan.waitFrom = n;
    return true;
  }
  if (startsWith(value, "no-floor:")) {
    const std::string range = value.substr(9);
    const auto dash = range.find('-');
    if (dash == std::string::npos) return false;
    const auto first = frameId(range.substr(0, dash));
    const auto last = frameId(range.substr(dash + 1));
    if (!first || !last || *first > *last || plan.noFloor) return false;
    plan.noFloor = FrameRange{*first, *last};
    return true;
  }
  return false;
}

bool samePlan(const FaultPlan& a, const FaultPlan& b) {
  const auto sameRange = [](const std::optional<FrameRange>& x, const std::optional<FrameRange>& y) {
    return x.has_value() == y.has_value() && (!x || (x->first == y->first && x->last == y->last));
  };
  return a.createDepth == b.createDepth && a.configDepth == b.configDepth && a.createScene == b.createScene &&
         a.configScene == b.configScene && a.createUser == b.createUser && a.start == b.start &&
         a.maxDepthZero == b.maxDepthZero && a.noLabels == b.noLabels && a.waitFrom == b.waitFrom &&
         sameRange(a.noFloor, b.noFloor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // The variable's text ends at the first NUL, as the environment would end it.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string variable = text.substr(0, text.find('\0'));
  const corvane::fault::FaultPlanResult r = corvane::fault::parseFaultPlan(variable.c_str());

  FaultPlan expected;
  std::optional<std::string> firstBad;
  std::size_t start = 0;
  while (start <= variable.size() && !firstBad) {
    const std::size_t comma = std::min(variable.find(',', start), variable.size());
    const std::string value = variable.substr(start, comma - start);
    if (!value.empty() && !expectValue(value, expected)) firstBad = value;
    start = comma + 1;
  }

  require(r.ok == !firstBad.has_value(), "\"" + variable + "\" was " + (r.ok ? "accepted" : "refused"));
  if (r.ok) {
    require(samePlan(r.plan, expected), "\"" + variable + "\" gave a different plan");
    require(r.error.empty(), "an accepted plan has an error text");
  } else {
    require(r.error.find("\"" + *firstBad + "\"") != std::string::npos,
            "the refusal of \"" + variable + "\" does not name \"" + *firstBad + "\"");
  }
  return 0;
}
