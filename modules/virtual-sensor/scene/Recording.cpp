/*
 * Stores recordings as a directory of numbered frame files with optional label frames and an
 * optional floor plane, and reads them back under strict checks. RecordingReader::open validates
 * the layout, each frame's header and the name pairing first; readDepth and readLabels then load
 * single frames by index into buffers the caller owns. RecordingWriter::create prepares an empty
 * directory, and each writeFrame adds the next number. Both sides go through the same path names
 * and choose PGM or PNG per file, the reader by extension and the writer by its format. Faults
 * come back as one-line messages, never as a partly opened reader.
 */
#include "Recording.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PngFrame.h"
#include "RegularFile.h"
#include "SensorGeometry.h"

namespace fs = std::filesystem;

namespace corvane::scene {
namespace {

// Two bytes per sample: 640 x 480 x 2 = 614400 bytes in a PGM frame, whatever its header's length.
constexpr std::size_t kSampleBytes = kFramePixels * 2;
// A header longer than this is not one we wrote or would want to parse.
constexpr std::size_t kMaxHeaderBytes = 4096;
// How far from 1 a floor normal's length may be before it is not a unit normal.
constexpr double kUnitTolerance = 1e-3;
// No room is that large, and a point beyond it would overflow the single-precision figures downstream.
constexpr double kMaxFloorPointMm = 100000.0;
// One line of six numbers, with room for any spacing and digits a person or a program would write.
constexpr std::size_t kMaxFloorFileBytes = 4096;

// Reader and writer share these names. A changed depth name makes existing recordings fail to
// open, while a changed labels or floor name makes the reader pass over those parts silently,
// since both are optional.
const char* const kDepthDir = "depth";
const char* const kLabelsDir = "labels";
const char* const kFloorFile = "floor.txt";

std::string joinPath(const std::string& a, const std::string& b) { return (fs::path(a) / b).string(); }

// The text must be longer than the suffix, so a file named just ".pgm" does not count as a frame.
// Case matters: "a.PNG" does not match ".png".
bool endsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

// A frame is read by its file's extension: .png with libpng, anything else as PGM.
bool isPngFrame(const std::string& path) { return endsWith(path, ".png"); }

struct PgmHeader {
  // Offset of the first sample, just past the single whitespace byte after the maxval. It is 17
  // for the header writePgmFrame writes: 3 bytes for "P5\n", 8 for "640 480\n" and 6 for
  // "65535\n".
  std::size_t headerBytes = 0;
  // The maxval is followed by "\r\n", as when the file went through a DOS line-end conversion.
  bool endsInCrLf = false;
};

// Parses "P5 <width> <height> <maxval>" with whitespace and # comments, followed by one whitespace
// byte, and checks it against the one frame format we accept. bytes is the start of the file.
Failure parseHeader(const std::string& path, const std::string& bytes, PgmHeader& header) {
  if (bytes.empty()) return path + ": empty file";
  if (bytes.size() < 2) return path + ": truncated header";
  if (bytes[0] != 'P' || bytes[1] != '5') {
    const std::string magic = bytes.substr(0, 2);
    // Control or non-ASCII bytes from a foreign file are kept out of the message, which must stay
    // one readable line.
    const bool printable = std::all_of(magic.begin(), magic.end(), [](char c) { return c >= 32 && c < 127; });
    return path + ": not a binary PGM (magic " + (printable ? "\"" + magic + "\"" : std::string("unprintable")) +
           ", expected \"P5\")";
  }
  std::size_t pos = 2;
  long values[3];
  const char* names[3] = {"width", "height", "maxval"};
  for (int k = 0; k < 3; ++k) {
    // Remembered to require at least one separator before each number. "P5640" stops here for the
    // width, and "640x480" for the height; a comment alone counts as a separator.
    const std::size_t before = pos;
    // Whitespace and comments before each number.
    while (pos < bytes.size()) {
      if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
        ++pos;
      } else if (bytes[pos] == '#') {
        while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
    if (pos == before) {
      if (pos >= bytes.size()) return path + ": truncated header";
      return path + ": malformed header (no space before the " + std::string(names[k]) + ")";
    }
    if (pos >= bytes.size()) return path + ": truncated header";
    long value = 0;
    std::size_t digits = 0;
    while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos]))) {
      // Only nine digits are accumulated, so the value fits even a 32-bit long. Longer numbers,
      // leading zeros included, become -1 below, which no expected value equals and which the
      // messages print as "too large".
      if (digits < 9) value = value * 10 + (bytes[pos] - '0');
      ++digits;
      ++pos;
    }
    if (digits == 0) return path + ": malformed header (" + names[k] + " is not a number)";
    if (digits > 9) value = -1;  // too large for any sensible value
    values[k] = value;
  }
  // Running out of bytes here also covers a header that goes on past the first kMaxHeaderBytes,
  // since openFrame passes no more than that.
  if (pos >= bytes.size()) return path + ": truncated header";
  // No comment is allowed at this point: after this one byte everything is sample data, and a '#'
  // could be a sample's value.
  if (!std::isspace(static_cast<unsigned char>(bytes[pos]))) {
    return path + ": malformed header (no space after the maxval)";
  }
  header.headerBytes = pos + 1;
  // Only noted here, not refused: the '\n' could be the first sample byte of a file whose header
  // ends in a lone '\r'. openFrame decides by the file's length.
  header.endsInCrLf = bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n';
  if (values[0] != kFrameWidth || values[1] != kFrameHeight) {
    return path + ": size " + (values[0] < 0 ? "too large" : std::to_string(values[0])) + " x " +
           (values[1] < 0 ? "too large" : std::to_string(values[1])) + ", expected 640 x 480";
  }
  if (values[2] != 65535) {
    return path + ": maxval " + (values[2] < 0 ? "too large" : std::to_string(values[2])) +
           ", expected 65535 (16-bit samples)";
  }
  return std::nullopt;
}

// Opens a frame (a regular file, never waiting on a pipe or device) and checks its header and total
// length; headerBytes is where the samples start.
Failure openFrame(const std::string& path, std::optional<files::RegularFile>& file, std::size_t& headerBytes) {
  std::string failure;
  file = files::RegularFile::open(path, failure);
  if (!file) return failure;
  // The start of the file is enough for the header, and the length check below uses the file's
  // size, so checking a PGM frame never reads its image.
  std::string bytes(std::min(kMaxHeaderBytes, file->sizeBytes()), '\0');
  const ssize_t got = file->readAt(0, bytes.data(), bytes.size());
  if (got < 0) return path + ": unreadable: " + std::strerror(errno);
  bytes.resize(static_cast<std::size_t>(got));
  PgmHeader header;
  if (auto fault = parseHeader(path, bytes, header)) return fault;
  const std::size_t size = file->sizeBytes();
  // The comparison keeps the unsigned subtraction from wrapping when the header fills the whole
  // file.
  const std::size_t samples = size > header.headerBytes ? size - header.headerBytes : 0;
  if (samples < kSampleBytes) {
    return path + ": truncated: " + std::to_string(samples) + " of " + std::to_string(kSampleBytes) + " sample bytes";
  }
  // With "\r\n" after the maxval, headerBytes ends after the '\r', so the '\n' is counted as a
  // sample: 614401 instead of 614400. This test must come before the general one below, which
  // would report just one byte after the image.
  if (samples == kSampleBytes + 1 && header.endsInCrLf) {
    return path + ": the header's lines end in CR LF (\"\\r\\n\"); a binary PGM header ends in one whitespace "
                  "byte after the maxval, so the image would start a byte late";
  }
  if (samples > kSampleBytes) {
    const std::size_t extra = samples - kSampleBytes;
    return path + ": " + std::to_string(extra) + (extra == 1 ? " byte" : " bytes") + " after the image";
  }
  headerBytes = header.headerBytes;
  return std::nullopt;
}

// Names of the .pgm frames of a frame directory, sorted; anything else there is refused.
Result<std::vector<std::string>> listFrames(const std::string& dir) {
  using R = Result<std::vector<std::string>>;
  std::error_code ec;
  std::vector<std::string> names;
  fs::directory_iterator it(dir, ec);
  if (ec) return R::failure(dir + ": unreadable: " + ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return R::failure(dir + ": unreadable: " + ec.message());
    const std::string name = it->path().filename().string();
    const bool frame = endsWith(name, ".pgm") || isPngFrame(name);
    if (!frame || it->is_directory(ec)) {
      return R::failure(joinPath(dir, name) + ": unexpected entry (frames are .pgm or .png files)");
    }
    // Names are kept without the directory, so the same name can be looked up under both depth and
    // labels.
    names.push_back(name);
  }
  // A failed increment turns the iterator into the end iterator and leaves the loop as if the
  // directory were finished. Without this check a partial listing would pass for a complete one.
  if (ec) return R::failure(dir + ": unreadable: " + ec.message());
  // The sorted order is the frame order, and open's binary searches depend on it. It compares
  // characters, not numbers: "10.pgm" comes before "2.pgm", which is why the writer pads its
  // numbers with zeros.
  std::sort(names.begin(), names.end());
  return R::success(std::move(names));
}

// Uses the caller's buffer for the raw file bytes too, so no second frame-sized buffer is needed.
// On failure out may hold partial or unconverted data.
Failure readSamples(const std::string& path, uint16_t* out) {
  std::optional<files::RegularFile> file;
  std::size_t headerBytes = 0;
  if (auto fault = openFrame(path, file, headerBytes)) return fault;
  const ssize_t got = file->readAt(headerBytes, out, kSampleBytes);
  if (got < 0) return path + ": unreadable: " + std::strerror(errno);
  // The length was right when the file was opened, but it may have been cut since, or the read may
  // have come back short.
  if (static_cast<std::size_t>(got) != kSampleBytes) {
    return path + ": truncated: " + std::to_string(got) + " of " + std::to_string(kSampleBytes) + " sample bytes";
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(out);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    // PGM stores the high byte first, so bytes 0x04 0xB0 give 1200 on any host. Converting in
    // place works because both bytes of sample i are read before that same sample is overwritten.
    out[i] = static_cast<uint16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
  }
  return std::nullopt;
}

}  // namespace

Failure checkPgmFrame(const std::string& path) {
  std::optional<files::RegularFile> file;
  std::size_t headerBytes = 0;
  return openFrame(path, file, headerBytes);
}

Failure readPgmFrame(const std::string& path, uint16_t* out) { return readSamples(path, out); }

Failure checkFrame(const std::string& path) { return isPngFrame(path) ? checkPngFrame(path) : checkPgmFrame(path); }

Failure readFrame(const std::string& path, uint16_t* out) {
  return isPngFrame(path) ? readPngFrame(path, out) : readSamples(path, out);
}

const char* frameExtension(FrameFormat format) { return format == FrameFormat::png ? ".png" : ".pgm"; }

// Replaces an existing file of that name. The samples are split into bytes by shifts, so the
// result does not depend on the host's byte order.
Failure writePgmFrame(const std::string& path, const uint16_t* data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return path + ": cannot create: " + std::strerror(errno);
  out << "P5\n" << kFrameWidth << ' ' << kFrameHeight << "\n65535\n";
  std::vector<unsigned char> bytes(kSampleBytes);
  for (std::size_t i = 0; i < kFramePixels; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(data[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(data[i] & 0xff);
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is tested, because buffered bytes may reach the disk only now and a
  // full disk would otherwise go unnoticed.
  out.close();
  if (!out) return path + ": cannot write: " + std::strerror(errno);
  return std::nullopt;
}

Result<Plane> readFloorFile(const std::string& path) {
  using R = Result<Plane>;
  std::string failure;
  const auto file = files::RegularFile::open(path, failure);
  if (!file) return R::failure(failure);
  std::string text;
  // One byte more than the limit is asked for, so that a text of 4096 bytes passes while a longer
  // one is caught by the size check below.
  if (!file->readAll(text, kMaxFloorFileBytes + 1)) return R::failure(path + ": unreadable: " + std::strerror(errno));
  if (text.size() > kMaxFloorFileBytes) return R::failure(path + ": too long for one line of six numbers");
  std::istringstream fields(text);
  double v[6];
  const char* const names[6] = {"normal x", "normal y", "normal z", "point x", "point y", "point z"};
  for (int k = 0; k < 6; ++k) {
    std::string token;
    char* end = nullptr;
    if (fields >> token) v[k] = std::strtod(token.c_str(), &end);
    // The empty test comes first, as end is still null when no token was read. The end test
    // refuses trailing characters, as in "1.5mm".
    if (token.empty() || end != token.c_str() + token.size()) {
      return R::failure(path + ": expected six numbers (unit normal x y z, then a point x y z)");
    }
    // strtod accepts "nan" and "inf", and turns 1e999 into infinity. NaN has to be refused
    // explicitly, because the range and unit-length comparisons below are false for it and would
    // let it through.
    if (std::isnan(v[k])) return R::failure(path + ": the " + names[k] + " is not a number (\"" + token + "\")");
    if (std::isinf(v[k])) return R::failure(path + ": the " + names[k] + " is infinite (\"" + token + "\")");
    if (k >= 3 && std::fabs(v[k]) > kMaxFloorPointMm) {
      return R::failure(path + ": the " + names[k] + " (" + token + ") is beyond any room (more than 100 m)");
    }
  }
  std::string extra;
  if (fields >> extra) return R::failure(path + ": unexpected text after the six numbers: \"" + extra + "\"");
  const Plane plane{{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
  // The normal's components are bounded here through their length: 0 0.9995 0 is accepted, while 0
  // 0.998 0 is off by 0.002 and refused, as is a zero normal.
  if (std::fabs(length(plane.normal) - 1.0) > kUnitTolerance) {
    return R::failure(path + ": the normal is not a unit vector");
  }
  return R::success(plane);
}

Failure writeFloorFile(const std::string& path, const Plane& floor) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return path + ": cannot create: " + std::strerror(errno);
  // Nine significant digits keep the rounding far below kUnitTolerance, so a unit normal is still
  // one when read back.
  const int written = std::fprintf(f, "%.9g %.9g %.9g %.9g %.9g %.9g\n", floor.normal.x, floor.normal.y, floor.normal.z,
                                   floor.point.x, floor.point.y, floor.point.z);
  // Closed even after a failed print, to release the file. The buffered line may be written only
  // here, so a failed close counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  if (written < 0 || !closed) return path + ": cannot write";
  return std::nullopt;
}

// Everything is checked before the first frame is used, at the cost of opening each file once. For
// a PNG only the signature and header are checked, so damage in its image data shows up later, in
// readDepth or readLabels.
Result<RecordingReader> RecordingReader::open(const std::string& directory) {
  using R = Result<RecordingReader>;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    return R::failure(directory + ": " +
                      (fs::exists(directory, ec) ? "not a directory" : "no such recording directory"));
  }
  const std::string depthDir = joinPath(directory, kDepthDir);
  if (!fs::is_directory(depthDir, ec)) return R::failure(depthDir + ": missing (a recording keeps its frames there)");
  auto depthNames = listFrames(depthDir);
  if (!depthNames) return R::failure(depthNames.error());
  if (depthNames->empty()) return R::failure(depthDir + ": empty directory (no .pgm or .png frames)");
  RecordingReader reader;
  reader.directory_ = directory;
  reader.names_ = std::move(*depthNames);
  for (const auto& name : reader.names_) {
    if (auto fault = checkFrame(joinPath(depthDir, name))) return R::failure(*fault);
  }
  const std::string labelsDir = joinPath(directory, kLabelsDir);
  if (fs::exists(labelsDir, ec)) {
    auto labelNames = listFrames(labelsDir);
    if (!labelNames) return R::failure(labelNames.error());
    // The name sets must match in both directions, extension included: a label "000000.pgm" does
    // not serve a depth frame "000000.png". This pass finds surplus labels and the next one
    // missing labels, so an existing but empty labels directory is refused.
    for (const auto& name : *labelNames) {
      if (!std::binary_search(reader.names_.begin(), reader.names_.end(), name)) {
        return R::failure(joinPath(labelsDir, name) + ": no depth frame of that name");
      }
    }
    for (const auto& name : reader.names_) {
      const std::string path = joinPath(labelsDir, name);
      if (!std::binary_search(labelNames->begin(), labelNames->end(), name)) {
        return R::failure(path + ": missing (every depth frame needs its label frame)");
      }
      if (auto fault = checkFrame(path)) return R::failure(*fault);
    }
    reader.hasLabels_ = true;
  }
  const std::string floorPath = joinPath(directory, kFloorFile);
  if (fs::exists(floorPath, ec)) {
    auto floor = readFloorFile(floorPath);
    if (!floor) return R::failure(floor.error());
    reader.floor_ = *floor;
  }
  return R::success(std::move(reader));
}

// The index is not checked and must be below the number of depth frames. The path is rebuilt on
// each call, so a recording opened by a relative path needs the working directory to stay the
// same.
Failure RecordingReader::readDepth(std::size_t index, uint16_t* out) const {
  return readFrame(joinPath(joinPath(directory_, kDepthDir), names_[index]), out);
}

Failure RecordingReader::readLabels(std::size_t index, uint16_t* out) const {
  if (!hasLabels_) return directory_ + ": the recording has no labels";
  return readFrame(joinPath(joinPath(directory_, kLabelsDir), names_[index]), out);
}

// Accepts a directory that is missing or empty, so frames numbered from zero never mix with those
// of an earlier recording.
Result<RecordingWriter> RecordingWriter::create(const std::string& directory, bool withLabels, FrameFormat format) {
  using R = Result<RecordingWriter>;
  std::error_code ec;
  if (fs::exists(directory, ec)) {
    if (!fs::is_directory(directory, ec)) return R::failure(directory + ": exists and is not a directory");
    if (!fs::is_empty(directory, ec)) return R::failure(directory + ": not empty (refusing to overwrite a recording)");
  }
  for (const char* sub : {kDepthDir, kLabelsDir}) {
    // Comparing pointers is enough, as the list holds the very pointers of these constants. No
    // labels directory may be left behind without labels, because the reader would then demand a
    // label for each depth frame.
    if (sub == kLabelsDir && !withLabels) continue;
    const std::string dir = joinPath(directory, sub);
    // Creates missing parents too, the recording's own directory among them.
    fs::create_directories(dir, ec);
    if (ec) return R::failure(dir + ": cannot create: " + ec.message());
  }
  RecordingWriter writer;
  writer.directory_ = directory;
  writer.withLabels_ = withLabels;
  writer.format_ = format;
  return R::success(std::move(writer));
}

Failure RecordingWriter::writeFrame(const uint16_t* depthMm, const uint16_t* labels) {
  // Labels are given for every frame or for none, which is what the reader requires when it opens
  // the recording.
  if ((labels != nullptr) != withLabels_) {
    return directory_ + (withLabels_ ? ": every frame needs its labels" : ": the recording has no labels");
  }
  char name[32];
  // Frame 7 becomes "000007.png" or "000007.pgm". Six digits keep the sorted order equal to the
  // written order for up to a million frames.
  std::snprintf(name, sizeof name, "%06zu%s", frames_, frameExtension(format_));
  const auto write = format_ == FrameFormat::png ? writePngFrame : writePgmFrame;
  if (auto fault = write(joinPath(joinPath(directory_, kDepthDir), name), depthMm)) return fault;
  if (labels) {
    if (auto fault = write(joinPath(joinPath(directory_, kLabelsDir), name), labels)) return fault;
  }
  // Counted only once all the frame's files are written. After a failure the next call reuses the
  // number and overwrites whatever was left under that name.
  ++frames_;
  return std::nullopt;
}

// Independent of the frames, so it may come before or after them; a second call replaces the first
// plane.
Failure RecordingWriter::writeFloor(const Plane& floor) {
  return writeFloorFile(joinPath(directory_, kFloorFile), floor);
}

}  // namespace corvane::scene
