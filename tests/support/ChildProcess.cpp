/*
 * Starts a program with fork and execve and collects its standard output and error through two
 * pipes, each emptied by a thread into a string under one shared mutex. wait() is where the child
 * is reaped: it stores the exit status, and kill() and running() go by that stored value, so a
 * reaped pid is not signalled again. It also joins the readers, so the output is complete once
 * wait() has returned a status. runToEnd() chains these steps for callers that don't need to
 * interact with the child.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace corvane::test {
namespace {

// Owns fd and closes it at the end. A read of 0 means that no write end of the pipe is open any
// more. The lock is held only while appending, never during the blocking read, so the output can
// be looked at while the child runs.
void readAll(int fd, std::mutex& mutex, std::string& into) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      std::lock_guard<std::mutex> lock(mutex);
      into.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(fd);
}

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    // Splits at the first equals sign, since a value may contain more: "A=b=c" gives the name A
    // and the value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [key, value] : extra) {
    if (value.empty()) {
      merged.erase(key);
    } else {
      merged[key] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [key, value] : merged) out.push_back(key + "=" + value);
  return out;
}

}  // namespace

ChildProcess::~ChildProcess() {
  kill();
  joinReaders();
}

void ChildProcess::start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
  // pid_ keeps its value after the child has ended, so an object runs one child in its life.
  if (pid_ > 0) throw std::logic_error("ChildProcess already started");
  if (argv.empty()) throw std::invalid_argument("ChildProcess needs a program");
  int outPipe[2];
  int errPipe[2];
  // O_CLOEXEC closes the original descriptors when a program is executed. The copies made by dup2
  // don't carry the flag and stay open as the child's output.
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  // Everything execve needs is built before the fork, and args and envp point into these strings,
  // which must therefore outlive it.
  std::vector<std::string> envStrings = mergedEnvironment(env);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::execve(args[0], args.data(), envp.data());
    // Reached only when execve fails. The caller then sees status 127 and this text on standard
    // error.
    const char* msg = "ChildProcess: exec failed\n";
    (void)!::write(STDERR_FILENO, msg, std::strlen(msg));
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  // The parent's write ends are closed by now. If they stayed open, the readers would never see
  // the end of the output.
  outReader_ = std::thread(readAll, outPipe[0], std::ref(mutex_), std::ref(out_));
  errReader_ = std::thread(readAll, errPipe[0], std::ref(mutex_), std::ref(err_));
}

void ChildProcess::reap(int status) {
  if (WIFEXITED(status)) {
    exitStatus_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exitStatus_ = -WTERMSIG(status);
  }
}

void ChildProcess::joinReaders() {
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls answer from the stored status.
  if (exitStatus_) return exitStatus_;
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reap(status);
      joinReaders();
      return exitStatus_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ChildProcess::kill() {
  if (pid_ <= 0 || exitStatus_) return;
  ::kill(pid_, SIGTERM);
  if (!wait(std::chrono::seconds(1))) {
    ::kill(pid_, SIGKILL);
    wait(std::chrono::seconds(5));
  }
}

// Has a side effect: if the child has ended, this reaps it. The test is for a missing status, so
// an exit status of 0 counts as ended.
bool ChildProcess::running() { return pid_ > 0 && !wait(std::chrono::milliseconds(0)); }

std::string ChildProcess::standardOutput() {
  std::lock_guard<std::mutex> lock(mutex_);
  return out_;
}

std::string ChildProcess::standardError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (standardOutput().find(text) != std::string::npos) return true;
    // Looks once more, because text may have arrived between the first look and the child's end,
    // and the readers have been joined by now.
    if (!running()) return standardOutput().find(text) != std::string::npos;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

RunResult runToEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   std::chrono::milliseconds timeout) {
  ChildProcess child;
  child.start(argv, env);
  RunResult result;
  result.status = child.wait(timeout);
  // The status stays empty in the result even though kill() reaps the child, so callers can tell a
  // timeout from a program's own end.
  if (!result.status) child.kill();
  result.out = child.standardOutput();
  result.err = child.standardError();
  return result;
}

}  // namespace corvane::test
