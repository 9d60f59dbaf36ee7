/*
 * Forks the test process and splits the work in two. The child draws the scene until an after-draw
 * hook writes the frame's width and height, then its pixels, to the first of three pipes and ends
 * the process; the other two pipes replace its standard output and error. The parent drains all
 * three until they end or the deadline passes, reaps the child, and only then checks the exit
 * status and the byte count. A mismatch is returned as text in the result's failure field.
 */
#include "FrameCapture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "corvane/toolkit/TestHooks.h"
#include "ofMain.h"

namespace corvane::toolkit::test {
namespace {

// Starting a window and drawing a few frames takes well under a second; this only stops a hung child.
constexpr std::chrono::seconds kChildTimeout{20};

class SceneApp : public ofBaseApp {
 public:
  explicit SceneApp(const Scene& scene) : scene_(scene) {
    ofSetupOpenGL(&window_, scene.width, scene.height, OF_WINDOW);
  }
  void setup() override {
    if (scene_.setup) scene_.setup();
  }
  void draw() override {
    if (scene_.draw) scene_.draw();
  }

 private:
  ofAppGlutWindow window_;
  Scene scene_;
};

void writeAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    // Sets a failed write apart from a normal end. captureFrame reports the raw wait status, so on
    // Linux this exit shows as 101 * 256 = 25856.
    if (n <= 0) ::_exit(101);
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void runScene(const Scene& scene, int frameFd) {
  int framesSeen = 0;
  // framesSeen is captured by reference, which holds because this function never returns. With
  // capturedFrame 3 the hook returns on counts 1 and 2 and sends the frame on 3.
  setAfterDrawHook([&scene, &framesSeen, frameFd] {
    if (++framesSeen < scene.capturedFrame) return;
    const std::vector<uint8_t> pixels = readBackBufferRGBA();
    const int32_t size[2] = {ofGetWidth(), ofGetHeight()};
    writeAll(frameFd, size, sizeof size);
    writeAll(frameFd, pixels.data(), pixels.size());
    std::fflush(stdout);
    // Straight out: the exit sequence is not under test here, and the copied test process must not
    // run gtest's or anyone's exit handlers a second time.
    ::_exit(0);
  });
  ofRunApp(new SceneApp(scene));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba CapturedFrame::at(int x, int y) const {
  // For width 640, pixel (2, 1) starts at (640 + 2) * 4 = 2568. The index is not checked, so x and
  // y must lie inside a frame that came back.
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

CapturedFrame captureFrame(const Scene& scene) {
  CapturedFrame result;
  int pipes[3][2];  // frame, standard output, standard error
  for (auto& p : pipes) {
    if (::pipe2(p, O_CLOEXEC) != 0) {
      result.failure = std::string("pipe: ") + std::strerror(errno);
      return result;
    }
  }
  // Text still buffered here would be copied by the fork and written a second time by the child's
  // own flush.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.failure = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    ::dup2(pipes[1][1], STDOUT_FILENO);
    ::dup2(pipes[2][1], STDERR_FILENO);
    runScene(scene, pipes[0][1]);
  }
  // If the parent kept a write end, read would never return 0 and the loop would run to the
  // deadline.
  for (auto& p : pipes) ::close(p[1]);

  std::string received[3];
  pollfd fds[3];
  for (int i = 0; i < 3; ++i) fds[i] = {pipes[i][0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
  int open = 3;
  // All three pipes are drained together, because a child blocked on one full pipe could not
  // finish its frame.
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        received[i].append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  // A child that is still running must be killed first, or waitpid could block for good.
  if (open > 0) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);

  result.standardOutput = received[1];
  result.standardError = received[2];
  const std::string& frame = received[0];
  // The timeout is tested first, since the SIGKILL would otherwise be reported as the scene's own
  // end.
  if (open > 0) {
    result.failure = "the scene did not finish within the timeout";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.failure = "the scene ended with status " + std::to_string(status) + "; its errors: " + result.standardError;
  } else if (frame.size() < 8) {
    result.failure = "no frame came back";
  } else {
    int32_t size[2];
    std::memcpy(size, frame.data(), sizeof size);
    result.width = size[0];
    result.height = size[1];
    const std::size_t expected = static_cast<std::size_t>(result.width) * result.height * 4;
    // 640 x 480 needs 1228800 bytes after the 8 that hold the two int32 sizes.
    if (frame.size() - 8 != expected) {
      result.failure = "frame of " + std::to_string(frame.size() - 8) + " bytes for " + std::to_string(result.width) +
                       " x " + std::to_string(result.height);
    } else {
      result.rgba.assign(frame.begin() + 8, frame.end());
    }
  }
  return result;
}

}  // namespace corvane::toolkit::test
