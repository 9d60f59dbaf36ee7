// A recording's floor.txt. What must hold: an accepted floor is six finite numbers with a unit normal,
// and writing it and reading it back gives the same plane to the precision written; a refusal is one
// line that names the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Recording.h"

namespace {

using corvane::fuzz::require;
using corvane::scene::Plane;
using corvane::scene::Vec3;

// floor.txt keeps 9 significant digits.
bool sameToWrittenPrecision(double a, double b) { return std::fabs(a - b) <= 1e-8 * std::fmax(1.0, std::fabs(a)); }

bool samePoint(Vec3 a, Vec3 b) {
  return sameToWrittenPrecision(a.x, b.x) && sameToWrittenPrecision(a.y, b.y) && sameToWrittenPrecision(a.z, b.z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string path = corvane::fuzz::scratchDirectory() + "/floor.txt";
  corvane::fuzz::writeFile(path, data, size);
  const auto floor = corvane::scene::readFloorFile(path);
  if (!floor) {
    require(floor.error().rfind(path + ": ", 0) == 0, "refusal does not start with the file: " + floor.error());
    require(corvane::fuzz::isOneLine(floor.error()), "refusal is more than one line: " + floor.error());
    return 0;
  }
  const Plane& plane = *floor;
  for (double v : {plane.normal.x, plane.normal.y, plane.normal.z, plane.point.x, plane.point.y, plane.point.z}) {
    require(std::isfinite(v), "an accepted floor has a number that is not finite");
  }
  require(std::fabs(length(plane.normal) - 1.0) <= 1e-3, "an accepted floor normal is not a unit vector");

  const std::string copy = corvane::fuzz::scratchDirectory() + "/floor-copy.txt";
  require(!corvane::scene::writeFloorFile(copy, plane), "cannot write the floor back");
  const auto again = corvane::scene::readFloorFile(copy);
  require(again.ok(), "the floor written back is refused: " + (again.ok() ? std::string() : again.error()));
  require(samePoint(again->normal, plane.normal) && samePoint(again->point, plane.point),
          "the floor written back reads differently");
  return 0;
}
