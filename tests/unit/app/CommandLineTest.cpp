/*
 * Pins down how parseCommandLine treats its arguments: which are accepted and with what values,
 * which ports are refused and with what message, and which words ask for the usage or version text
 * instead of a run. Three tables feed parameterized tests through the parse helper, which supplies
 * the program name. The remaining tests look at near-miss option words, the two texts themselves
 * and an absent argument vector.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace corvane {
namespace {

// The program name fills argv[0], so args[0] is the host, args[1] the port and args[2] the rate.
// The pointers borrow from args, which is held by value and outlives the call. No null pointer
// ends the vector, so the parser has to go by the count.
CommandLineResult parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"corvane-tracker"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

struct AcceptedCase {
  const char* name;
  std::vector<std::string> args;
  std::string host;
  int port;
  int fps;
};

class AcceptedCommandLine : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedCommandLine, GivesHostPortAndRate) {
  const AcceptedCase& c = GetParam();
  const CommandLineResult result = parse(c.args);
  // Stops here on a refusal and prints its message, since the options mean nothing then.
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.options.host, c.host);
  EXPECT_EQ(result.options.port, c.port);
  EXPECT_EQ(result.options.fps, c.fps);
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, "") << "a run, not a request for the usage or version";
}

// A rate is not refused for being odd: letters give 0, and negative values pass through.
// 4294967311 is 2^32 + 15, so a conversion that wrapped would give 15, the same as the default;
// INT_MAX shows that the value was clamped. Omitted arguments take localhost, 7770 and 15.
INSTANTIATE_TEST_SUITE_P(
    Table, AcceptedCommandLine,
    ::testing::Values(
        AcceptedCase{"NoArguments", {}, "localhost", 7770, 15},
        AcceptedCase{"HostOnly", {"studio.local"}, "studio.local", 7770, 15},
        AcceptedCase{"EmptyHostPassedOnUnchanged", {""}, "", 7770, 15},
        AcceptedCase{"HostAndPort", {"10.0.0.2", "9000"}, "10.0.0.2", 9000, 15},
        AcceptedCase{"HostPortAndRate", {"10.0.0.2", "9000", "30"}, "10.0.0.2", 9000, 30},
        AcceptedCase{"ArgumentsAfterTheThirdIgnored", {"h", "9000", "30", "99", "abc"}, "h", 9000, 30},
        AcceptedCase{"RateDigitsThenLetters", {"h", "9000", "15abc"}, "h", 9000, 15},
        AcceptedCase{"RateOfLettersIsZero", {"h", "9000", "fast"}, "h", 9000, 0},
        AcceptedCase{"RateZero", {"h", "9000", "0"}, "h", 9000, 0},
        AcceptedCase{"NegativeRate", {"h", "9000", "-5"}, "h", 9000, -5},
        AcceptedCase{"RateAboveOneThousand", {"h", "9000", "2000"}, "h", 9000, 2000},
        AcceptedCase{"RateBeyondIntIsHeldAtTheLargest", {"h", "9000", "4294967311"}, "h", 9000, INT_MAX},
        AcceptedCase{"RateFarBelowIntIsHeldAtTheSmallest", {"h", "9000", "-99999999999"}, "h", 9000, INT_MIN},
        AcceptedCase{"PortDigitsThenLetters", {"h", "7000x"}, "h", 7000, 15},
        AcceptedCase{"PortWithLeadingSpaceAndSign", {"h", "  +42"}, "h", 42, 15},
        AcceptedCase{"LowestPort", {"h", "1"}, "h", 1, 15},
        AcceptedCase{"HighestPort", {"h", "65535"}, "h", 65535, 15}),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

// Every row needs at least two arguments, because the test reads the port text with at(1) to build
// the expected message.
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
};

class RefusedPort : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPort, NamesTheValueGiven) {
  const RefusedCase& c = GetParam();
  const CommandLineResult result = parse(c.args);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error,
            "corvane-tracker: invalid port \"" + c.args.at(1) + "\": must be a number from 1 to 65535");
}

// 65536 is the first value past the range. 4294967297 is 2^32 + 1 and would pass as port 1 if it
// were cut to 32 bits, so the range check has to see the unwrapped number.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPort,
    ::testing::Values(RefusedCase{"Letters", {"h", "abc"}},
                      RefusedCase{"Empty", {"h", ""}},
                      RefusedCase{"Zero", {"h", "0"}},
                      RefusedCase{"Negative", {"h", "-1"}},
                      RefusedCase{"AboveSixteenBits", {"h", "65536"}},
                      RefusedCase{"BeyondIntNotWrappedToPortOne", {"h", "4294967297"}},
                      RefusedCase{"FarBeyondInt", {"h", "99999999999999999999"}},
                      RefusedCase{"LettersWithRateAndMore", {"h", "port", "30", "extra"}}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

struct RequestCase {
  const char* name;
  std::vector<std::string> args;
  bool usage;  // the usage text; otherwise the version line
};

class TextRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(TextRequest, AsksForTheTextAndNothingElse) {
  const RequestCase& c = GetParam();
  const CommandLineResult result = parse(c.args);
  EXPECT_TRUE(result.ok) << "a request for help is not a refusal, even beside a bad port";
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.output, c.usage ? trackerUsage() : trackerVersion());
}

// A request wins wherever it stands, so it must be found before the port is judged: in
// HelpBesideABadPort the port "abc" alone would be refused. With two requests, the earlier one
// decides the text.
INSTANTIATE_TEST_SUITE_P(
    Table, TextRequest,
    ::testing::Values(RequestCase{"LongHelp", {"--help"}, true},
                      RequestCase{"ShortHelp", {"-h"}, true},
                      RequestCase{"Version", {"--version"}, false},
                      RequestCase{"HelpAfterHostAndPort", {"studio", "9000", "--help"}, true},
                      RequestCase{"HelpInPlaceOfAPort", {"studio", "--help"}, true},
                      RequestCase{"HelpBesideABadPort", {"studio", "abc", "30", "-h"}, true},
                      RequestCase{"TheFirstRequestWins", {"--version", "--help"}, false}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// Only the exact words ask for text: anything else keeps its old meaning as a host or a number.
TEST(CommandLine, WordsNearTheOptionsAreStillHostNames) {
  for (const char* host : {"-help", "--helpme", "-H", "--Version", "-v", "help"}) {
    const CommandLineResult result = parse({host});
    EXPECT_TRUE(result.ok) << host;
    EXPECT_EQ(result.output, "") << host;
    EXPECT_EQ(result.options.host, host);
  }
}

// Looks for key phrases only, so the wording around them can change freely, but a changed default
// or variable name must be carried into the usage text.
TEST(CommandLine, UsageNamesTheArgumentsDefaultsEnvironmentAndKeys) {
  const std::string usage = trackerUsage();
  for (const char* part : {"[host [port [fps]]]", "localhost", "7770", "15", "OPEN_NI_INSTALL_PATH",
                           "CORVANE_SENSOR_SOURCE", "CORVANE_SENSOR_FAULT", "ESC", "full screen"}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(usage.back(), '\n');
}

TEST(CommandLine, VersionIsOneLineWithTheProgramsName) {
  const std::string version = trackerVersion();
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(version.rfind("corvane-tracker ", 0), 0u) << version;
  // The first newline is also the last character, so there is exactly one line and it is
  // terminated.
  EXPECT_EQ(version.find('\n'), version.size() - 1) << version;
  // Longer than the name, space and newline alone, so some version text stands between them.
  EXPECT_GT(version.size(), std::string("corvane-tracker \n").size()) << version;
}

// With a count of 0 there is not even a program name, and the parser must not read through the
// null pointer.
TEST(CommandLine, NoArgumentVectorAtAllGivesTheDefaults) {
  const CommandLineResult result = parseCommandLine(0, nullptr);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.options.host, "localhost");
  EXPECT_EQ(result.options.port, 7770);
  EXPECT_EQ(result.options.fps, 15);
}

}  // namespace
}  // namespace corvane
