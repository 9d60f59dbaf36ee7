// The virtual sensor's OpenNI module: one exported depth generator node, vendor "Corvane".
// XN_EXPORT_MODULE must come before XN_EXPORT_DEPTH in this one file, or xnInit crashes.
#include <XnModuleCppRegistratration.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ConsoleText.h"
#include "FaultPlan.h"
#include "FrameSource.h"
#include "NodeDescription.h"
#include "StartDirectory.h"
#include "VirtualDepthGenerator.h"

namespace corvane::sensor {
namespace {

constexpr const char* kSourceVariable = "CORVANE_SENSOR_SOURCE";

class VirtualDepthNode : public xn::ModuleExportedProductionNode {
 public:
  void GetDescription(XnProductionNodeDescription* description) override {
    openni::describeNode(*description, XN_NODE_TYPE_DEPTH, "VirtualSensor");
  }

  XnStatus EnumerateProductionTrees(xn::Context&, xn::NodeInfoList& trees, xn::EnumerationErrors*) override {
    return kGuard.status("EnumerateProductionTrees", [&] {
      XnProductionNodeDescription description;
      GetDescription(&description);
      return trees.Add(description, nullptr, nullptr);
    });
  }

  // Each node reads the environment when it is made, so one process can make nodes with different
  // sources and faults.
  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList*, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    return kGuard.status("Create", [&]() -> XnStatus {
      const fault::FaultPlanResult faults = fault::readFaultPlan(kGuard.module());
      if (!faults.ok) return XN_STATUS_BAD_PARAM;
      // As when no device is plugged in.
      if (faults.plan.createDepth) return XN_STATUS_DEVICE_NOT_CONNECTED;
      const char* sourceName = std::getenv(kSourceVariable);
      // A relative recording path means where the user started the program, not the directory a
      // toolkit may have moved to since.
      auto source = scene::openFrameSource(sourceName, files::recordedStartDirectory());
      if (!source) {
        const std::string line = std::string(kSourceVariable) + "=\"" + (sourceName ? sourceName : "") +
                                 "\": " + source.error();
        std::fprintf(stderr, "%s: %s\n", kGuard.module(), console::oneLine(line).c_str());
        return XN_STATUS_BAD_PARAM;
      }
      *instance = new VirtualDepthGenerator(std::move(*source), faults.plan);
      return XN_STATUS_OK;
    });
  }

  void Destroy(xn::ModuleProductionNode* instance) override {
    kGuard.call("Destroy", [&] { delete instance; });
  }
};

}  // namespace
}  // namespace corvane::sensor

using corvane::sensor::VirtualDepthNode;

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_DEPTH(VirtualDepthNode)
