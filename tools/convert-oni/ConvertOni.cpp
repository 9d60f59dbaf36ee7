// corvane-convert-oni: turns an OpenNI recording (.oni, made by OpenNI's own recorder) into a
// recording of ours, so that archives kept from other OpenNI programs play through the virtual sensor.
// OpenNI's own player reads the file, in a context of this tool's own: the virtual sensor stays free
// of OpenNI's player, codec and mock-node modules, and a damaged file fails here, once, with one line,
// rather than inside a running tracker. Every depth frame is written, in order; a recording that is
// not 640 x 480 depth, or that cannot be read to its end, leaves nothing behind.
#include <XnOpenNI.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ConsoleText.h"
#include "Recording.h"
#include "SensorGeometry.h"
#include "NewRecording.h"
#include "StandardDescriptors.h"
#include "ToolConsole.h"

namespace {

using namespace corvane::scene;

constexpr const char* kProgram = "corvane-convert-oni";

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s FILE.oni OUTPUT\n"
               "Writes every depth frame of the OpenNI recording FILE.oni (640 x 480) to the recording\n"
               "directory OUTPUT (which must not exist yet, or be empty). Play it with\n"
               "CORVANE_SENSOR_SOURCE=OUTPUT. OpenNI's player reads the file: its recorder, codec and\n"
               "mock-node modules must be in the registry OpenNI reads (the machine's has them).\n",
               kProgram);
}

// A path holding a newline still gives one line.
const corvane::tools::ToolConsole console(kProgram, printUsage);

int fail(const std::string& message) { return console.fail(message); }

// The player's context and the nodes taken from it, released on every way out.
struct Player {
  XnContext* context = nullptr;
  XnNodeHandle player = nullptr;
  XnNodeHandle depth = nullptr;
  ~Player() {
    if (depth) xnProductionNodeRelease(depth);
    if (player) xnProductionNodeRelease(player);
    if (context) xnContextRelease(context);
  }
};

// The recording's field of view differs from the one the virtual sensor reports (a Kinect's) by more
// than this share: the frames still play, but floor positions come out scaled.
constexpr double kFieldOfViewTolerance = 0.01;

// Converts every frame; on a failure it removes what it wrote, leaving OUTPUT as it was found.
int convert(const std::string& input, const std::string& output, const corvane::tools::NewRecordingPlace& place) {
  Player p;
  XnStatus status = xnInit(&p.context);
  if (status != XN_STATUS_OK) return fail(std::string("initialise OpenNI: ") + xnGetStatusString(status));
  status = xnContextOpenFileRecordingEx(p.context, input.c_str(), &p.player);
  if (status != XN_STATUS_OK) {
    return fail(input + ": not a readable OpenNI recording (" + xnGetStatusString(status) + ")");
  }
  status = xnSetPlayerRepeat(p.player, FALSE);
  if (status != XN_STATUS_OK) return fail(std::string("play once: ") + xnGetStatusString(status));
  if (xnFindExistingRefNodeByType(p.context, XN_NODE_TYPE_DEPTH, &p.depth) != XN_STATUS_OK) {
    return fail(input + ": the recording holds no depth stream");
  }
  XnMapOutputMode mode{};
  xnGetMapOutputMode(p.depth, &mode);
  if (mode.nXRes != kFrameWidth || mode.nYRes != kFrameHeight) {
    return fail(input + ": the depth stream is " + std::to_string(mode.nXRes) + " x " + std::to_string(mode.nYRes) +
                "; only 640 x 480 can be converted");
  }
  XnUInt32 frames = 0;
  status = xnGetPlayerNumFrames(p.player, xnGetNodeName(p.depth), &frames);
  if (status != XN_STATUS_OK || frames == 0) return fail(input + ": the depth stream holds no frame");
  XnFieldOfView fov{};
  if (xnGetDepthFieldOfView(p.depth, &fov) == XN_STATUS_OK &&
      (std::fabs(fov.fHFOV / kHorizontalFovRad - 1) > kFieldOfViewTolerance ||
       std::fabs(fov.fVFOV / kVerticalFovRad - 1) > kFieldOfViewTolerance)) {
    std::fprintf(stderr,
                 "%s: warning: %s was recorded with a field of view of %.4f x %.4f rad; the virtual sensor "
                 "reports %.4f x %.4f, so floor positions will be scaled\n",
                 kProgram, corvane::console::escapeControlCharacters(input).c_str(), fov.fHFOV, fov.fVFOV,
                 kHorizontalFovRad, kVerticalFovRad);
  }

  auto writer = RecordingWriter::create(output, false);
  if (!writer) return fail(writer.error());
  while (writer->framesWritten() < frames) {
    status = xnWaitOneUpdateAll(p.context, p.depth);
    if (status != XN_STATUS_OK) {
      corvane::tools::discardNewRecording(output, place);
      return fail(input + ": frame " + std::to_string(writer->framesWritten() + 1) + " of " + std::to_string(frames) +
                  " cannot be read (" + xnGetStatusString(status) + "); nothing written");
    }
    if (auto fault = writer->writeFrame(xnGetDepthMap(p.depth), nullptr)) {
      corvane::tools::discardNewRecording(output, place);
      return fail(*fault + "; nothing written");
    }
  }
  std::printf("Converted %zu frames of %s to %s\n", writer->framesWritten(),
              corvane::console::escapeControlCharacters(input).c_str(),
              corvane::console::escapeControlCharacters(output).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file, so that none can become standard output or error.
  if (!corvane::console::openClosedStandardDescriptors()) return 1;
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) return console.help();
  if (argc != 3) return console.misuse("expected the .oni file and the output directory");
  const std::string input = argv[1];
  const std::string output = argv[2];
  // OpenNI's player opens whatever it is given; a FIFO or a device would block it for ever.
  struct stat info {};
  if (stat(input.c_str(), &info) != 0) return fail(input + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(input + ": not a regular file");
  corvane::tools::NewRecordingPlace place;
  if (auto refused = corvane::tools::claimNewRecording(output, place)) return fail(*refused);
  return convert(input, output, place);
}
