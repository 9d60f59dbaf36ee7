// Measures how many frame steps per second the toolkit's loop runs at a requested frame rate, on the X
// server named by DISPLAY (Xvfb in our runs), and prints measured against requested. Each rate runs
// in a forked process of its own, since the loop never returns: it draws a 640 x 480 grayscale image
// every frame, as the tracker's preview does, skips a few frames for start-up, then times a fixed span.
//   toolkit_loop_rate [rate...]   (default: 15 30)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "corvane/toolkit/FramePacing.h"
#include "ofMain.h"

namespace {

using Clock = std::chrono::steady_clock;

// Start-up frames (window mapping, first texture upload) are not part of the steady rate.
constexpr int kWarmUpSteps = 5;
// About three seconds at 15 frames per second: long enough that one late frame moves the rate little.
constexpr double kMeasuredSeconds = 3.0;

class LoopRateApp : public ofBaseApp {
 public:
  LoopRateApp(int rate, int resultFd) : rate_(rate), resultFd_(resultFd), pixels_(640 * 480) {
    ofSetupOpenGL(&window_, 640, 480, OF_WINDOW);
    ofSetWindowTitle("toolkit loop rate");
    ofSetFrameRate(rate);
  }

  void setup() override {
    ofBackground(255, 255, 255);
    image_.allocate(640, 480, OF_IMAGE_GRAYSCALE);
  }

  void update() override {
    ++steps_;
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = static_cast<unsigned char>(i + steps_);
    image_.setFromPixels(pixels_.data(), 640, 480, OF_IMAGE_GRAYSCALE);
    if (steps_ == kWarmUpSteps) start_ = Clock::now();
    if (steps_ <= kWarmUpSteps) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const int measuredSteps = steps_ - kWarmUpSteps;
    if (seconds < kMeasuredSeconds) return;
    char line[256];
    const int period = corvane::toolkit::framePeriodMs(rate_);
    const double limit = period > 0 ? 1000.0 / period : 0.0;
    const double measured = measuredSteps / seconds;
    const int n = std::snprintf(line, sizeof line,
                                "requested %3d fps (period %d ms, at most %.2f steps/s): measured %.2f steps/s over %d "
                                "steps, measured / requested = %.3f\n",
                                rate_, period, limit, measured, measuredSteps, measured / rate_);
    if (::write(resultFd_, line, static_cast<std::size_t>(n)) != n) ::_exit(2);
    ::_exit(0);
  }

  void draw() override {
    ofSetColor(255, 255, 255);
    image_.draw(0, 0, ofGetWidth(), ofGetHeight());
  }

 private:
  ofAppGlutWindow window_;
  int rate_;
  int resultFd_;
  std::vector<unsigned char> pixels_;
  ofImage image_;
  int steps_ = 0;
  Clock::time_point start_;
};

// The measured line for one rate, or why there is none.
std::string measure(int rate) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed\n";
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ofRunApp(new LoopRateApp(rate, fds[1]));
  }
  ::close(fds[1]);
  std::string result;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (result.empty()) return "rate " + std::to_string(rate) + ": the loop ended without a result\n";
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    std::fprintf(stderr, "toolkit_loop_rate: needs an X server (Xvfb): DISPLAY is not set\n");
    return 1;
  }
  std::vector<int> rates;
  for (int i = 1; i < argc; ++i) {
    const int rate = std::atoi(argv[i]);
    if (rate <= 0) {
      std::fprintf(stderr, "toolkit_loop_rate: rate \"%s\" is not a positive number of frames per second\n", argv[i]);
      return 1;
    }
    rates.push_back(rate);
  }
  if (rates.empty()) rates = {15, 30};
  for (const int rate : rates) std::fputs(measure(rate).c_str(), stdout);
  return 0;
}
