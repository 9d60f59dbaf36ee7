#pragma once
// Recordings: a directory with depth/NNNNNN.pgm (one 640 x 480 frame per file, binary PGM "P5" with
// maxval 65535 and big-endian samples, depth in mm, 0 for no reading), or depth/NNNNNN.png (the same
// as 16-bit greyscale PNG, PngFrame.h), played in lexical order of the names; optional labels/ with a same-named ground-truth label frame for every depth frame; optional
// floor.txt with the true floor plane as six numbers: unit normal (x, y, z), then a point (x, y, z),
// OpenNI real-world mm.
//
// Every malformed case (wrong magic, size or maxval, a header with CRLF line ends, truncated or over-long
// file, unreadable file, a named pipe or device in place of a file, missing or empty depth directory,
// an entry that is neither a .pgm nor a .png file, a label frame without its depth frame or the other way round, a bad
// floor line: not six numbers, NaN, infinite, a point beyond 100 m, a normal that is not a unit vector)
// is refused with one line naming the file and the fault. Files are opened without ever waiting on a
// pipe or a device (RegularFile.h), so reading a recording cannot block its thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Result.h"
#include "Vec3.h"

namespace corvane::scene {

// Checks a PGM frame's header and length without reading its samples.
Failure checkPgmFrame(const std::string& path);
// Reads a PGM frame into out (kFramePixels values owned by the caller), host byte order.
Failure readPgmFrame(const std::string& path, uint16_t* out);
// Writes a PGM frame from data (kFramePixels values).
Failure writePgmFrame(const std::string& path, const uint16_t* data);
// Checks or reads a frame of either format, told apart by the file's extension (.png, else PGM).
Failure checkFrame(const std::string& path);
Failure readFrame(const std::string& path, uint16_t* out);

// How a recording's frames are stored; both are lossless 16-bit.
enum class FrameFormat { pgm, png };
// ".pgm" or ".png".
const char* frameExtension(FrameFormat format);

Result<Plane> readFloorFile(const std::string& path);
Failure writeFloorFile(const std::string& path, const Plane& floor);

class RecordingReader {
 public:
  // Lists and checks every frame (headers and lengths) and reads floor.txt.
  static Result<RecordingReader> open(const std::string& directory);

  const std::string& directory() const { return directory_; }
  std::size_t frameCount() const { return names_.size(); }
  // File name of frame index (counted from 0), e.g. "000000.pgm".
  const std::string& frameName(std::size_t index) const { return names_[index]; }
  bool hasLabels() const { return hasLabels_; }
  const std::optional<Plane>& floor() const { return floor_; }

  // Read frame index into out (kFramePixels values owned by the caller). A file that changed since
  // open() is refused like at open().
  Failure readDepth(std::size_t index, uint16_t* out) const;
  Failure readLabels(std::size_t index, uint16_t* out) const;

 private:
  RecordingReader() = default;
  std::string directory_;
  std::vector<std::string> names_;
  bool hasLabels_ = false;
  std::optional<Plane> floor_;
};

class RecordingWriter {
 public:
  // Makes the recording directory, which must not exist yet or be empty, so that nothing is
  // overwritten; withLabels adds labels/.
  static Result<RecordingWriter> create(const std::string& directory, bool withLabels,
                                        FrameFormat format = FrameFormat::pgm);

  // Writes the next frame as NNNNNN.pgm (or .png) counting from 000000; labels are required exactly when the
  // recording has them.
  Failure writeFrame(const uint16_t* depthMm, const uint16_t* labels);
  Failure writeFloor(const Plane& floor);
  std::size_t framesWritten() const { return frames_; }

 private:
  RecordingWriter() = default;
  std::string directory_;
  bool withLabels_ = false;
  FrameFormat format_ = FrameFormat::pgm;
  std::size_t frames_ = 0;
};

}  // namespace corvane::scene
