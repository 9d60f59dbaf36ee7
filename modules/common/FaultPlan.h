#pragma once
// Fault injection for our OpenNI modules, so that tests can drive every failure path of an OpenNI
// application through the real library. The plan comes from the environment variable
// CORVANE_SENSOR_FAULT: a comma-separated list of
//   create-depth, config-depth, create-scene, config-scene, create-user, start, max-depth-zero,
//   no-labels, wait-from:N (no depth frame after frame N), no-floor:N-M (floor unknown in frames N..M)
// Frame numbers are depth frame ids, counted from 1; wait-from and no-floor may each be given once.
// Unset or empty means no faults.
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::fault {

struct FrameRange {
  uint32_t first;
  uint32_t last;
  bool contains(uint32_t frameId) const { return frameId >= first && frameId <= last; }
};

struct FaultPlan {
  bool createDepth = false;
  bool configDepth = false;
  bool createScene = false;
  bool configScene = false;
  bool createUser = false;
  bool start = false;
  bool maxDepthZero = false;
  bool noLabels = false;
  std::optional<uint32_t> waitFrom;
  std::optional<FrameRange> noFloor;
};

struct FaultPlanResult {
  bool ok = true;
  FaultPlan plan;
  std::string error;  // names the value that could not be understood
};

// Parses a plan; null or empty text gives an empty plan.
FaultPlanResult parseFaultPlan(const char* text);

// The plan CORVANE_SENSOR_FAULT holds now; each node reads it when it is made, so one process can
// make nodes under different plans. A value that cannot be understood is reported on standard error
// as "<module>: <error>" and makes the result not ok, so a module can refuse to work instead of
// silently running without the fault a test asked for.
FaultPlanResult readFaultPlan(const char* module);

}  // namespace corvane::fault
