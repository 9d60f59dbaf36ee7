/*
 * Owns a temporary directory from create to destruction and fills it by running an external script
 * as a child process. unpack waits for the child and turns a failed start, a signal, a bad exit
 * status or a missing depth directory into a message. discard frees one recording's space early;
 * the destructor takes whatever is left.
 */
#include "UnpackArea.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

extern char** environ;

namespace corvane::realdepth {

namespace fs = std::filesystem;

scene::Result<UnpackArea> UnpackArea::create(const std::string& workDirectory) {
  using R = scene::Result<UnpackArea>;
  std::error_code ec;
  fs::create_directories(workDirectory, ec);
  if (ec) return R::failure(workDirectory + ": cannot create the directory to unpack into: " + ec.message());
  std::string pattern = (fs::absolute(workDirectory) / "unpacked-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern then holds the real directory name.
  if (mkdtemp(pattern.data()) == nullptr) {
    return R::failure(pattern + ": cannot create a directory to unpack into: " + std::strerror(errno));
  }
  return R::success(UnpackArea(pattern));
}

UnpackArea::UnpackArea(UnpackArea&& other) noexcept : directory_(std::move(other.directory_)) {
  // A moved-from string may keep its text, and the source's destructor would then delete the
  // directory the new owner is using.
  other.directory_.clear();
}

UnpackArea::~UnpackArea() {
  if (directory_.empty()) return;
  std::error_code ec;
  fs::remove_all(directory_, ec);
}

scene::Result<std::string> UnpackArea::unpack(const std::string& folder, const std::string& name) const {
  using R = scene::Result<std::string>;
  const std::string script = (fs::path(folder) / "unpack").string();
  const std::string command = script + " " + directory_ + " " + name;
  std::vector<std::string> args = {script, directory_, name};
  std::vector<char*> argv;
  // These pointers lead into args, whose strings must stay untouched until the spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t pid = -1;
  // posix_spawn returns its error number, so the message is built from spawned and not from errno.
  const int spawned = posix_spawn(&pid, script.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return R::failure("cannot run " + script + ": " + std::strerror(spawned));

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return R::failure("waiting for " + command + ": " + std::strerror(errno));
  }
  // The exit status means something only for a child that exited by itself, so death by signal is
  // ruled out first.
  if (WIFSIGNALED(status)) {
    return R::failure(command + " was killed by signal " + std::to_string(WTERMSIG(status)));
  }
  if (WEXITSTATUS(status) != 0) {
    return R::failure(command + " ended with exit status " + std::to_string(WEXITSTATUS(status)) +
                      " (its reason is on standard error above)");
  }
  const fs::path unpacked = fs::path(directory_) / name;
  std::error_code ec;
  if (!fs::is_directory(unpacked / "depth", ec)) {
    return R::failure(command + " succeeded but wrote no " + (unpacked / "depth").string() + " directory");
  }
  return R::success(unpacked.string());
}

void UnpackArea::discard(const std::string& name) const {
  std::error_code ec;
  fs::remove_all(fs::path(directory_) / name, ec);
}

}  // namespace corvane::realdepth
