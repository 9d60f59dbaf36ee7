// The virtual sensor's OpenNI module: one exported depth generator node, vendor "Corvane".
// XN_EXPORT_MODULE must come before XN_EXPORT_DEPTH in this one file, or xnInit crashes.
#include <XnModuleCppRegistratration.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "ConsoleText.h"
#include "FaultPlan.h"
#include "FrameSource.h"
#include "StartDirectory.h"
#include "VirtualDepthGenerator.h"

namespace corvane::sensor {
namespace {

constexpr const char* kSourceVariable = "CORVANE_SENSOR_SOURCE";
constexpr const char* kFaultVariable = "CORVANE_SENSOR_FAULT";

class VirtualDepthNode : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override {
    description->Type = XN_NODE_TYPE_DEPTH;
    xnOSStrCopy(description->strVendor, "Corvane", sizeof(description->strVendor));
    xnOSStrCopy(description->strName, "VirtualSensor", sizeof(description->strName));
    description->Version = {0, 1, 0, 0};
  }

  XnStatus EnumerateProductionTrees(xn::Context&, xn::NodeInfoList& trees, xn::EnumerationErrors*) override {
    try {
      XnProductionNodeDescription description;
      GetDescription(&description);
      return trees.Add(description, nullptr, nullptr);
    } catch (...) {
      return XN_STATUS_ERROR;
    }
  }

  // Each node reads the environment when it is made, so one process can make nodes with different
  // sources and faults.
  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList*, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    try {
      const fault::FaultPlanResult faults = fault::parseFaultPlan(std::getenv(kFaultVariable));
      if (!faults.ok) {
        std::fprintf(stderr, "Corvane virtual sensor: %s\n", console::oneLine(faults.error).c_str());
        return XN_STATUS_BAD_PARAM;
      }
      // As when no device is plugged in.
      if (faults.plan.createDepth) return XN_STATUS_DEVICE_NOT_CONNECTED;
      const char* sourceName = std::getenv(kSourceVariable);
      // A relative recording path means where the user started the program, not the directory a
      // toolkit may have moved to since.
      auto source = scene::openFrameSource(sourceName, files::recordedStartDirectory());
      if (!source) {
        const std::string line = std::string(kSourceVariable) + "=\"" + (sourceName ? sourceName : "") +
                                 "\": " + source.error();
        std::fprintf(stderr, "Corvane virtual sensor: %s\n", console::oneLine(line).c_str());
        return XN_STATUS_BAD_PARAM;
      }
      *instance = new VirtualDepthGenerator(std::move(*source), faults.plan);
      return XN_STATUS_OK;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Corvane virtual sensor: cannot create the depth generator: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "Corvane virtual sensor: cannot create the depth generator\n");
    }
    return XN_STATUS_ERROR;
  }

  void Destroy(xn::ModuleProductionNode* instance) override {
    try {
      delete instance;
    } catch (...) {
      std::fprintf(stderr, "Corvane virtual sensor: destroying the depth generator failed\n");
    }
  }
};

}  // namespace
}  // namespace corvane::sensor

using corvane::sensor::VirtualDepthNode;

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(VirtualDepthNode)
