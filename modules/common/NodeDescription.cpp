/*
 * Fills in a node description in place, each copy bounded by the size of its own destination
 * array, so a longer name cannot overrun it.
 */
#include "NodeDescription.h"

#include <XnOSStrings.h>

namespace corvane::openni {

void describeNode(XnProductionNodeDescription& description, XnProductionNodeType type, const char* name) {
  description.Type = type;
  xnOSStrCopy(description.strVendor, "Corvane", sizeof(description.strVendor));
  xnOSStrCopy(description.strName, name, sizeof(description.strName));
  description.Version = {0, 1, 0, 0};
}

}  // namespace corvane::openni
