#include "PngFrame.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "RegularFile.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

constexpr int kBitDepth = 16;
constexpr std::size_t kRowBytes = static_cast<std::size_t>(kFrameWidth) * 2;
// zlib's level 1. On the demo scene's depth frames the default level 6 saves another quarter of the
// bytes (60 frames: 4.0 MB against 5.3 MB) but takes more than twice as long, about 40 ms for a depth
// and a label frame together: too slow for a recorder that must keep up with 30 frames per second.
constexpr int kCompressionLevel = 1;
// No frame of ours carries text or other chunks this large; a bigger one is damage or an attack on
// memory, and libpng refuses it.
constexpr png_alloc_size_t kMaxChunkBytes = 1 << 20;
// Enough for every message libpng gives.
constexpr std::size_t kMessageBytes = 200;

// libpng reports errors through a callback that must not return: it copies the message here and
// jumps back to the setjmp of the call that started the work. The code between a setjmp and its
// longjmp holds no object with a destructor, so the jump skips none.
struct ErrorSink {
  char message[kMessageBytes] = "";
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings (an unknown ancillary chunk, a checksum error in one) do not touch the samples.
void onWarning(png_structp, png_const_charp) {}

struct MemoryInput {
  const uint8_t* bytes;
  std::size_t size;
  std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (length > in->size - in->position) png_error(png, "truncated file");
  std::memcpy(out, in->bytes + in->position, length);
  in->position += length;
}

enum class Decoded { ok, libpngError, wrongKind };

struct Header {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
};

// Reads the header through readFn, and when out is given the whole image into out and the chunks up to
// the end. Only plain values live in this frame, so libpng's jump back here skips no destructor.
Decoded decode(png_rw_ptr readFn, void* io, uint16_t* out, Header& header, ErrorSink& sink) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return Decoded::libpngError;
  }
  png_infop info = png_create_info_struct(png);
  png_bytep rows[kFrameHeight];
  volatile Decoded result = Decoded::ok;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Decoded::libpngError;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  // Our frames carry no text, time or colour chunks: libpng skips any it meets unread instead of
  // holding each in memory first, since the chunk limit above does not hold for every kind (a text
  // chunk that claims 2 GB was allocated whole).
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_read_fn(png, io, readFn);
  png_read_info(png, info);
  header.width = png_get_image_width(png, info);
  header.height = png_get_image_height(png, info);
  header.bitDepth = png_get_bit_depth(png, info);
  header.colourType = png_get_color_type(png, info);
  if (header.width != kFrameWidth || header.height != kFrameHeight || header.bitDepth != kBitDepth ||
      header.colourType != PNG_COLOR_TYPE_GRAY) {
    result = Decoded::wrongKind;
  } else if (out != nullptr) {
    // PNG stores samples big-endian.
    const uint16_t one = 1;
    if (*reinterpret_cast<const uint8_t*>(&one) == 1) png_set_swap(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != kRowBytes) png_error(png, "unexpected row length");
    for (int y = 0; y < kFrameHeight; ++y) rows[y] = reinterpret_cast<png_bytep>(out + y * kFrameWidth);
    png_read_image(png, rows);
    png_read_end(png, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return result;
}

std::string wrongKind(const std::string& name, const Header& h) {
  if (h.width != kFrameWidth || h.height != kFrameHeight) {
    return name + ": size " + std::to_string(h.width) + " x " + std::to_string(h.height) + ", expected 640 x 480";
  }
  const char* colour = h.colourType == PNG_COLOR_TYPE_GRAY         ? "greyscale"
                       : h.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? "greyscale with alpha"
                       : h.colourType == PNG_COLOR_TYPE_RGB        ? "RGB"
                       : h.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? "RGB with alpha"
                                                                   : "palette";
  return name + ": " + std::to_string(h.bitDepth) + "-bit " + colour + ", expected 16-bit greyscale";
}

Failure signatureFailure(const std::string& name, const uint8_t* bytes, std::size_t size) {
  if (size == 0) return name + ": empty file";
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return name + ": not a PNG (no PNG signature)";
  return std::nullopt;
}

}  // namespace

Failure decodePngFrame(const std::string& name, const uint8_t* bytes, std::size_t size, uint16_t* out) {
  if (auto fault = signatureFailure(name, bytes, size)) return fault;
  MemoryInput in{bytes, size, 0};
  Header header;
  ErrorSink sink;
  switch (decode(readFromMemory, &in, out, header, sink)) {
    case Decoded::libpngError:
      return name + ": damaged PNG: " + sink.message;
    case Decoded::wrongKind:
      return wrongKind(name, header);
    case Decoded::ok:
      break;
  }
  if (in.position != size) return name + ": " + std::to_string(size - in.position) + " bytes after the image";
  return std::nullopt;
}

namespace {

// A frame file is a few hundred kB at most; anything far larger is not one.
constexpr std::size_t kMaxPngFileBytes = 64u << 20;

// Reads a frame file whole, refusing anything but a regular file without blocking on it.
Failure readWhole(const std::string& path, std::string& bytes) {
  std::string failure;
  const auto file = files::RegularFile::open(path, failure);
  if (!file) return failure;
  if (file->sizeBytes() > kMaxPngFileBytes) return path + ": " + std::to_string(file->sizeBytes()) + " bytes, too large for a frame";
  if (!file->readAll(bytes, kMaxPngFileBytes)) return path + ": unreadable: " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace

Failure checkPngFrame(const std::string& path) {
  std::string bytes;
  if (auto fault = readWhole(path, bytes)) return fault;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (auto fault = signatureFailure(path, data, bytes.size())) return fault;
  MemoryInput in{data, bytes.size(), 0};
  Header header;
  ErrorSink sink;
  switch (decode(readFromMemory, &in, nullptr, header, sink)) {
    case Decoded::libpngError:
      return path + ": damaged PNG: " + sink.message;
    case Decoded::wrongKind:
      return wrongKind(path, header);
    case Decoded::ok:
      break;
  }
  return std::nullopt;
}

Failure readPngFrame(const std::string& path, uint16_t* out) {
  // The whole file at once, so that the decoder can tell bytes after the image's end.
  std::string bytes;
  if (auto fault = readWhole(path, bytes)) return fault;
  return decodePngFrame(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
}

namespace {

// Writes through libpng into an open file; only plain values here, as in decode().
bool encode(std::FILE* file, const uint16_t* data, ErrorSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  if (png == nullptr) {
    std::snprintf(sink.message, sizeof sink.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  png_bytep rows[kFrameHeight];
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (info == nullptr) png_error(png, "out of memory");
  png_init_io(png, file);
  png_set_compression_level(png, kCompressionLevel);
  png_set_IHDR(png, info, kFrameWidth, kFrameHeight, kBitDepth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const uint16_t one = 1;
  if (*reinterpret_cast<const uint8_t*>(&one) == 1) png_set_swap(png);
  // libpng takes non-const rows but only reads them when writing.
  for (int y = 0; y < kFrameHeight; ++y) rows[y] = reinterpret_cast<png_bytep>(const_cast<uint16_t*>(data + y * kFrameWidth));
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Failure writePngFrame(const std::string& path, const uint16_t* data) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path + ": cannot create: " + std::strerror(errno);
  ErrorSink sink;
  const bool encoded = encode(file, data, sink);
  const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!encoded) return path + ": cannot write: " + sink.message;
  if (!flushed || !closed) return path + ": cannot write: " + std::strerror(writeErrno != 0 ? writeErrno : errno);
  return std::nullopt;
}

}  // namespace corvane::scene
