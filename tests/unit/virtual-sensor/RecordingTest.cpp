// Recordings: what the writer writes the reader gives back, and every malformed recording is refused
// with one line naming the file and the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Recording.h"
#include "SceneFixtures.h"
#include "SensorGeometry.h"

namespace corvane::scene {
namespace {

namespace fs = std::filesystem;

// Fills a frame with a sawtooth that wraps modulo 65536. Both multipliers are odd, so neighbouring
// pixels differ and two different seeds differ at every pixel. For instance pattern(0)[0] is 0,
// while pattern(100)[0] is 103100 - 65536 = 37564. A frame read back from the wrong index or the
// wrong stream therefore cannot compare equal.
std::vector<uint16_t> pattern(uint16_t seed) {
  std::vector<uint16_t> frame(kFramePixels);
  for (std::size_t i = 0; i < kFramePixels; ++i) frame[i] = static_cast<uint16_t>(i * 7 + seed * 1031);
  return frame;
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file closed before the caller goes on to open it. An existing file is truncated first. The
// parent directory must already exist, and a failed write is not reported here.
void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// ASSERT_EQ needs a function returning void, which the case builders below are not, since they
// return the expected message. A failure here leaves only this helper; its caller carries on. The
// path must not exist yet, because mkfifo does not replace a file.
void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// A valid frame file's bytes with a header of our choosing.
std::string frameBytes(const std::string& header, std::size_t sampleBytes = kFramePixels * 2) {
  // Every sample reads as 0x0101, or 257. sampleBytes counts bytes, not pixels, so a caller can
  // make the image too short or too long while the header stays valid.
  return header + std::string(sampleBytes, '\x01');
}

TEST(Recording, RoundTripsDepthLabelsAndFloor) {
  const std::string dir = test::scratchDirectory() + "/rec";
  auto writer = RecordingWriter::create(dir, true);
  ASSERT_TRUE(writer) << writer.error();
  for (uint16_t k = 0; k < 3; ++k) {
    // Label seeds 100 to 102 never meet depth seeds 0 to 2, so mixing up the two streams would
    // show in the comparisons below.
    const auto depth = pattern(k), labels = pattern(100 + k);
    // The result is an error message when something went wrong and empty otherwise, so
    // ASSERT_FALSE here means success. The reader's readDepth and readLabels follow the same
    // convention.
    ASSERT_FALSE(writer->writeFrame(depth.data(), labels.data()));
  }
  // The normal has to be of unit length, as the reader refuses any other: 0.9063² + 0.4226² = 1.
  // The fractions and the negative values make lost digits or signs visible.
  const Plane floor{{0, 0.906307787, -0.422618262}, {0, -2500.5, 0.25}};
  ASSERT_FALSE(writer->writeFloor(floor));
  EXPECT_EQ(writer->framesWritten(), 3u);

  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  ASSERT_EQ(reader->frameCount(), 3u);
  EXPECT_EQ(reader->frameName(0), "000000.pgm");
  EXPECT_EQ(reader->frameName(2), "000002.pgm");
  EXPECT_TRUE(reader->hasLabels());
  std::vector<uint16_t> out(kFramePixels);
  for (uint16_t k = 0; k < 3; ++k) {
    // One buffer of kFramePixels samples serves all the reads. It still holds the previous frame,
    // so a read that filled only part of it would fail the comparison.
    ASSERT_FALSE(reader->readDepth(k, out.data()));
    EXPECT_EQ(out, pattern(k));
    ASSERT_FALSE(reader->readLabels(k, out.data()));
    EXPECT_EQ(out, pattern(100 + k));
  }
  ASSERT_TRUE(reader->floor());
  // The floor passes through decimal text in floor.txt, hence the tolerances instead of exact
  // equality.
  EXPECT_NEAR(reader->floor()->normal.y, floor.normal.y, 1e-9);
  EXPECT_NEAR(reader->floor()->normal.z, floor.normal.z, 1e-9);
  EXPECT_NEAR(reader->floor()->point.y, floor.point.y, 1e-6);
  EXPECT_NEAR(reader->floor()->point.z, floor.point.z, 1e-6);
}

TEST(Recording, SamplesAreBigEndianAsPgmDefines) {
  const std::string dir = test::scratchDirectory();
  std::vector<uint16_t> frame(kFramePixels, 0);
  // The two bytes differ, so their order in the file can be told apart.
  frame[0] = 0x1234;
  ASSERT_FALSE(writePgmFrame(dir + "/f.pgm", frame.data()));
  std::ifstream in(dir + "/f.pgm", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as the declaration
  // of a function.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header = "P5\n640 480\n65535\n";
  // The header is 3 + 8 + 6 = 17 bytes, so the file must hold 17 + 614400 = 614417 bytes, with no
  // padding or trailing newline.
  ASSERT_EQ(bytes.size(), header.size() + kFramePixels * 2);
  EXPECT_EQ(bytes.substr(0, header.size()), header);
  // High byte first. Dumping the array from a little-endian machine's memory would put 0x34 here.
  EXPECT_EQ(bytes[header.size()], '\x12');
  EXPECT_EQ(bytes[header.size() + 1], '\x34');
}

TEST(Recording, AcceptsHeaderCommentsAndPlaysFramesInNameOrder) {
  const std::string dir = test::scratchDirectory();
  fs::create_directories(dir + "/depth");
  std::string samples(kFramePixels * 2, '\0');
  // Index 1 is the low byte of the first big-endian sample, so out[0] reads as 7 for this file and
  // as 3 for the next one.
  samples[1] = 7;
  // b.pgm is written before a.pgm, so playing frames in order of creation would give 7 first and
  // fail below.
  writeBytes(dir + "/depth/b.pgm", "P5\n# written by hand\n640 480\n# max\n65535\n" + samples);
  samples[1] = 3;
  // Any whitespace may separate the header's fields, here spaces and a tab. Exactly one whitespace
  // byte follows the maxval, and the image begins right after it.
  writeBytes(dir + "/depth/a.pgm", "P5 640\t480 65535 " + samples);
  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  // Labels and floor are optional: without a labels directory or a floor.txt the recording still
  // opens, and asking for labels is then an error instead of a frame of zeros.
  EXPECT_FALSE(reader->hasLabels());
  EXPECT_FALSE(reader->floor());
  std::vector<uint16_t> out(kFramePixels);
  ASSERT_FALSE(reader->readDepth(0, out.data()));
  EXPECT_EQ(out[0], 3);
  ASSERT_FALSE(reader->readDepth(1, out.data()));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(reader->readLabels(0, out.data()), dir + ": the recording has no labels");
}

// One malformed recording. When make runs, dir itself does not exist but its parent does, so each
// case creates just what it needs, which may be nothing or a plain file in place of the directory.
struct BadRecording {
  const char* what;
  // Builds the recording under dir; returns the message expected, with "DIR" standing for dir.
  std::function<std::string(const std::string& dir)> make;
};

// Each pass searches from the start until no "DIR" is left, so dir must not contain "DIR" itself
// or the loop would not end. With dir "/tmp/rec", "DIR/depth: missing" becomes "/tmp/rec/depth:
// missing". Messages built from withSecondFrame already hold the real path and pass through
// unchanged.
std::string replaceDir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
  return text;
}

const std::string kHeader = "P5\n640 480\n65535\n";

// A recording with one good frame 000000.pgm, and the given bytes as 000001.pgm.
std::string withSecondFrame(const std::string& dir, const std::string& bytes) {
  // The sound first frame means that checking only the first file would miss the fault. The
  // returned path is the start of the expected message, to which a case appends the fault. Cases
  // that need two good frames pass valid bytes and ignore the result.
  fs::create_directories(dir + "/depth");
  writeBytes(dir + "/depth/000000.pgm", frameBytes(kHeader));
  writeBytes(dir + "/depth/000001.pgm", bytes);
  return dir + "/depth/000001.pgm";
}

class RecordingRefuses : public ::testing::TestWithParam<BadRecording> {};

TEST_P(RecordingRefuses, WithOneLineNamingTheFileAndTheFault) {
  const std::string dir = test::scratchDirectory() + "/rec";
  // make must run before open, since it builds the recording as well as returning the message. The
  // failure has to come from open itself: no frame is read in this test, so faults in later frames
  // must be found while opening.
  const std::string expected = replaceDir(GetParam().make(dir), dir);
  const auto reader = RecordingReader::open(dir);
  ASSERT_FALSE(reader) << GetParam().what;
  EXPECT_EQ(reader.error(), expected) << GetParam().what;
  EXPECT_EQ(reader.error().find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingRefuses,
    ::testing::Values(
        BadRecording{"no such directory", [](const std::string&) { return "DIR: no such recording directory"; }},
        BadRecording{"a file, not a directory",
                     [](const std::string& dir) {
                       writeBytes(dir, "x");
                       return "DIR: not a directory";
                     }},
        BadRecording{"missing depth directory",
                     [](const std::string& dir) {
                       fs::create_directories(dir + "/labels");
                       return "DIR/depth: missing (a recording keeps its frames there)";
                     }},
        BadRecording{"empty depth directory",
                     [](const std::string& dir) {
                       fs::create_directories(dir + "/depth");
                       return "DIR/depth: empty directory (no .pgm or .png frames)";
                     }},
        BadRecording{"wrong magic",
                     [](const std::string& dir) {
                       return withSecondFrame(dir, frameBytes("P2\n640 480\n65535\n")) +
                              ": not a binary PGM (magic \"P2\", expected \"P5\")";
                     }},
        BadRecording{"binary junk",
                     [](const std::string& dir) {
                       // The first byte, 0x89, is not printable, so the message says so instead of
                       // quoting the magic.
                       return withSecondFrame(dir, std::string("\x89PNG\r\n", 6)) +
                              ": not a binary PGM (magic unprintable, expected \"P5\")";
                     }},
        BadRecording{"wrong size",
                     [](const std::string& dir) {
                       // The file still carries 614400 sample bytes, more than 320 x 240 needs,
                       // yet the size is the fault to report, not the surplus.
                       return withSecondFrame(dir, frameBytes("P5\n320 240\n65535\n")) +
                              ": size 320 x 240, expected 640 x 480";
                     }},
        BadRecording{"absurd size",
                     [](const std::string& dir) {
                       // 99999999999 does not fit in 32 bits; wrapped, it would turn into
                       // 1215752191. The message must call it too large and not show a wrapped
                       // number.
                       return withSecondFrame(dir, frameBytes("P5\n99999999999 480\n65535\n")) +
                              ": size too large x 480, expected 640 x 480";
                     }},
        BadRecording{"8-bit maxval",
                     [](const std::string& dir) {
                       return withSecondFrame(dir, frameBytes("P5\n640 480\n255\n")) +
                              ": maxval 255, expected 65535 (16-bit samples)";
                     }},
        BadRecording{"header cut short",
                     [](const std::string& dir) { return withSecondFrame(dir, "P5\n640 48") + ": truncated header"; }},
        BadRecording{"header not numbers",
                     [](const std::string& dir) {
                       return withSecondFrame(dir, frameBytes("P5\nwide 480\n65535\n")) +
                              ": malformed header (width is not a number)";
                     }},
        BadRecording{"truncated samples",
                     [](const std::string& dir) {
                       // 640 x 480 pixels of two bytes each make the 614400 in the message.
                       return withSecondFrame(dir, frameBytes(kHeader, 1000)) +
                              ": truncated: 1000 of 614400 sample bytes";
                     }},
        BadRecording{"bytes after the image",
                     [](const std::string& dir) {
                       return withSecondFrame(dir, frameBytes(kHeader, kFramePixels * 2 + 5)) +
                              ": 5 bytes after the image";
                     }},
        BadRecording{"empty file",
                     [](const std::string& dir) { return withSecondFrame(dir, "") + ": empty file"; }},
        BadRecording{"unreadable frame",
                     [](const std::string& dir) {
                       fs::create_directories(dir + "/depth");
                       // The link's target is never created, so the directory lists the frame but
                       // opening it fails. This works for root too, whom file permissions would
                       // not stop.
                       fs::create_symlink(dir + "/nowhere", dir + "/depth/000000.pgm");
                       return "DIR/depth/000000.pgm: unreadable: No such file or directory";
                     }},
        BadRecording{"a stray file",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       writeBytes(dir + "/depth/notes.txt", "x");
                       return "DIR/depth/notes.txt: unexpected entry (frames are .pgm or .png files)";
                     }},
        BadRecording{"a directory among the frames",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       // The name has the right extension, so the entry's type must be checked as
                       // well.
                       fs::create_directories(dir + "/depth/000002.pgm");
                       return "DIR/depth/000002.pgm: unexpected entry (frames are .pgm or .png files)";
                     }},
        BadRecording{"a depth frame without its labels",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       // The mere presence of a labels directory obliges every depth frame to have
                       // a label frame; here only the first one has.
                       fs::create_directories(dir + "/labels");
                       writeBytes(dir + "/labels/000000.pgm", frameBytes(kHeader));
                       return "DIR/labels/000001.pgm: missing (every depth frame needs its label frame)";
                     }},
        BadRecording{"labels without a depth frame",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       fs::create_directories(dir + "/labels");
                       writeBytes(dir + "/labels/000000.pgm", frameBytes(kHeader));
                       writeBytes(dir + "/labels/000001.pgm", frameBytes(kHeader));
                       // Both depth frames have their labels, so only a check in the other
                       // direction, from labels to depth, finds this extra file.
                       writeBytes(dir + "/labels/000009.pgm", frameBytes(kHeader));
                       return "DIR/labels/000009.pgm: no depth frame of that name";
                     }},
        BadRecording{"malformed label frame",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       fs::create_directories(dir + "/labels");
                       writeBytes(dir + "/labels/000000.pgm", frameBytes(kHeader));
                       writeBytes(dir + "/labels/000001.pgm", frameBytes("P5\n640 480\n255\n"));
                       return "DIR/labels/000001.pgm: maxval 255, expected 65535 (16-bit samples)";
                     }},
        BadRecording{"floor with five numbers",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       writeBytes(dir + "/floor.txt", "0 1 0 0 -2500\n");
                       return "DIR/floor.txt: expected six numbers (unit normal x y z, then a point x y z)";
                     }},
        BadRecording{"floor with extra text",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       writeBytes(dir + "/floor.txt", "0 1 0 0 -2500 0 mm\n");
                       return "DIR/floor.txt: unexpected text after the six numbers: \"mm\"";
                     }},
        BadRecording{"a named pipe as a depth frame",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       // The good frame has to go first, because mkfifo fails on an existing path.
                       // Opening a pipe for reading normally waits for a writer, and none ever
                       // comes here, so a reader that simply opened the file would hang the test.
                       fs::remove(dir + "/depth/000001.pgm");
                       makeFifo(dir + "/depth/000001.pgm");
                       return "DIR/depth/000001.pgm: not a regular file (a named pipe)";
                     }},
        BadRecording{"a device as a depth frame",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       fs::remove(dir + "/depth/000001.pgm");
                       // The link is followed and its target's type is what counts. Reading
                       // /dev/zero never reaches an end, so the type must be refused before
                       // looking for the file's length by reading.
                       fs::create_symlink("/dev/zero", dir + "/depth/000001.pgm");
                       return "DIR/depth/000001.pgm: not a regular file (a character device)";
                     }},
        BadRecording{"a named pipe as a label frame",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       fs::create_directories(dir + "/labels");
                       writeBytes(dir + "/labels/000000.pgm", frameBytes(kHeader));
                       makeFifo(dir + "/labels/000001.pgm");
                       return "DIR/labels/000001.pgm: not a regular file (a named pipe)";
                     }},
        BadRecording{"a named pipe as floor.txt",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       makeFifo(dir + "/floor.txt");
                       return "DIR/floor.txt: not a regular file (a named pipe)";
                     }},
        BadRecording{"a header with CRLF line ends",
                     [](const std::string& dir) {
                       // The "\r" after 65535 ends the header, which leaves the "\n" and 614400
                       // sample bytes, 614401 in all. The message must name the line ends as the
                       // cause and not merely report one byte too many.
                       return withSecondFrame(dir, frameBytes("P5\r\n640 480\r\n65535\r\n")) +
                              ": the header's lines end in CR LF (\"\\r\\n\"); a binary PGM header ends in one "
                              "whitespace byte after the maxval, so the image would start a byte late";
                     }},
        BadRecording{"one byte after the image",
                     [](const std::string& dir) {
                       // The same fault as with five extra bytes, but the message must use the
                       // singular.
                       return withSecondFrame(dir, frameBytes(kHeader, kFramePixels * 2 + 1)) +
                              ": 1 byte after the image";
                     }},
        BadRecording{"floor with NaN",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       // NaN compares false with everything, so a plain "greater than the limit"
                       // test would let it through; it needs a check of its own.
                       writeBytes(dir + "/floor.txt", "0 1 0 0 nan 0\n");
                       return "DIR/floor.txt: the point y is not a number (\"nan\")";
                     }},
        BadRecording{"floor with infinity",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       writeBytes(dir + "/floor.txt", "0 1 0 -inf -2500 0\n");
                       return "DIR/floor.txt: the point x is infinite (\"-inf\")";
                     }},
        BadRecording{"floor beyond any room",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       // 1e39 is finite as a double but beyond the range of a float. Coordinates
                       // are in millimetres, so the limit of 100 m is 100000.
                       writeBytes(dir + "/floor.txt", "0 1 0 0 -2500 1e39\n");
                       return "DIR/floor.txt: the point z (1e39) is beyond any room (more than 100 m)";
                     }},
        BadRecording{"floor normal not unit",
                     [](const std::string& dir) {
                       withSecondFrame(dir, frameBytes(kHeader));
                       writeBytes(dir + "/floor.txt", "0 2 0 0 -2500 0\n");
                       return "DIR/floor.txt: the normal is not a unit vector";
                     }}),
    test::NameFromWhat());

TEST(Recording, AHeaderEndingInOneCarriageReturnIsFineWhateverTheFirstSample) {
  // "\r" is whitespace, so it may end the header; the sample after it may well begin with 0x0a.
  const std::string dir = test::scratchDirectory() + "/rec";
  fs::create_directories(dir + "/depth");
  std::string bytes = "P5 640 480 65535\r" + std::string(kFramePixels * 2, '\0');
  // The header takes bytes 0 to 16, with the "\r" at 16, so byte 17 is the high byte of the first
  // sample, giving 0x0a00. Unlike the CR LF case, exactly 614400 bytes follow the "\r", so this
  // "\n" belongs to the image and must not be skipped.
  bytes[17] = '\n';
  writeBytes(dir + "/depth/000000.pgm", bytes);
  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  std::vector<uint16_t> out(kFramePixels);
  ASSERT_FALSE(reader->readDepth(0, out.data()));
  EXPECT_EQ(out[0], 0x0a00);
}

TEST(Recording, AFramePipeSwappedInAfterOpeningIsRefusedWithoutWaiting) {
  const std::string dir = test::scratchDirectory() + "/rec";
  withSecondFrame(dir, frameBytes(kHeader));
  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  // The recording was sound when opened, so the reader must check the file's type again at each
  // read, and without blocking on a pipe that has no writer.
  fs::remove(dir + "/depth/000001.pgm");
  makeFifo(dir + "/depth/000001.pgm");
  std::vector<uint16_t> out(kFramePixels);
  EXPECT_EQ(reader->readDepth(1, out.data()), dir + "/depth/000001.pgm: not a regular file (a named pipe)");
}

TEST(Recording, AFrameThatChangesAfterOpeningIsRefusedWhenRead) {
  const std::string dir = test::scratchDirectory();
  const std::string second = withSecondFrame(dir, frameBytes(kHeader));
  auto reader = RecordingReader::open(dir);
  ASSERT_TRUE(reader) << reader.error();
  // Rewriting truncates the file to its 17 header bytes and 10 sample bytes. Frame 0 must still
  // read, as the fault concerns only the frame that changed.
  writeBytes(second, frameBytes(kHeader, 10));
  std::vector<uint16_t> out(kFramePixels);
  EXPECT_FALSE(reader->readDepth(0, out.data()));
  EXPECT_EQ(reader->readDepth(1, out.data()), second + ": truncated: 10 of 614400 sample bytes");
}

TEST(RecordingWriter, RefusesToOverwriteARecording) {
  const std::string dir = test::scratchDirectory();
  // Any entry at all makes the directory count as not empty, even one that is no part of a
  // recording. An existing but empty directory is accepted further down.
  writeBytes(dir + "/something", "x");
  EXPECT_EQ(RecordingWriter::create(dir, false).error(), dir + ": not empty (refusing to overwrite a recording)");
  EXPECT_EQ(RecordingWriter::create(dir + "/something", false).error(),
            dir + "/something: exists and is not a directory");
  fs::create_directories(dir + "/empty");
  auto writer = RecordingWriter::create(dir + "/empty", false);
  ASSERT_TRUE(writer) << writer.error();
  const auto frame = pattern(1);
  // A writer created without labels refuses them instead of dropping them silently, and stays
  // usable: the next call, with a null label pointer, succeeds.
  EXPECT_EQ(writer->writeFrame(frame.data(), frame.data()), dir + "/empty: the recording has no labels");
  EXPECT_FALSE(writer->writeFrame(frame.data(), nullptr));
  // A leftover labels directory, even an empty one, would make the reader refuse the recording for
  // missing label frames.
  EXPECT_FALSE(fs::exists(dir + "/empty/labels"));
}

}  // namespace
}  // namespace corvane::scene
