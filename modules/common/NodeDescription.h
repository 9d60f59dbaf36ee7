#pragma once
// How our modules describe their nodes to OpenNI: vendor "Corvane", version 0.1, and the node's
// type and name, copied into OpenNI's fixed-size fields (XN_MAX_NAME_LENGTH, far above our names).
#include <XnTypes.h>

namespace corvane::openni {

void describeNode(XnProductionNodeDescription& description, XnProductionNodeType type, const char* name);

}  // namespace corvane::openni
