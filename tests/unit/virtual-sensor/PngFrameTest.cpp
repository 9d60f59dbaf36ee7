// 16-bit PNG recording frames: every sample comes back as written, PNG files written by other means
// are read alike, and every file that is not the one kind we read is refused with one line naming the
// file and the fault. Files other than ours are made with libpng here, so each varies one property.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "PngFrame.h"
#include "Recording.h"
#include "SceneFixtures.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

namespace fs = std::filesystem;

// Every 16-bit value somewhere (the extremes included), in an order that leaves zlib little to find.
std::vector<uint16_t> everyValue() {
  std::vector<uint16_t> frame(kFramePixels);
  // The fixed seed makes each call return the same frame, so tests can call this again instead of
  // passing the frame around.
  std::mt19937 random(7);
  // The first 65536 pixels count through the values once; the remaining ones take the low 16 bits
  // of a random number.
  for (std::size_t i = 0; i < kFramePixels; ++i) frame[i] = static_cast<uint16_t>(i < 65536 ? i : random());
  // Shuffling only permutes this first part, so no value is lost, and it breaks up the ramp that
  // would compress very well.
  std::shuffle(frame.begin(), frame.begin() + 65536, random);
  return frame;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// with no error raised.
std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The length comes from the string, so zero bytes inside a PNG are
// written too, and the temporary stream is closed before the function returns.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The defaults describe the one kind that readPngFrame accepts, so when a test changes one field,
// the refusal must be about that field.
struct PngKind {
  png_uint_32 width = kFrameWidth, height = kFrameHeight;
  int bitDepth = 16, colourType = PNG_COLOR_TYPE_GRAY, interlace = PNG_INTERLACE_NONE;
  bool gamma = false;  // a gAMA chunk, which must not change the samples we read
};

// Writes samples (row-major, channels per pixel as the colour type says) as a PNG of that kind with
// libpng's own simplest calls, big-endian as stored.
// The rows are built before libpng starts, so that its jump back on an error skips no destructor.
void writeTestPng(const std::string& path, const PngKind& kind, const std::vector<uint16_t>& samples) {
  // Only the colour types used in these tests are told apart; other ones count as a single
  // channel.
  const int channels = kind.colourType == PNG_COLOR_TYPE_RGB ? 3 : kind.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  const std::size_t rowSamples = kind.width * channels;
  std::vector<std::vector<png_byte>> rows(kind.height);
  for (png_uint_32 y = 0; y < kind.height; ++y) {
    for (std::size_t x = 0; x < rowSamples; ++x) {
      // A list shorter than the image is repeated, so {1} fills a picture of any size with ones.
      // The list must hold at least one sample, as its size is the divisor.
      const uint16_t v = samples[(y * rowSamples + x) % samples.size()];
      if (kind.bitDepth == 16) {
        // PNG stores the high byte first. Shifting the value gives that order on any host: 0x1234
        // becomes 0x12, 0x34.
        rows[y].push_back(static_cast<png_byte>(v >> 8));
        rows[y].push_back(static_cast<png_byte>(v & 0xff));
      } else {
        // At 8 bits only the low byte of the sample is kept.
        rows[y].push_back(static_cast<png_byte>(v));
      }
    }
  }
  std::vector<png_bytep> pointers;
  // libpng takes the image as an array of row pointers. They point into rows, which must not
  // change its size from here until the image is written.
  for (auto& row : rows) pointers.push_back(row.data());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this function, not the test that called it.
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 the first time. On an error libpng jumps back here with another value, and
  // this branch then releases its structures and the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    ADD_FAILURE() << "libpng could not write " << path;
    return;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kind.width, kind.height, kind.bitDepth, kind.colourType, kind.interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Has to be set before png_write_info, which writes the chunks that come ahead of the image.
  if (kind.gamma) png_set_gAMA(png, info, 1.0 / 2.2);
  png_write_info(png, info);
  // Goes through the passes of an interlaced image by itself, so the same rows serve for both
  // kinds of layout.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(PngFrame, EverySampleComesBackAsWritten) {
  const std::string path = test::scratchDirectory() + "/frame.png";
  const auto frame = everyValue();
  // A Failure is true when there is one, so ASSERT_FALSE means that the write went well.
  ASSERT_FALSE(writePngFrame(path, frame.data()));
  EXPECT_FALSE(checkPngFrame(path));
  std::vector<uint16_t> out(kFramePixels, 1);
  ASSERT_FALSE(readPngFrame(path, out.data()));
  EXPECT_EQ(out, frame);
}

TEST(PngFrame, ReadsPngsWrittenByOtherMeansAsStored) {
  const auto frame = everyValue();
  // Interlacing spreads the pixels over seven passes, and a gamma chunk invites a conversion of
  // the values. In both cases the samples must come out exactly as in the plain file.
  const struct {
    const char* name;
    PngKind kind;
  } cases[] = {{"plain", PngKind{}},
               {"interlaced", [] { PngKind k; k.interlace = PNG_INTERLACE_ADAM7; return k; }()},
               {"with a gamma chunk", [] { PngKind k; k.gamma = true; return k; }()}};
  for (const auto& c : cases) {
    // Each case overwrites the same file, which is opened for writing from scratch.
    const std::string path = test::scratchDirectory() + "/other.png";
    writeTestPng(path, c.kind, frame);
    EXPECT_FALSE(checkPngFrame(path)) << c.name;
    std::vector<uint16_t> out(kFramePixels);
    const Failure fault = readPngFrame(path, out.data());
    ASSERT_FALSE(fault) << c.name << ": " << *fault;
    EXPECT_EQ(out, frame) << c.name;
  }
}

// A bad file, made in dir; the fault expected, with the file's path written as FILE. Faults in the
// header are found by the check already; faults further in only by the read.
struct BadPng {
  // Becomes part of the test's name, so it must be unique and free of spaces.
  const char* name;
  std::function<void(const std::string& path)> make;
  // Only the start of the message is compared, so a text ending in "damaged PNG: " leaves the
  // details after it open. It must contain FILE, or the replacement in the test throws.
  std::string fault;
  bool foundByCheck;
};

class RefusedPng : public ::testing::TestWithParam<BadPng> {};

// The bytes of a good frame from our own writer, as raw material to damage. The make functions
// call it, so it runs inside a test and not while the table is being built.
std::string ourFrame() {
  const std::string path = test::scratchDirectory() + "/good.png";
  const auto frame = everyValue();
  EXPECT_FALSE(writePngFrame(path, frame.data()));
  return readBytes(path);
}

TEST_P(RefusedPng, NamesTheFileAndTheFault) {
  const BadPng& c = GetParam();
  const std::string path = test::scratchDirectory() + "/bad.png";
  c.make(path);
  std::string expected = c.fault;
  // The path is known only when the test runs, so it is put in here and not in the table.
  expected.replace(expected.find("FILE"), 4, path);
  std::vector<uint16_t> out(kFramePixels);
  const Failure read = readPngFrame(path, out.data());
  // The read must refuse every file of the table, whether or not the check already does.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->substr(0, expected.size()), expected);
  const Failure check = checkPngFrame(path);
  if (c.foundByCheck) {
    ASSERT_TRUE(check);
    EXPECT_EQ(check->substr(0, expected.size()), expected);
  } else {
    // The check passes here although the read above failed: it does not look far enough into the
    // file to find this fault.
    EXPECT_FALSE(check) << *check;
  }
}

// Lets a table entry name its one departure from the accepted kind within a single expression.
PngKind kindWith(std::function<void(PngKind&)> change) {
  PngKind k;
  change(k);
  return k;
}

// Some sizes in the table have a reason. The PGM has 640 * 480 * 2 = 614400 bytes of samples, so
// it is a full frame under the wrong name. The first 8 bytes of a PNG are its signature. The last
// 12 are the IEND chunk: 4 bytes of length, 4 of type, 4 of checksum and no data.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPng,
    ::testing::Values(
        BadPng{"Empty", [](const std::string& p) { writeBytes(p, ""); }, "FILE: empty file", true},
        BadPng{"APgmNamedPng", [](const std::string& p) { writeBytes(p, "P5\n640 480\n65535\n" + std::string(614400, 'x')); },
               "FILE: not a PNG (no PNG signature)", true},
        BadPng{"ShorterThanTheSignature", [](const std::string& p) { writeBytes(p, "\x89PN"); },
               "FILE: not a PNG (no PNG signature)", true},
        BadPng{"SignatureOnly", [](const std::string& p) { writeBytes(p, ourFrame().substr(0, 8)); },
               "FILE: damaged PNG: ", true},
        BadPng{"WrongSize",
               [](const std::string& p) { writeTestPng(p, kindWith([](PngKind& k) { k.width = 320; k.height = 240; }), {1}); },
               "FILE: size 320 x 240, expected 640 x 480", true},
        BadPng{"EightBit",
               [](const std::string& p) { writeTestPng(p, kindWith([](PngKind& k) { k.bitDepth = 8; }), {1}); },
               "FILE: 8-bit greyscale, expected 16-bit greyscale", true},
        BadPng{"Rgb",
               [](const std::string& p) {
                 // Still 16 bits deep and of the right size, so only the colour type can be the
                 // ground for refusal.
                 writeTestPng(p, kindWith([](PngKind& k) { k.colourType = PNG_COLOR_TYPE_RGB; }), {1});
               },
               "FILE: 16-bit RGB, expected 16-bit greyscale", true},
        BadPng{"GreyWithAlpha",
               [](const std::string& p) {
                 writeTestPng(p, kindWith([](PngKind& k) { k.colourType = PNG_COLOR_TYPE_GRAY_ALPHA; }), {1});
               },
               "FILE: 16-bit greyscale with alpha, expected 16-bit greyscale", true},
        BadPng{"CutInHalf", [](const std::string& p) { const std::string b = ourFrame(); writeBytes(p, b.substr(0, b.size() / 2)); },
               "FILE: damaged PNG: ", false},
        BadPng{"WithoutItsEnd", [](const std::string& p) { const std::string b = ourFrame(); writeBytes(p, b.substr(0, b.size() - 12)); },
               "FILE: damaged PNG: ", false},
        BadPng{"AByteChangedInTheImage",
               [](const std::string& p) {
                 std::string b = ourFrame();
                 // Flips one bit and keeps the length. The shuffled values hardly compress, so
                 // image data makes up nearly all of the file and its middle lies within that
                 // data, where the checksums cover it.
                 b[b.size() / 2] = static_cast<char>(b[b.size() / 2] ^ 0x10);
                 writeBytes(p, b);
               },
               "FILE: damaged PNG: ", false},
        BadPng{"BytesAfterTheEnd", [](const std::string& p) { writeBytes(p, ourFrame() + "extra"); },
               "FILE: 5 bytes after the image", false}),
    [](const ::testing::TestParamInfo<BadPng>& info) { return std::string(info.param.name); });

TEST(PngFrame, AMissingFileADirectoryOrAPipeIsRefusedWithoutWaiting) {
  const std::string dir = test::scratchDirectory();
  std::vector<uint16_t> out(kFramePixels);
  EXPECT_EQ(readPngFrame(dir + "/none.png", out.data()), dir + "/none.png: unreadable: No such file or directory");
  EXPECT_EQ(checkPngFrame(dir + "/none.png"), dir + "/none.png: unreadable: No such file or directory");
  // The name ends in .png, so the refusal has to come from what the path is, not from its
  // extension.
  fs::create_directories(dir + "/d.png");
  EXPECT_EQ(checkPngFrame(dir + "/d.png"), dir + "/d.png: not a regular file (a directory)");
  EXPECT_EQ(readPngFrame(dir + "/d.png", out.data()), dir + "/d.png: not a regular file (a directory)");
  // A named pipe with no writer would block an open for reading for ever.
  ASSERT_EQ(mkfifo((dir + "/p.png").c_str(), 0600), 0);
  // Both functions have to return with an answer; if this test hangs, one of them has opened the
  // pipe and is waiting.
  EXPECT_EQ(checkPngFrame(dir + "/p.png"), dir + "/p.png: not a regular file (a named pipe)");
  EXPECT_EQ(readPngFrame(dir + "/p.png", out.data()), dir + "/p.png: not a regular file (a named pipe)");
}

TEST(PngFrame, AnUnwritablePlaceIsSaid) {
  const auto frame = everyValue();
  // The parent directories are missing, and the writer reports that instead of creating them.
  const std::string path = test::scratchDirectory() + "/no/such/dir/frame.png";
  EXPECT_EQ(writePngFrame(path, frame.data()), path + ": cannot create: No such file or directory");
}

TEST(PngRecording, RoundTripsDepthAndLabelsAsPngFiles) {
  const std::string dir = test::scratchDirectory() + "/rec";
  auto writer = RecordingWriter::create(dir, true, FrameFormat::png);
  ASSERT_TRUE(writer) << writer.error();
  std::vector<std::vector<uint16_t>> depth, labels;
  for (uint16_t k = 0; k < 3; ++k) {
    depth.push_back(everyValue());
    // Turning the frame by 0, 1000 and 2000 pixels makes the three differ, so frames read in the
    // wrong order would be noticed.
    std::rotate(depth.back().begin(), depth.back().begin() + k * 1000, depth.back().end());
    labels.emplace_back(kFramePixels, static_cast<uint16_t>(k));
    ASSERT_FALSE(writer->writeFrame(depth.back().data(), labels.back().data()));
  }
  // Files are numbered from 0 with six digits, so the third frame is 000002.
  EXPECT_TRUE(fs::exists(dir + "/depth/000002.png"));
  EXPECT_TRUE(fs::exists(dir + "/labels/000002.png"));
  // Choosing PNG replaces the PGM files; they are not written alongside.
  EXPECT_FALSE(fs::exists(dir + "/depth/000000.pgm"));

  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 3u);
  EXPECT_EQ(reader->frameName(1), "000001.png");
  std::vector<uint16_t> out(kFramePixels);
  // One buffer serves for depth and labels in turn, so each is compared before the next read
  // overwrites it.
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_FALSE(reader->readDepth(k, out.data()));
    EXPECT_EQ(out, depth[k]);
    ASSERT_FALSE(reader->readLabels(k, out.data()));
    EXPECT_EQ(out, labels[k]);
  }
}

TEST(PngRecording, ABadPngFrameIsRefusedAtOpenOrAtItsRead) {
  const std::string dir = test::scratchDirectory() + "/rec";
  auto writer = RecordingWriter::create(dir, false, FrameFormat::png);
  ASSERT_TRUE(writer);
  const auto frame = everyValue();
  ASSERT_FALSE(writer->writeFrame(frame.data(), nullptr));
  ASSERT_FALSE(writer->writeFrame(frame.data(), nullptr));
  const std::string second = dir + "/depth/000001.png";
  // Kept before the file is overwritten, as the second half of the test cuts these bytes short.
  const std::string good = readBytes(second);

  // The first frame stays good, so open has to check the headers of later frames too in order to
  // find this one.
  writeTestPng(second, kindWith([](PngKind& k) { k.bitDepth = 8; }), {1});
  EXPECT_EQ(RecordingReader::open(dir).error(), second + ": 8-bit greyscale, expected 16-bit greyscale");

  // Damage past the header shows when the frame is played, not before.
  writeBytes(second, good.substr(0, good.size() / 2));
  // The first half still holds a whole header, so opening succeeds.
  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  std::vector<uint16_t> out(kFramePixels);
  // The damage next door does not keep frame 0 from being read.
  EXPECT_FALSE(reader->readDepth(0, out.data()));
  const Failure fault = reader->readDepth(1, out.data());
  ASSERT_TRUE(fault);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // message begins with the path and the fault.
  EXPECT_EQ(fault->rfind(second + ": damaged PNG: ", 0), 0u) << *fault;
}

}  // namespace
}  // namespace corvane::scene
