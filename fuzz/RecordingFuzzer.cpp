// A whole recording directory: the input says which files and directories it holds (depth and label
// frames with their headers and sample lengths, floor.txt, stray entries), and the target builds it in
// a scratch directory. What must hold: the recording opens exactly when its depth directory has
// frames, every entry is a good frame, the label frames pair up with the depth frames and floor.txt is
// good; an open recording lists its frames in order and reads each one back as written; a refusal is
// one line that names the recording.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Recording.h"
#include "SensorGeometry.h"

namespace fs = std::filesystem;

namespace {

using corvane::fuzz::require;
using corvane::scene::kFramePixels;

constexpr std::size_t kSampleBytes = kFramePixels * 2;
// Enough entries for every pairing fault, few enough that one input writes a few megabytes at most.
constexpr int kMaxEntries = 6;
constexpr const char* kGoodHeader = "P5\n640 480\n65535\n";

// Frame files are named after one of a few frame numbers so that depth and label names can meet.
std::string frameName(FuzzedDataProvider& in) { return "00000" + std::to_string(in.ConsumeIntegralInRange(0, 3)) + ".pgm"; }

// A file name of safe characters, never empty, "." or "..".
std::string strayName(FuzzedDataProvider& in) {
  std::string name;
  for (char c : in.ConsumeRandomLengthString(12)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_') name.push_back(c);
  }
  if (name.empty() || name == "." || name == "..") name = "x";
  return name;
}

// Sample bytes that differ from pixel to pixel; frames start at different offsets into them.
const std::string& samplePattern() {
  static const std::string bytes = [] {
    std::string b(kSampleBytes + 256, '\0');
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 13 + (i >> 10));
    return b;
  }();
  return bytes;
}

// Frame bytes: a header (half the time a good one), then a frame's samples, one byte more or less,
// or none.
std::string frameBytes(FuzzedDataProvider& in, uint8_t offset) {
  std::string bytes = in.ConsumeBool() ? std::string(kGoodHeader) : in.ConsumeRandomLengthString(40);
  const std::size_t lengths[] = {kSampleBytes, kSampleBytes, kSampleBytes - 1, kSampleBytes + 1, 0};
  const std::size_t samples = lengths[in.ConsumeIntegralInRange<std::size_t>(0, 4)];
  bytes.append(samplePattern(), offset, samples);
  return bytes;
}

// The samples a frame file holds, host order, when it is a good frame.
std::vector<uint16_t> expectedSamples(const std::string& path) {
  std::vector<uint16_t> frame(kFramePixels);
  require(!corvane::scene::readPgmFrame(path, frame.data()), "a frame that checked good cannot be read: " + path);
  return frame;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

// The input may ask for a file where it made a directory before, or the other way round: that entry
// is left out.
void put(const fs::path& path, const std::string& bytes) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!ec && !fs::exists(path, ec)) corvane::fuzz::writeFile(path.string(), bytes);
}

void makeDirectory(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
}

bool isPgmName(const std::string& name) { return name.size() > 4 && name.compare(name.size() - 4, 4, ".pgm") == 0; }

// Whether the directory of frames holds only good .pgm files, and their names.
bool goodFrameDirectory(const fs::path& dir, std::set<std::string>& names) {
  names = namesIn(dir);
  for (const std::string& name : names) {
    std::error_code ec;
    if (!isPgmName(name) || fs::is_directory(dir / name, ec)) return false;
    if (corvane::scene::checkPgmFrame((dir / name).string())) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  corvane::fuzz::clearScratch();
  const fs::path root = fs::path(corvane::fuzz::scratchDirectory()) / "recording";
  const fs::path depthDir = root / "depth";
  const fs::path labelsDir = root / "labels";
  makeDirectory(root);
  if (in.ConsumeBool()) makeDirectory(depthDir);

  const int entries = in.ConsumeIntegralInRange(0, kMaxEntries);
  for (int k = 0; k < entries && in.remaining_bytes() > 0; ++k) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0: {
        const std::string name = frameName(in);
        put(depthDir / name, frameBytes(in, static_cast<uint8_t>(k)));
        break;
      }
      case 1: {
        const std::string name = frameName(in);
        put(labelsDir / name, frameBytes(in, static_cast<uint8_t>(k + 100)));
        break;
      }
      case 2: put(root / "floor.txt", in.ConsumeRandomLengthString(80)); break;
      case 3: {
        const fs::path dir = in.ConsumeBool() ? labelsDir : depthDir;
        const std::string name = strayName(in);
        put(dir / name, in.ConsumeRandomLengthString(40));
        break;
      }
      case 4: {
        const fs::path dir = in.ConsumeBool() ? labelsDir : depthDir;
        makeDirectory(dir / frameName(in));
        break;
      }
      default: makeDirectory(labelsDir); break;
    }
  }

  // What the reader must decide, from the files as they are.
  std::error_code ec;
  std::set<std::string> depthNames;
  std::set<std::string> labelNames;
  const bool hasLabels = fs::exists(labelsDir, ec);
  bool good = fs::is_directory(depthDir, ec) && goodFrameDirectory(depthDir, depthNames) && !depthNames.empty();
  if (good && hasLabels) good = goodFrameDirectory(labelsDir, labelNames) && labelNames == depthNames;
  const fs::path floorPath = root / "floor.txt";
  const bool hasFloor = fs::exists(floorPath, ec);
  if (good && hasFloor) good = corvane::scene::readFloorFile(floorPath.string()).ok();

  const auto reader = corvane::scene::RecordingReader::open(root.string());
  if (!reader) {
    require(!good, "a good recording was refused: " + reader.error());
    require(reader.error().rfind(root.string(), 0) == 0, "refusal does not name the recording: " + reader.error());
    require(corvane::fuzz::isOneLine(reader.error()), "refusal is more than one line: " + reader.error());
    return 0;
  }
  require(good, "a bad recording was opened");
  require(reader->frameCount() == depthNames.size(), "the frame count is not the number of depth frames");
  require(reader->hasLabels() == hasLabels, "labels reported wrongly");
  require(reader->floor().has_value() == hasFloor, "floor reported wrongly");
  std::size_t index = 0;
  std::vector<uint16_t> frame(kFramePixels);
  for (const std::string& name : depthNames) {
    require(reader->frameName(index) == name, "frames are not listed in order of their names");
    require(!reader->readDepth(index, frame.data()), "an opened recording's depth frame cannot be read");
    require(frame == expectedSamples((depthDir / name).string()), "a depth frame reads differently from its file");
    if (hasLabels) {
      require(!reader->readLabels(index, frame.data()), "an opened recording's label frame cannot be read");
      require(frame == expectedSamples((labelsDir / name).string()), "a label frame reads differently from its file");
    } else {
      require(reader->readLabels(index, frame.data()).has_value(), "labels read from a recording without labels");
    }
    ++index;
  }
  return 0;
}
