// corvane-score-people: scores the people module against ground truth, one table row per scene.
#include <getopt.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConsoleText.h"
#include "ScenePlayback.h"
#include "ScoreTable.h"
#include "StandardDescriptors.h"
#include "StopRequest.h"

namespace {

using namespace corvane::scoring;

constexpr int kAllMet = 0;
constexpr int kTargetMissed = 1;
constexpr int kBadRun = 2;
// 128 plus 2, the number of SIGINT, as shells report it; a stop by SIGTERM ends with the same
// status.
constexpr int kInterrupted = 130;

void printUsage(std::FILE* out) {
  std::fprintf(out,
               "Usage: corvane-score-people [options] SCENE_OR_RECORDING...\n"
               "Plays each built-in scene (rendered to a temporary recording first) or recording directory (with\n"
               "labels/ and floor.txt) once through OpenNI with the virtual sensor and the people module, and\n"
               "compares the user label maps and the floor with the truth, frame by frame.\n"
               "  -s, --suite         score every built-in scoring scene (all built-in scenes but the demo)\n"
               "  -n, --frames N      score only the first N frames of each scene or recording\n"
               "  -v, --events        after the table, list each scene's faults and entries by frame\n"
               "  -r, --report-only   exit with status 0 whatever the verdict\n"
               "  -q, --quality-only  leave the module's per-frame cost out of the verdict\n"
               "  -S, --set NAME=VALUE  try a tuning value of the people module (e.g. tracker.keepHiddenS=1.5)\n"
               "  -h, --help          this text\n"
               "OPEN_NI_INSTALL_PATH, when set, chooses the OpenNI registry; else the build's own is used.\n"
               "Exit status: 0 every target met, 1 a target missed, 2 bad input or a run that failed,\n"
               "130 interrupted (the temporary recording is removed first).\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is printed or opened. A failure ends the program with status 2 and no
  // message.
  if (!corvane::console::openClosedStandardDescriptors()) return kBadRun;
  bool suite = false;
  bool reportOnly = false;
  bool checkCost = true;
  bool listEvents = false;
  PlaybackOptions playback;
  const option options[] = {{"suite", no_argument, nullptr, 's'},
                            {"report-only", no_argument, nullptr, 'r'},
                            {"quality-only", no_argument, nullptr, 'q'},
                            {"frames", required_argument, nullptr, 'n'},
                            {"events", no_argument, nullptr, 'v'},
                            {"set", required_argument, nullptr, 'S'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  // getopt_long returns -1 once the options are used up and leaves optind at the first input name,
  // which the loop over argv below relies on.
  for (int c; (c = getopt_long(argc, argv, "srqn:vS:h", options, nullptr)) != -1;) {
    switch (c) {
      case 's': suite = true; break;
      case 'r': reportOnly = true; break;
      case 'q': checkCost = false; break;
      case 'v': listEvents = true; break;
      case 'n': {
        char* end = nullptr;
        const unsigned long n = std::strtoul(optarg, &end, 10);
        // strtoul by itself accepts leading blanks and a sign and would turn "-1" into a huge
        // number, so the first character must be a digit. That also refuses an empty argument.
        // "12x" fails because parsing stops at the x, and the upper bound keeps the cast to 32
        // bits from cutting the value.
        if (*optarg < '0' || *optarg > '9' || *end != '\0' || n == 0 || n > UINT32_MAX) {
          std::fprintf(stderr, "corvane-score-people: --frames \"%s\": expected a whole number of frames from 1\n", optarg);
          return kBadRun;
        }
        playback.maxFrames = static_cast<uint32_t>(n);
        break;
      }
      case 'S': {
        const std::string setting = optarg;
        const size_t equals = setting.find('=');
        char* end = nullptr;
        // The first '=' splits the setting: in "tracker.keepHiddenS=1.5" it sits at index 19, so
        // the name is the 19 characters before it and the number is read from index 20.
        const double value = equals == std::string::npos ? 0.0 : std::strtod(setting.c_str() + equals + 1, &end);
        // The test for a missing '=' must stay first, since the later ones compute a position from
        // it. They refuse an empty name, a value with no number in it ("a=") and text after the
        // number ("a=1=2").
        if (equals == std::string::npos || equals == 0 || end == setting.c_str() + equals + 1 || *end != '\0') {
          std::fprintf(stderr, "corvane-score-people: --set \"%s\": expected NAME=VALUE, VALUE a number\n", optarg);
          return kBadRun;
        }
        // Settings are appended in command-line order, and a name given twice is kept twice.
        playback.tuning.emplace_back(setting.substr(0, equals), value);
        break;
      }
      // Help ends the program as soon as it is met, so options after it are not looked at.
      case 'h': printUsage(stdout); return kAllMet;
      default: printUsage(stderr); return kBadRun;
    }
  }
  std::vector<std::string> inputs;
  // Suite scenes come first and named inputs follow. Duplicates are kept, so a suite scene that is
  // also named is scored twice.
  if (suite) inputs = suiteSceneNames();
  for (int i = optind; i < argc; ++i) inputs.emplace_back(argv[i]);
  if (inputs.empty()) {
    std::fprintf(stderr, "corvane-score-people: no scene or recording to score\n");
    printUsage(stderr);
    return kBadRun;
  }

  // Every input is checked before the first one runs, so a typo does not cost a long run.
  bool inputsOk = true;
  size_t nameWidth = 0;
  for (const std::string& input : inputs) {
    // The loop goes on after a fault, so one attempt reports the faults of all inputs.
    if (auto fault = checkScoringInput(input)) {
      std::fprintf(stderr, "corvane-score-people: %s\n", corvane::console::oneLine(*fault).c_str());
      inputsOk = false;
    }
    nameWidth = std::max(nameWidth, input.size());
  }
  if (!inputsOk) return kBadRun;

  useBuildRegistryUnlessSet();
  // Installed once the inputs have been checked; before that, an interrupt ends the program in the
  // default way, with no temporary recording yet to remove.
  stopOnInterruptOrTermination();
  const ScoreTable table(nameWidth);
  std::fputs(table.header().c_str(), stdout);
  // Output to a pipe or file is buffered in blocks, so the header and each row are flushed to
  // appear while the next scene is still running.
  std::fflush(stdout);
  std::vector<SceneResult> results;
  size_t failedRuns = 0;
  for (const std::string& input : inputs) {
    auto result = scoreInput(input, playback);
    // Looked at before the result, because an interrupted run comes back as a failure and would
    // otherwise be counted as a failed input. A run that finished just as the request came is
    // dropped too, and the legend and verdict are not printed.
    if (stopRequested()) {
      std::fprintf(stderr, "corvane-score-people: interrupted; %zu of %zu inputs scored\n", results.size(), inputs.size());
      return kInterrupted;
    }
    if (!result) {
      std::fprintf(stderr, "corvane-score-people: %s\n", corvane::console::oneLine(result.error()).c_str());
      // A failed run adds no entry to the results, so the verdict below speaks only of the scored
      // inputs: with 5 inputs and 1 failure it covers 4.
      ++failedRuns;
      continue;
    }
    std::fputs(table.row(*result).c_str(), stdout);
    std::fflush(stdout);
    results.push_back(std::move(*result));
  }
  std::fputs(("\n" + ScoreTable::legend() + "\n").c_str(), stdout);
  if (listEvents) {
    for (const SceneResult& r : results) {
      std::printf("%s:\n", r.name.c_str());
      for (const ScoreEvent& e : r.score.events) std::printf("  %s\n", describe(e).c_str());
    }
    std::printf("\n");
  }
  // Uses the same default targets and cost switch as the exit status below, so that the printed
  // verdict and the status agree.
  std::fputs(verdict(results, Targets{}, checkCost).c_str(), stdout);
  // A failed run outranks both the verdict and --report-only: the status is 2 even if every scored
  // scene met its targets.
  if (failedRuns > 0) {
    std::fprintf(stderr, "corvane-score-people: %zu of %zu inputs could not be scored\n", failedRuns, inputs.size());
    return kBadRun;
  }
  if (reportOnly) return kAllMet;
  return allTargetsMet(results, Targets{}, checkCost) ? kAllMet : kTargetMissed;
}
