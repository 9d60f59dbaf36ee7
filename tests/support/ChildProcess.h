#pragma once
// Runs a program as a child process for a test: extra environment, its standard output and error
// captured to strings (read by background threads so the child never blocks on a full pipe), a wait
// with a timeout, and a kill that is also done by the destructor.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // argv[0] is the executable's path. env entries are added to (or replace those of) the test's own
  // environment; an empty value removes the variable.
  void start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});

  // The exit status (0 to 255) once the child has ended normally, -signal when killed by a signal,
  // nothing when it is still running at the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);

  // SIGTERM, then SIGKILL if it does not end within a second; reaps it.
  void kill();

  bool running();
  pid_t pid() const { return pid_; }

  // What the child has written so far.
  std::string standardOutput();
  std::string standardError();

  // Waits until the child's standard output contains text; false at the timeout or if the child ended
  // without writing it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);

 private:
  void reap(int status);
  void joinReaders();

  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  std::mutex mutex_;
  std::string out_;
  std::string err_;
  std::thread outReader_;
  std::thread errReader_;
};

// Runs a program to its end (or kills it at the timeout) and gives its status and output.
struct RunResult {
  std::optional<int> status;
  std::string out;
  std::string err;
};
RunResult runToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   std::chrono::milliseconds timeout);

}  // namespace corvane::test
