#pragma once
// Toolkit messages on standard error, one line each: "OF: <level name>: <message>". Messages below the
// threshold (warning unless changed) are dropped.

enum ofLogLevel {
  OF_LOG_VERBOSE,
  OF_LOG_NOTICE,
  OF_LOG_WARNING,
  OF_LOG_ERROR,
  OF_LOG_FATAL_ERROR,
  OF_LOG_SILENT,  // as a threshold: nothing is printed
};

void ofSetLogLevel(ofLogLevel threshold);
ofLogLevel ofGetLogLevel();

void ofLog(ofLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
