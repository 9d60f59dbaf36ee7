/*
 * Checks which messages the log prints on standard error and in what form. The tests set a global
 * threshold, log through a helper that captures standard error, and compare the whole text, prefix
 * and newline included. The fixture restores the threshold after each test.
 */
#include "ofLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LogTest : public ::testing::Test {
 protected:
  // The threshold outlives a test, so without this reset the check of the default would depend on
  // the order of the tests.
  void TearDown() override { ofSetLogLevel(OF_LOG_WARNING); }

  // The message goes in as an argument to "%s", so percent signs in it are not read as formats.
  static std::string logged(ofLogLevel level, const char* message) {
    ::testing::internal::CaptureStderr();
    ofLog(level, "%s", message);
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(LogTest, ThresholdIsWarningUntilChanged) { EXPECT_EQ(ofGetLogLevel(), OF_LOG_WARNING); }

TEST_F(LogTest, PrintsLevelsFromTheThresholdUpOnStandardError) {
  struct Case {
    ofLogLevel threshold;
    ofLogLevel level;
    const char* expected;
  };
  // The last two rows treat silent as special: as a threshold it stops even fatal errors, and as a
  // message level it prints nothing.
  const Case cases[] = {
      {OF_LOG_WARNING, OF_LOG_VERBOSE, ""},
      {OF_LOG_WARNING, OF_LOG_NOTICE, ""},
      {OF_LOG_WARNING, OF_LOG_WARNING, "OF: OF_LOG_WARNING: m\n"},
      {OF_LOG_WARNING, OF_LOG_ERROR, "OF: OF_LOG_ERROR: m\n"},
      {OF_LOG_WARNING, OF_LOG_FATAL_ERROR, "OF: OF_LOG_FATAL_ERROR: m\n"},
      {OF_LOG_VERBOSE, OF_LOG_VERBOSE, "OF: OF_LOG_VERBOSE: m\n"},
      {OF_LOG_VERBOSE, OF_LOG_NOTICE, "OF: OF_LOG_NOTICE: m\n"},
      {OF_LOG_FATAL_ERROR, OF_LOG_ERROR, ""},
      {OF_LOG_SILENT, OF_LOG_FATAL_ERROR, ""},
      {OF_LOG_VERBOSE, OF_LOG_SILENT, ""},
  };
  for (const Case& c : cases) {
    ofSetLogLevel(c.threshold);
    EXPECT_EQ(logged(c.level, "m"), c.expected) << "threshold " << c.threshold << ", level " << c.level;
  }
}

TEST_F(LogTest, FormatsLikePrintf) {
  ::testing::internal::CaptureStderr();
  ofLog(OF_LOG_ERROR, "ofTrueTypeFont::loadFont - %s: %s: FT_Error = %d", "INVALID FILENAME", "a/b.ttf", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "OF: OF_LOG_ERROR: ofTrueTypeFont::loadFont - INVALID FILENAME: a/b.ttf: FT_Error = 1\n");
}

TEST_F(LogTest, KeepsLongMessagesWhole) {
  const std::string message(5000, 'x');
  EXPECT_EQ(logged(OF_LOG_ERROR, message.c_str()), "OF: OF_LOG_ERROR: " + message + "\n");
}

}  // namespace
