// One recording frame, a binary PGM file: the rest of the input is the start of the file, and the
// first byte picks how many sample bytes follow it (exactly a frame's, one short, one over, or none),
// so that both the header checks and the sample reading are reached. What must hold: the check and the read agree;
// an accepted frame is a header and exactly a frame's samples, read back big-endian; a refusal is
// one line that names the file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Recording.h"
#include "SensorGeometry.h"

namespace {

using corvane::fuzz::require;
using corvane::scene::kFramePixels;

constexpr std::size_t kSampleBytes = kFramePixels * 2;

// Sample bytes that differ from pixel to pixel, so that a wrong byte order or offset shows; one byte
// longer than a frame's for the over-long case. Made once: writing the frame is most of an input's cost.
const std::vector<uint8_t>& sampleBytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kSampleBytes + 1);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return b;
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t samples = 0;
  switch (data[0] % 4) {
    case 0: samples = kSampleBytes; break;
    case 1: samples = kSampleBytes - 1; break;
    case 2: samples = kSampleBytes + 1; break;
    default: samples = 0; break;
  }
  const std::size_t header = size - 1;
  std::vector<uint8_t> file(header + samples);
  std::copy(data + 1, data + size, file.begin());
  std::copy(sampleBytes().begin(), sampleBytes().begin() + static_cast<std::ptrdiff_t>(samples), file.begin() + static_cast<std::ptrdiff_t>(header));

  const std::string path = corvane::fuzz::scratchDirectory() + "/000000.pgm";
  corvane::fuzz::writeFile(path, file.data(), file.size());

  const corvane::scene::Failure checked = corvane::scene::checkPgmFrame(path);
  std::vector<uint16_t> frame(kFramePixels);
  const corvane::scene::Failure read = corvane::scene::readPgmFrame(path, frame.data());

  require(checked.has_value() == read.has_value(), "the check and the read of a frame disagree");
  if (read) {
    require(read->rfind(path + ": ", 0) == 0, "refusal does not start with the file: " + *read);
    require(corvane::fuzz::isOneLine(*read), "refusal is more than one line: " + *read);
    require(*checked == *read, "the check and the read refuse differently");
    return 0;
  }
  // The header may end inside the input, whose last bytes are then samples too: an accepted file is
  // a header followed by exactly a frame's samples.
  require(file.size() >= kSampleBytes, "a file shorter than a frame's samples was accepted");
  const std::size_t samplesStart = file.size() - kSampleBytes;
  require(samplesStart >= 2 && file[0] == 'P' && file[1] == '5', "a frame without the P5 magic was accepted");
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    const uint16_t expected =
        static_cast<uint16_t>(file[samplesStart + 2 * i] << 8 | file[samplesStart + 2 * i + 1]);
    if (frame[i] != expected) {
      corvane::fuzz::fail("sample " + std::to_string(i) + " reads as " + std::to_string(frame[i]) + ", expected " +
                          std::to_string(expected));
    }
  }
  return 0;
}
