// corvane-score-real: plays the real depth recordings of a folder through OpenNI with our two
// modules and prints what the people module did beside what a person counts there.
#include <getopt.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConsoleText.h"
#include "ExpectationFile.h"
#include "RealTable.h"
#include "Recording.h"
#include "RunTally.h"
#include "ScenePlayback.h"
#include "SensorGeometry.h"
#include "StandardDescriptors.h"
#include "StopRequest.h"
#include "UnpackArea.h"
#include "Verdict.h"

namespace {

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::realdepth;

constexpr int kAllPass = 0;
constexpr int kVerdictFailed = 1;
constexpr int kBadRun = 2;
// Shell convention: 128 plus 2, the number of SIGINT.
constexpr int kInterrupted = 130;
// The module has the first second of a recording to find the floor and the people already there.
constexpr uint32_t kSettleFrames = scene::kFramesPerSecond;

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: corvane-score-real [options] [FOLDER [NAME...]]\n"
               "Unpacks each real depth recording of FOLDER (default %s) with the folder's\n"
               "own unpack script, plays it once through OpenNI with the virtual sensor and the people module, and\n"
               "prints the floor, the users, their ids and the cost beside what FOLDER/expect.tsv says a person counts\n"
               "there, with a verdict per recording. NAME... plays only those recordings.\n"
               "  -w, --work DIR   unpack into a fresh directory inside DIR, removed at the end (default %s)\n"
               "  -h, --help       this text\n"
               "OPEN_NI_INSTALL_PATH, when set, chooses the OpenNI registry; else the build's own is used.\n"
               "Exit status: 0 every verdict passes, or there is no FOLDER; 1 a verdict fails; 2 bad input or a\n"
               "run that failed; 130 interrupted.\n",
               CORVANE_REAL_DEPTH_DIR, CORVANE_UNPACK_DIR);
}

// The recordings of the folder: its directories with a depth/ directory, as its unpack lists them.
std::vector<std::string> recordingsIn(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec passed in, a folder that cannot be opened yields no entries instead of an exception;
  // planRuns then reports each expected recording as missing.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code dirError;
    const std::string name = entry.path().filename().string();
    if (name[0] != '.' && fs::is_directory(entry.path() / "depth", dirError)) names.push_back(name);
  }
  // planRuns looks names up with binary_search, which needs this order.
  std::sort(names.begin(), names.end());
  return names;
}

// toPlay is filled only when faults stays empty, so a caller looks at faults first.
struct Plan {
  std::vector<Expectation> toPlay;
  std::vector<std::string> faults;
};

// Matches expect.tsv with the folder's recordings, both ways, and picks the ones asked for.
Plan planRuns(const fs::path& folder, const std::vector<Expectation>& expectations,
              const std::vector<std::string>& asked) {
  Plan plan;
  const std::vector<std::string> present = recordingsIn(folder);
  std::map<std::string, Expectation> byName;
  const std::string tsv = (folder / "expect.tsv").string();
  for (const Expectation& e : expectations) {
    if (!std::binary_search(present.begin(), present.end(), e.name)) {
      plan.faults.push_back(tsv + " line " + std::to_string(e.line) + ": no recording " + e.name + " in " +
                            folder.string());
    }
    byName[e.name] = e;
  }
  // Covers the whole folder even when only some names were asked for: a recording without a line
  // stops the run although nobody wanted it played.
  for (const std::string& name : present) {
    if (byName.count(name) == 0) {
      plan.faults.push_back((folder / name).string() + ": expect.tsv has no line for this recording");
    }
  }
  std::string known;
  for (const std::string& name : present) known += (known.empty() ? "" : " ") + name;
  for (const std::string& name : asked) {
    if (!std::binary_search(present.begin(), present.end(), name)) {
      plan.faults.push_back("\"" + name + "\": no such recording in " + folder.string() + " (it has: " + known + ")");
    }
  }
  if (!plan.faults.empty()) return plan;
  // Runs follow the order of expect.tsv, not of the command line: asking for "b a" where the file
  // lists a first plays a, then b. Asking for a name twice adds no second run.
  for (const Expectation& e : expectations) {
    if (asked.empty() || std::find(asked.begin(), asked.end(), e.name) != asked.end()) plan.toPlay.push_back(e);
  }
  return plan;
}

// A failed step comes back inside the result with run left empty, so main can go on to the next
// recording. The ways out after a successful unpack discard the copy, so that the unpacked
// recordings do not pile up on disk.
RecordingResult playOne(const UnpackArea& area, const fs::path& folder, const Expectation& expected) {
  RecordingResult result;
  result.expected = expected;
  std::fprintf(stderr, "corvane-score-real: unpacking and playing %s\n", expected.name.c_str());
  auto directory = area.unpack(folder.string(), expected.name);
  if (!directory) {
    result.runFailure = directory.error();
    return result;
  }
  auto reader = scene::RecordingReader::open(*directory);
  if (!reader) {
    result.runFailure = reader.error();
    area.discard(expected.name);
    return result;
  }
  result.frames = static_cast<uint32_t>(reader->frameCount());
  // The callback below writes into tally by reference, so it has to exist before playback starts.
  // A recording without a floor hands over none, which leaves the floor errors unset.
  RunTally tally(scene::kFrameWidth, scene::kFrameHeight, reader->floor());
  auto run = scoring::playRecording(expected.name, *directory, result.frames, result.frames,
                                    [&](const scoring::PlayedFrame& frame) -> scene::Failure {
                                      tally.addFrame(frame.index, frame.userLabels, frame.floor, frame.updateMs);
                                      return std::nullopt;
                                    });
  // Comes before the check on run so that both outcomes free the space; nothing below reads the
  // directory.
  area.discard(expected.name);
  if (!run) {
    result.runFailure = run.error();
    return result;
  }
  result.framesMissed = run->framesMissed;
  // A filled run marks a recording that could be judged, which main tests for the exit status. A
  // verdict fault leaves it filled.
  result.run = tally.summary();
  result.faults = verdictFaults(*result.run, expected, kSettleFrames);
  return result;
}

}  // namespace

// Folder, script, expectations and the match between them are checked before the unpack area is
// made, so bad input leaves no directory behind. Once area exists, each return destroys it, and
// the unpacked files with it.
int main(int argc, char** argv) {
  // Before anything opens a file or a socket, so that neither can become standard output or error.
  if (!corvane::console::openClosedStandardDescriptors()) return kBadRun;
  std::string workDirectory = CORVANE_UNPACK_DIR;
  const option options[] = {{"work", required_argument, nullptr, 'w'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  for (int c; (c = getopt_long(argc, argv, "w:h", options, nullptr)) != -1;) {
    switch (c) {
      case 'w': workDirectory = optarg; break;
      case 'h': printUsage(stdout); return kAllPass;
      default: printUsage(stderr); return kBadRun;
    }
  }
  // The first operand is the folder, and the increment leaves optind at the names: "real a b"
  // gives the folder real and asked {a, b}. Without operands, the default folder is used and asked
  // is empty.
  const fs::path folder = fs::absolute(optind < argc ? argv[optind++] : CORVANE_REAL_DEPTH_DIR).lexically_normal();
  std::vector<std::string> asked(argv + optind, argv + argc);

  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    std::printf("corvane-score-real: no real depth folder at %s, so there is nothing to score\n", folder.c_str());
    return kAllPass;
  }
  if (!fs::is_directory(folder, ec)) {
    std::fprintf(stderr, "corvane-score-real: %s is not a directory\n", folder.c_str());
    return kBadRun;
  }
  const fs::path unpackScript = folder / "unpack";
  // access with X_OK also succeeds on a directory that can be searched, hence the second test for
  // a regular file.
  if (access(unpackScript.c_str(), X_OK) != 0 || !fs::is_regular_file(unpackScript, ec)) {
    std::fprintf(stderr, "corvane-score-real: %s: no unpack script that can be run\n", unpackScript.c_str());
    return kBadRun;
  }
  auto expectations = readExpectations((folder / "expect.tsv").string());
  if (!expectations) {
    std::fprintf(stderr, "corvane-score-real: %s\n", corvane::console::oneLine(expectations.error()).c_str());
    return kBadRun;
  }
  const Plan plan = planRuns(folder, *expectations, asked);
  for (const std::string& fault : plan.faults) {
    std::fprintf(stderr, "corvane-score-real: %s\n", corvane::console::oneLine(fault).c_str());
  }
  if (!plan.faults.empty()) return kBadRun;

  auto area = UnpackArea::create(workDirectory);
  if (!area) {
    std::fprintf(stderr, "corvane-score-real: %s\n", corvane::console::oneLine(area.error()).c_str());
    return kBadRun;
  }
  scoring::useBuildRegistryUnlessSet();
  // Set up before the first playback. The loop asks for a stop after each recording and leaves by
  // a return, so area's destructor runs; a signal's default action would end the process with the
  // directory still there.
  scoring::stopOnInterruptOrTermination();
  std::vector<RecordingResult> results;
  for (const Expectation& expected : plan.toPlay) {
    results.push_back(playOne(*area, folder, expected));
    // The recording under way when the stop came may be incomplete, so it is left out of the
    // count: a stop noticed after the third of 5 prints 2 of 5. No table follows.
    if (scoring::stopRequested()) {
      std::fprintf(stderr, "corvane-score-real: interrupted; %zu of %zu recordings played\n", results.size() - 1,
                   plan.toPlay.size());
      return kInterrupted;
    }
  }
  std::printf("real depth: %s\n\n%s\n%s\n%s%s", folder.c_str(), formatTable(results).c_str(),
              legend(kSettleFrames).c_str(), faultLines(results).c_str(), totalLine(results).c_str());
  const bool anyRunFailed = std::any_of(results.begin(), results.end(), [](const RecordingResult& r) { return !r.run; });
  const bool allPass = std::all_of(results.begin(), results.end(), [](const RecordingResult& r) { return r.passed(); });
  // A run that failed outranks a failed verdict: one of each gives 2, not 1. With no results at
  // all, any_of is false and all_of is true, so the status is 0.
  if (anyRunFailed) return kBadRun;
  return allPass ? kAllPass : kVerdictFailed;
}
