#pragma once
// Recording frames as 16-bit greyscale PNG (libpng): 640 x 480, one sample per pixel, depth in mm (or
// a label), 0 for no reading. Lossless like the PGM frames and much smaller: neighbouring depth samples
// are close, and PNG's row filters turn them into small differences that zlib packs well.
//
// Only that one image kind is read: another size, bit depth or colour type is refused with one line
// naming the file and the fault, as are a file that is not a PNG, a damaged one (bad checksum, broken
// compressed data, missing end) and bytes after its end. Samples are taken as stored: a gamma or
// significant-bits chunk does not change them. Interlaced files are read too.
//
// Cost, measured by bench/virtual-sensor/RecordingFormatBench.cpp on the demo scene: a depth frame
// takes 15 % of a PGM frame's bytes (92 kB against 614 kB; a label frame under 1 %), about 3 ms to
// read against 0.3 to 0.4 ms for PGM, and 10 to 12 ms to write. The virtual sensor reads a frame per 33 ms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Result.h"

namespace corvane::scene {

// Checks a PNG frame's signature and header (size, bit depth, colour type) without reading the image.
Failure checkPngFrame(const std::string& path);
// Reads a PNG frame into out (kFramePixels values owned by the caller), host byte order.
Failure readPngFrame(const std::string& path, uint16_t* out);
// Decodes a PNG frame held in memory; name stands for the file in messages.
Failure decodePngFrame(const std::string& name, const uint8_t* bytes, std::size_t size, uint16_t* out);
// Writes a PNG frame from data (kFramePixels values).
Failure writePngFrame(const std::string& path, const uint16_t* data);

}  // namespace corvane::scene
