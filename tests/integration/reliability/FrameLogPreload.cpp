// Preloaded into the tracker (LD_PRELOAD), this library writes the file named by CORVANE_FRAME_LOG:
// one line for every sensor wait and one for every datagram sent, in the order they happen, so that a
// test knows which frame sent what and what became of each send, whether or not anyone received it.
//   F <depth frame id> <monotonic ns> <timestamp us>         a wait that gave a frame
//   W <status> <monotonic ns>                                a wait that failed
//   S <start ns> <end ns> <bytes sent or -errno> <hex bytes>  a send on a datagram socket
// Times are CLOCK_MONOTONIC, which the test reads too. Every line goes out in one write() on a file
// opened for appending, so a line is whole even when the tracker is killed, and the log can be read
// while the tracker runs. Calls are forwarded unchanged, errno included.
#include <XnOpenNI.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

long long nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int logFd() {
  static const int fd = [] {
    const char* path = std::getenv("CORVANE_FRAME_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

void writeLine(const std::string& line) {
  const int fd = logFd();
  if (fd >= 0) (void)!::write(fd, line.data(), line.size());
}

bool isDatagramSocket(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

void logSend(long long startNs, long long endNs, ssize_t result, int error, const void* data, size_t size) {
  char head[96];
  std::snprintf(head, sizeof head, "S %lld %lld %zd ", startNs, endNs, result >= 0 ? result : -error);
  std::string line = head;
  static const char kHex[] = "0123456789abcdef";
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    line += kHex[bytes[i] >> 4];
    line += kHex[bytes[i] & 15];
  }
  line += '\n';
  writeLine(line);
}

}  // namespace

extern "C" {

XnStatus xnWaitOneUpdateAll(XnContext* context, XnNodeHandle node) {
  static const auto real = next<XnStatus (*)(XnContext*, XnNodeHandle)>("xnWaitOneUpdateAll");
  const XnStatus status = real(context, node);
  char line[64];
  if (status == XN_STATUS_OK) {
    std::snprintf(line, sizeof line, "F %u %lld %llu\n", xnGetFrameID(node), nowNs(),
                  static_cast<unsigned long long>(xnGetTimestamp(node)));
  } else {
    std::snprintf(line, sizeof line, "W %u %lld\n", status, nowNs());
  }
  writeLine(line);
  return status;
}

ssize_t send(int fd, const void* data, size_t size, int flags) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, int)>("send");
  if (!isDatagramSocket(fd)) return real(fd, data, size, flags);
  const long long start = nowNs();
  const ssize_t result = real(fd, data, size, flags);
  const int error = errno;
  logSend(start, nowNs(), result, error, data, size);
  errno = error;
  return result;
}

ssize_t sendto(int fd, const void* data, size_t size, int flags, const sockaddr* to, socklen_t toLength) {
  static const auto real =
      next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  if (!isDatagramSocket(fd)) return real(fd, data, size, flags, to, toLength);
  const long long start = nowNs();
  const ssize_t result = real(fd, data, size, flags, to, toLength);
  const int error = errno;
  logSend(start, nowNs(), result, error, data, size);
  errno = error;
  return result;
}

}  // extern "C"
