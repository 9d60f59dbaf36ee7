// One recording frame as a PNG file: the input is the whole file. What must hold: reading the file and
// decoding the same bytes in memory agree; the header check refuses only what the read refuses too,
// with the same line; a refusal is one line that names the file; an accepted frame is written back by
// our writer and read again to the same samples.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "PngFrame.h"
#include "SensorGeometry.h"

namespace {

using corvane::fuzz::require;
using corvane::scene::kFramePixels;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = corvane::fuzz::scratchDirectory() + "/000000.png";
  corvane::fuzz::writeFile(path, data, size);

  std::vector<uint16_t> fromMemory(kFramePixels), fromFile(kFramePixels);
  const corvane::scene::Failure decoded = corvane::scene::decodePngFrame(path, data, size, fromMemory.data());
  const corvane::scene::Failure read = corvane::scene::readPngFrame(path, fromFile.data());
  const corvane::scene::Failure checked = corvane::scene::checkPngFrame(path);

  require(decoded == read, "the file and the same bytes in memory read differently");
  if (checked) require(read && *read == *checked, "the header check refused what the read accepts: " + *checked);
  if (read) {
    require(read->rfind(path + ": ", 0) == 0, "refusal does not start with the file: " + *read);
    require(corvane::fuzz::isOneLine(*read), "refusal is more than one line: " + *read);
    return 0;
  }
  require(fromMemory == fromFile, "the file and the same bytes in memory gave different samples");
  require(size >= 8 && data[0] == 0x89 && data[1] == 'P', "a frame without the PNG signature was accepted");

  const std::string again = corvane::fuzz::scratchDirectory() + "/again.png";
  const corvane::scene::Failure written = corvane::scene::writePngFrame(again, fromFile.data());
  require(!written, "an accepted frame could not be written back: " + written.value_or(""));
  std::vector<uint16_t> reread(kFramePixels);
  const corvane::scene::Failure rereadFault = corvane::scene::readPngFrame(again, reread.data());
  require(!rereadFault, "a frame we wrote was refused: " + rereadFault.value_or(""));
  require(reread == fromFile, "a frame written back and read again changed");
  return 0;
}
