// Sets up an OSC sender the way the tracker's start-up does: on failure it prints the error line to
// standard error unchanged and exits with status 1; on success it sends "/birth" 3 and exits with 0.
// Usage: osc_setup_probe HOST PORT [--no-free-descriptors | --connect-refused]
// --no-free-descriptors lowers the open-file limit to the lowest free descriptor during set-up, so
//   that every descriptor the process may have is taken and the socket cannot be created.
// --connect-refused first installs a seccomp filter that fails every connect() with EACCES, as the
//   kernel does for a target the socket may not address.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "ofxOsc.h"

namespace {

// Lowers the open-file limit to the lowest free descriptor while it lives, then puts it back.
class AllDescriptorsTaken {
 public:
  AllDescriptorsTaken() {
    const int lowestFree = ::open("/dev/null", O_RDONLY);
    ::close(lowestFree);
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
      std::perror("osc_setup_probe: setrlimit");
      std::exit(2);
    }
  }
  AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
  AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;
  ~AllDescriptorsTaken() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  rlimit saved_{};
};

// Matches the syscall number only: the probe runs as a native process, so the architecture is the
// build's own.
bool refuseConnect() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_connect, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: osc_setup_probe HOST PORT [--no-free-descriptors | --connect-refused]\n", stderr);
    return 2;
  }
  const std::string fault = argc > 3 ? argv[3] : "";
  if (fault == "--connect-refused" && !refuseConnect()) {
    std::perror("osc_setup_probe: seccomp");
    return 2;
  }
  ofxOscSender sender;
  try {
    // Gone before the handler runs, so printing the error has descriptors again (the sanitizers
    // need some).
    std::optional<AllDescriptorsTaken> noDescriptors;
    if (fault == "--no-free-descriptors") noDescriptors.emplace();
    sender.setup(argv[1], std::atoi(argv[2]));
  } catch (const std::exception& e) {
    std::fputs(e.what(), stderr);
    return 1;
  }
  ofxOscMessage birth;
  birth.setAddress("/birth");
  birth.addIntArg(3);
  sender.sendMessage(birth);
  return 0;
}
