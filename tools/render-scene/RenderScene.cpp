// corvane-render-scene: renders a built-in scene (or a scene file) to a recording with its ground truth:
// depth/ as the virtual sensor would deliver it, labels/ with each person's true pixels, floor.txt with
// the true floor plane.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BuiltinScenes.h"
#include "ConsoleText.h"
#include "NewRecording.h"
#include "Recording.h"
#include "RegularFile.h"
#include "SceneParser.h"
#include "SceneRenderer.h"
#include "StandardDescriptors.h"
#include "ToolConsole.h"

namespace {

using namespace corvane::scene;

constexpr const char* kProgram = "corvane-render-scene";

void printUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [--first F] [--frames N] [--png] SCENE OUTPUT\n"
               "       %s --list\n"
               "Renders SCENE to the recording directory OUTPUT (which must not exist yet, or be empty):\n"
               "depth/NNNNNN.pgm, labels/NNNNNN.pgm (person k of the scene is label k) and floor.txt.\n"
               "  SCENE          a built-in scene's name, or a scene file (a path ending in .json)\n"
               "  -f, --first F  start at the scene's frame F, counted from 0 (default: 0)\n"
               "  -n, --frames N render N frames (default: the rest of the scene)\n"
               "  -p, --png      write 16-bit PNG frames (NNNNNN.png, a seventh of the size for depth) instead\n"
               "                 of PGM\n"
               "  -l, --list     list the built-in scenes\n"
               "  -h, --help     show this help\n",
               kProgram, kProgram);
}

const corvane::tools::ToolConsole console(kProgram, printUsage);

int fail(const std::string& message) { return console.fail(message); }

// A scene file, read here rather than by the parser so that a named pipe or a device in its place is
// refused instead of waited on.
Result<Scene> readSceneFile(const std::string& path) {
  // Far above any scene a person writes (the built-in ones are a few KiB).
  constexpr std::size_t kMaxSceneFileBytes = 16u << 20;
  std::string failure;
  bool notRegular = false;
  const auto file = corvane::files::RegularFile::open(path, failure, &notRegular);
  if (!file) return Result<Scene>::failure(notRegular ? failure : path + ": cannot open the scene file");
  std::string text;
  if (!file->readAll(text, kMaxSceneFileBytes + 1)) {
    return Result<Scene>::failure(path + ": cannot read the scene file: " + std::strerror(errno));
  }
  if (text.size() > kMaxSceneFileBytes) return Result<Scene>::failure(path + ": too large for a scene file");
  std::string name = path.substr(path.find_last_of('/') + 1);
  const std::string suffix = ".json";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  return parseScene(text, path, name);
}

bool isSceneFile(const std::string& scene) {
  return scene.find('/') != std::string::npos || (scene.size() > 5 && scene.compare(scene.size() - 5, 5, ".json") == 0);
}

int listScenes() {
  for (const auto& name : builtinSceneNames()) {
    const auto scene = loadBuiltinScene(name);
    std::printf("%-20s %5.1f s%s  %s\n", name.c_str(), scene->lengthFrames / static_cast<double>(kFramesPerSecond),
                scene->loop ? ", loops" : "", scene->description.c_str());
  }
  return 0;
}

// Renders frames first .. first + frames - 1 and the floor into a new recording; on a failure it
// removes what it wrote, so no half recording is left behind.
int render(const Scene& scene, uint32_t first, uint32_t frames, FrameFormat format, const std::string& output) {
  // The writer refuses a place that is not new; this says what to leave behind on a failure.
  std::error_code ec;
  corvane::tools::NewRecordingPlace place;
  place.existed = std::filesystem::exists(output, ec);
  auto writer = RecordingWriter::create(output, true, format);
  if (!writer) return fail(writer.error());
  SceneRenderer renderer(scene);
  std::vector<uint16_t> depth(kFramePixels), labels(kFramePixels);
  Failure failure;
  for (uint32_t k = 0; k < frames && !failure; ++k) {
    renderer.render((first + k) % scene.lengthFrames, depth.data(), labels.data());
    failure = writer->writeFrame(depth.data(), labels.data());
  }
  if (!failure) failure = writer->writeFloor(trueFloorPlane(scene));
  if (failure) {
    corvane::tools::discardNewRecording(output, place);
    return fail(*failure);
  }
  std::printf("Rendered %u frames of %s to %s\n", frames, corvane::console::escapeControlCharacters(scene.name).c_str(),
              corvane::console::escapeControlCharacters(output).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or a socket, so that neither can become standard output or error.
  if (!corvane::console::openClosedStandardDescriptors()) return 1;
  const option options[] = {{"first", required_argument, nullptr, 'f'},
                            {"frames", required_argument, nullptr, 'n'},
                            {"list", no_argument, nullptr, 'l'},
                            {"png", no_argument, nullptr, 'p'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  std::optional<uint32_t> frames;
  uint32_t first = 0;
  FrameFormat format = FrameFormat::pgm;
  opterr = 0;  // our own message instead of getopt's
  for (int c; (c = getopt_long(argc, argv, ":f:n:lph", options, nullptr)) != -1;) {
    switch (c) {
      case 'f':
        if (auto refused = corvane::tools::readFrameCount("--first", optarg, 0, first)) return fail(*refused);
        break;
      case 'n': {
        uint32_t n = 0;
        if (auto refused = corvane::tools::readFrameCount("--frames", optarg, 1, n)) return fail(*refused);
        frames = n;
        break;
      }
      case 'l':
        return listScenes();
      case 'p':
        format = FrameFormat::png;
        break;
      default:  // --help, or a misuse
        return console.endOnOption(c, argv[optind - 1]);
    }
  }
  if (argc - optind != 2) return console.misuse("expected a scene and an output directory");
  const std::string sceneName = argv[optind], output = argv[optind + 1];
  const auto scene = isSceneFile(sceneName) ? readSceneFile(sceneName) : loadBuiltinScene(sceneName);
  if (!scene) return fail(scene.error());
  const uint32_t length = scene->lengthFrames;
  if (!scene->loop && (first >= length || (frames && *frames > length - first))) {
    return fail("scene " + scene->name + " does not loop and has only " + std::to_string(length) + " frames");
  }
  return render(*scene, first, frames.value_or(first < length ? length - first : length), format, output);
}
