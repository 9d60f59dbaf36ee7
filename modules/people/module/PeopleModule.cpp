// The people module's entry points: OpenNI loads this library, asks it for its two node types (a
// scene analyzer and a user generator, vendor "Corvane"), enumerates them over an existing or new
// depth generator and creates them on it. Both nodes of one depth generator share one analysis.
// The analysis (PeopleAnalysis.h) finds the floor, then people by their shape on the floor: heads
// over bodies in a plan view of the points above it, followed on the floor from frame to frame by
// the depth frames' timestamps, every pixel labelled by the person whose floor column it falls in.
// Knobs: its tuning values (Tuning.h), in mm and seconds, each settable by name as a real property
// of the user generator (xnSetRealProperty) before the frames it should apply to.
// Cost: about 2 to 3 ms per 640 x 480 frame on one core (the people benchmark).
// Fails without a floor in view (no users then), for people lying or crouching, and for a tall
// narrow object with a head-sized top (a coat stand) put down while the module runs.
// XN_EXPORT_MODULE has to come before the node macros in this one file: split across files in the
// wrong link order, xnInit crashes.
#include <XnModuleCppRegistratration.h>

#include <memory>

#include "FaultPlan.h"
#include "NodeDescription.h"
#include "SceneAnalyzerNode.h"
#include "UserGeneratorNode.h"

namespace corvane::people::module {
namespace {

// Makes a node of ours on the depth generator OpenNI chose for it. injectedFault names the fault
// plan's flag that makes this creation fail.
template <typename Node>
XnStatus createNode(xn::NodeInfoList* neededTrees, bool fault::FaultPlan::*injectedFault,
                    xn::ModuleProductionNode** instance) {
  const fault::FaultPlanResult faults = fault::readFaultPlan(kGuard.module());
  // A plan that cannot be understood was reported on standard error; refuse rather than run
  // without the fault a test asked for.
  if (!faults.ok) return XN_STATUS_BAD_PARAM;
  if (faults.plan.*injectedFault) return XN_STATUS_NO_NODE_PRESENT;
  if (neededTrees == nullptr || neededTrees->IsEmpty()) return XN_STATUS_MISSING_NEEDED_TREE;
  xn::NodeInfo depthInfo = *neededTrees->Begin();
  xn::DepthGenerator depth;
  XnStatus status = depthInfo.GetInstance(depth);
  if (status != XN_STATUS_OK) return status;
  auto node = std::make_unique<Node>(depth, SharedAnalysis::forDepthNode(depth.GetHandle()), faults.plan);
  status = node->connect();
  if (status != XN_STATUS_OK) return status;
  *instance = node.release();
  return XN_STATUS_OK;
}

template <typename Node>
class ExportedPeopleNode : public xn::ModuleExportedProductionNode {
 public:
  ExportedPeopleNode(XnProductionNodeType type, const char* name, bool fault::FaultPlan::*injectedFault)
      : type_(type), name_(name), injectedFault_(injectedFault) {}

  void GetDescription(XnProductionNodeDescription* description) override {
    openni::describeNode(*description, type_, name_);
  }

  XnStatus EnumerateProductionTrees(xn::Context& context, xn::NodeInfoList& trees,
                                    xn::EnumerationErrors* errors) override {
    return kGuard.status("EnumerateProductionTrees", [&]() -> XnStatus {
      XnProductionNodeDescription description;
      openni::describeNode(description, type_, name_);
      return context.AutoEnumerateOverSingleInput(trees, description, nullptr, XN_NODE_TYPE_DEPTH, errors, nullptr);
    });
  }

  XnStatus Create(xn::Context&, const XnChar*, const XnChar*, xn::NodeInfoList* neededTrees, const XnChar*,
                  xn::ModuleProductionNode** instance) override {
    return kGuard.status("Create", [&] { return createNode<Node>(neededTrees, injectedFault_, instance); });
  }

  void Destroy(xn::ModuleProductionNode* instance) override {
    kGuard.call("Destroy", [&] { delete instance; });
  }

 private:
  XnProductionNodeType type_;
  const char* name_;
  bool fault::FaultPlan::*injectedFault_;
};

}  // namespace

class CorvaneSceneAnalyzer : public ExportedPeopleNode<SceneAnalyzerNode> {
 public:
  CorvaneSceneAnalyzer()
      : ExportedPeopleNode(XN_NODE_TYPE_SCENE, "CorvaneSceneAnalyzer", &fault::FaultPlan::createScene) {}
};

class CorvaneUserGenerator : public ExportedPeopleNode<UserGeneratorNode> {
 public:
  CorvaneUserGenerator()
      : ExportedPeopleNode(XN_NODE_TYPE_USER, "CorvaneUserGenerator", &fault::FaultPlan::createUser) {}
};

}  // namespace corvane::people::module

using corvane::people::module::CorvaneSceneAnalyzer;
using corvane::people::module::CorvaneUserGenerator;

XN_EXPORT_MODULE(xn::Module)
XN_EXPORT_SCENE(CorvaneSceneAnalyzer)
XN_EXPORT_USER(CorvaneUserGenerator)
