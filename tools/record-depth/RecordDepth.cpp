// corvane-record-depth: records the depth frames of any OpenNI depth generator (a real sensor, or the
// virtual sensor) to a recording, so a space can be replayed offline through the virtual sensor.
// It opens the depth generator that OpenNI's registry offers, at 640 x 480 and 30 frames per second,
// and writes every frame it gets until it has the frames asked for or is interrupted (Ctrl-C). An
// OUTPUT ending in .oni is written by OpenNI's own recorder instead, for OpenNI's other programs.
#include <XnOpenNI.h>
#include <getopt.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ConsoleText.h"
#include "NewRecording.h"
#include "OniOutput.h"
#include "Recording.h"
#include "SensorGeometry.h"
#include "StandardDescriptors.h"
#include "ToolConsole.h"

namespace {

using namespace corvane::scene;

constexpr const char* kProgram = "corvane-record-depth";

std::atomic<bool> interrupted{false};

void onSignal(int) { interrupted = true; }

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [--frames N] [--png] OUTPUT\n"
               "Records the depth frames of the OpenNI depth generator (640 x 480, 30 per second) to the\n"
               "recording directory OUTPUT (which must not exist yet, or be empty) until N frames are\n"
               "written or Ctrl-C is pressed. Play it back with CORVANE_SENSOR_SOURCE=OUTPUT.\n"
               "An OUTPUT ending in .oni is written as an OpenNI recording by OpenNI's own recorder\n"
               "(corvane-convert-oni turns one back into a recording directory).\n"
               "  -n, --frames N stop after N frames (default: record until interrupted)\n"
               "  -p, --png      write 16-bit PNG frames (NNNNNN.png, a fraction of the size) instead\n"
               "                 of PGM\n"
               "  -h, --help     show this help\n",
               kProgram);
}

const corvane::tools::ToolConsole console(kProgram, printUsage);

int fail(const std::string& message) { return console.fail(message); }

int failStep(const char* step, XnStatus status) { return fail(std::string(step) + ": " + xnGetStatusString(status)); }

// The context and depth node, released on every way out.
struct Sensor {
  XnContext* context = nullptr;
  XnNodeHandle depth = nullptr;
  ~Sensor() {
    if (depth) xnProductionNodeRelease(depth);
    if (context) xnContextRelease(context);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or a socket, so that neither can become standard output or error.
  if (!corvane::console::openClosedStandardDescriptors()) return 1;
  const option options[] = {
      {"frames", required_argument, nullptr, 'n'},
      {"png", no_argument, nullptr, 'p'},
      {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0}};
  std::optional<uint32_t> frames;
  FrameFormat format = FrameFormat::pgm;
  opterr = 0;  // our own message instead of getopt's
  for (int c; (c = getopt_long(argc, argv, ":n:ph", options, nullptr)) != -1;) {
    switch (c) {
      case 'n': {
        uint32_t n = 0;
        if (auto refused = corvane::tools::readFrameCount("--frames", optarg, 1, n)) return fail(*refused);
        frames = n;
        break;
      }
      case 'p':
        format = FrameFormat::png;
        break;
      default:  // --help, or a misuse
        return console.endOnOption(c, argv[optind - 1]);
    }
  }
  if (argc - optind != 1) return console.misuse("expected the output directory");
  const std::string output = argv[optind];
  const bool toOni = corvane::tools::isOniPath(output);
  corvane::tools::NewRecordingPlace place;
  if (!toOni) {
    if (auto refused = corvane::tools::claimNewRecording(output, place)) return fail(*refused);
  }

  Sensor sensor;
  XnStatus status = xnInit(&sensor.context);
  if (status != XN_STATUS_OK) return failStep("initialise OpenNI", status);
  status = xnCreateDepthGenerator(sensor.context, &sensor.depth, nullptr, nullptr);
  if (status != XN_STATUS_OK) return failStep("create depth generator", status);
  const XnMapOutputMode mode{kFrameWidth, kFrameHeight, kFramesPerSecond};
  status = xnSetMapOutputMode(sensor.depth, &mode);
  if (status != XN_STATUS_OK) return failStep("set 640 x 480 at 30 frames per second", status);
  status = xnStartGeneratingAll(sensor.context);
  if (status != XN_STATUS_OK) return failStep("start generating", status);

  std::optional<Result<RecordingWriter>> writer;
  std::optional<Result<corvane::tools::OniOutput>> oni;
  if (toOni) {
    oni.emplace(corvane::tools::OniOutput::start(sensor.context, sensor.depth, output));
    if (!*oni) return fail(oni->error());
  } else {
    writer.emplace(RecordingWriter::create(output, false, format));
    if (!*writer) return fail(writer->error());
  }
  const auto framesWritten = [&] { return toOni ? (**oni).framesWritten() : (**writer).framesWritten(); };
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("Recording to %s; Ctrl-C stops.\n", corvane::console::escapeControlCharacters(output).c_str());
  std::fflush(stdout);

  XnUInt32 firstId = 0, lastId = 0;
  std::string stopped;  // why recording ended early, if it did
  while (!interrupted && (!frames || framesWritten() < *frames)) {
    status = xnWaitOneUpdateAll(sensor.context, sensor.depth);
    if (interrupted) break;
    if (status != XN_STATUS_OK) {
      stopped = std::string("the sensor stopped delivering frames: ") + xnGetStatusString(status);
      break;
    }
    XnMapOutputMode current;
    if (xnGetMapOutputMode(sensor.depth, &current) != XN_STATUS_OK || current.nXRes != mode.nXRes ||
        current.nYRes != mode.nYRes) {
      stopped = "the sensor changed its frame size";
      break;
    }
    if (toOni) {
      (**oni).frameRecorded();
    } else if (auto fault = (**writer).writeFrame(xnGetDepthMap(sensor.depth), nullptr)) {
      stopped = *fault;
      break;
    }
    lastId = xnGetFrameID(sensor.depth);
    if (framesWritten() == 1) firstId = lastId;
  }
  const std::size_t written = framesWritten();
  oni.reset();  // the recorder writes the file's index and closes it
  if (written == 0) {
    corvane::tools::discardNewRecording(output, place);
    return fail((stopped.empty() ? std::string("interrupted") : stopped) + "; no frame recorded");
  }
  // Frames the sensor delivered while we were still writing the one before.
  const long long skipped = static_cast<long long>(lastId) - firstId + 1 - static_cast<long long>(written);
  const std::string count = std::to_string(written) + (written == 1 ? " frame" : " frames");
  std::printf("Recorded %s to %s (%lld of the sensor's frames in between skipped)\n", count.c_str(),
              corvane::console::escapeControlCharacters(output).c_str(), skipped > 0 ? skipped : 0);
  if (!stopped.empty()) return fail(stopped + "; the recording holds the " + count + " before");
  return 0;
}
