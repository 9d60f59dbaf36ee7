// Preloaded into a program under test (LD_PRELOAD), this library logs the program's calls of a few
// OpenNI functions to the file named by CORVANE_OPENNI_CALL_LOG, one line per call, and forwards each
// call to OpenNI. Tests read the log to check how a program holds and releases its OpenNI handles.
#include <XnOpenNI.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void logCall(const char* line) {
  const char* path = std::getenv("CORVANE_OPENNI_CALL_LOG");
  if (path == nullptr) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

XnStatus xnInit(XnContext** ppContext) {
  static const auto real = next<XnStatus (*)(XnContext**)>("xnInit");
  logCall("xnInit");
  return real(ppContext);
}

void xnShutdown(XnContext* pContext) {
  static const auto real = next<void (*)(XnContext*)>("xnShutdown");
  logCall("xnShutdown begin");
  real(pContext);
  logCall("xnShutdown end");
}

void xnContextRelease(XnContext* pContext) {
  static const auto real = next<void (*)(XnContext*)>("xnContextRelease");
  logCall("xnContextRelease");
  real(pContext);
}

void xnProductionNodeRelease(XnNodeHandle hNode) {
  static const auto real = next<void (*)(XnNodeHandle)>("xnProductionNodeRelease");
  logCall("xnProductionNodeRelease");
  real(hNode);
}

}  // extern "C"
