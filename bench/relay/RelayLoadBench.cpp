// The relay under a full room: 6 synthetic trackers, 16 people each, 30 frames per second, into the
// real corvane-relay (room mode, grace and silence times on) and out to a receiver of this program.
// Each /track carries a sequence number as its size, which the room passes on from the sensor that
// sees the person best, so every message out is matched to the moment it was sent. Prints the latency
// from send to receipt through the relay and, as the floor under it, straight from sender to receiver
// on the same machine; the difference is what the relay adds. Also the relay process's CPU time over
// the run, the relay's own figures of the time a datagram spends inside it (from the kernel taking it
// in to the last send of what it gave, --stats-s 5), and the pure core's cost per message without
// sockets.
//
// Usage: corvane_relay_bench [seconds per run, default 16]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OscWire.h"
#include "RelayCore.h"

namespace {

using Clock = std::chrono::steady_clock;
using corvane::relay::MessageKind;

constexpr int kTrackers = 6;
constexpr int kPeoplePerTracker = 16;
constexpr int kFramesPerSecond = 30;
// Sensors 4 m apart along one wall; each tracker's people stand on a 4 x 4 grid 800 mm apart in front of
// it, swaying 100 mm, so all 96 are distinct people in the room.
constexpr double kSensorSpacingMm = 4000;
constexpr double kGridStepMm = 800;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

int udpSocket(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  int bytes = 8 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("bind");
    std::exit(1);
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

int freePort() {
  const int fd = udpSocket(0);
  const int port = portOf(fd);
  ::close(fd);
  return port;
}

struct Figures {
  double medianUs = 0, p99Us = 0, maxUs = 0;
  std::size_t sent = 0, received = 0;
};

// One run: the senders send to targetPorts[k] for `seconds`; the receiver on receiverFd reads.
Figures run(const std::vector<int>& targetPorts, int receiverFd, double seconds) {
  const std::size_t frames = static_cast<std::size_t>(seconds * kFramesPerSecond);
  const std::size_t capacity = frames * kTrackers * kPeoplePerTracker + 1;
  std::vector<std::atomic<int64_t>> sentAt(capacity);
  std::vector<int64_t> receivedAt(capacity, 0);
  std::atomic<int32_t> nextSequence{1};
  std::atomic<bool> sendersDone{false};

  std::thread receiver([&] {
    char buffer[2048];
    int quietPolls = 0;
    while (quietPolls < 10) {
      pollfd p{receiverFd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) {
        if (sendersDone) ++quietPolls;
        continue;
      }
      quietPolls = 0;
      const ssize_t n = ::recv(receiverFd, buffer, sizeof buffer, 0);
      const int64_t t = nowNs();
      // Read by hand: the room's slots go past the 16 of one tracker, which the decoder refuses.
      if (n != 72 || std::memcmp(buffer + 20, "/track", 6) != 0) continue;
      uint32_t be = 0;
      std::memcpy(&be, buffer + 68, 4);
      const auto seq = static_cast<std::size_t>(ntohl(be));
      if (seq > 0 && seq < capacity && receivedAt[seq] == 0) receivedAt[seq] = t;
    }
  });

  std::vector<std::thread> senders;
  const int64_t startNs = nowNs() + 50'000'000;
  for (int k = 0; k < kTrackers; ++k) {
    senders.emplace_back([&, k] {
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      to.sin_port = htons(static_cast<uint16_t>(targetPorts[static_cast<std::size_t>(k)]));
      auto send = [&](const corvane::relay::TrackerMessage& m) {
        const std::string d = corvane::relay::bundledForm(m);
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      };
      // Trackers do not start in step: spread their frames over one frame time.
      const int64_t offsetNs = k * 1'000'000'000LL / kFramesPerSecond / kTrackers;
      for (std::size_t f = 0; f < frames; ++f) {
        const int64_t due = startNs + offsetNs + static_cast<int64_t>(f) * 1'000'000'000LL / kFramesPerSecond;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, due - nowNs())));
        for (int32_t slot = 1; slot <= kPeoplePerTracker; ++slot) {
          if (f == 0) {
            for (MessageKind b : {MessageKind::Birth, MessageKind::Randinit, MessageKind::Start}) send(corvane::relay::makeSlotMessage(b, slot));
          }
          corvane::relay::TrackFigures t;
          const double sway = 100 * std::sin(0.05 * static_cast<double>(f) + slot);
          t.floorXMm = static_cast<float>(((slot - 1) % 4 - 1.5) * kGridStepMm + sway);
          t.floorZMm = static_cast<float>((3000 + ((slot - 1) / 4) * kGridStepMm) * std::cos(25 * 3.14159265358979 / 180));
          t.spans = {30000, 30000, 60000, 90000};
          const int32_t seq = nextSequence++;
          t.size = seq;
          sentAt[static_cast<std::size_t>(seq)] = nowNs();
          send(corvane::relay::makeTrackMessage(slot, t));
        }
      }
      ::close(fd);
    });
  }
  for (auto& s : senders) s.join();
  sendersDone = true;
  receiver.join();

  Figures fig;
  std::vector<double> latencyUs;
  fig.sent = static_cast<std::size_t>(nextSequence.load() - 1);
  for (std::size_t s = 1; s <= fig.sent; ++s) {
    if (receivedAt[s] != 0) latencyUs.push_back(static_cast<double>(receivedAt[s] - sentAt[s].load()) / 1000.0);
  }
  fig.received = latencyUs.size();
  if (latencyUs.empty()) return fig;
  std::sort(latencyUs.begin(), latencyUs.end());
  fig.medianUs = latencyUs[latencyUs.size() / 2];
  fig.p99Us = latencyUs[latencyUs.size() * 99 / 100];
  fig.maxUs = latencyUs.back();
  return fig;
}

double cpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    fields >> f;
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The pure core alone: the same room's messages fed straight in, no sockets.
double coreNsPerMessage() {
  corvane::relay::CoreSettings settings;
  settings.inputs = kTrackers;
  settings.times = {500, 2000};
  std::vector<corvane::relay::SensorPlacement> sensors;
  for (int k = 0; k < kTrackers; ++k) sensors.push_back({k * kSensorSpacingMm, 0, 0, 25});
  settings.room = sensors;
  corvane::relay::RelayCore core(settings);
  std::vector<std::string> datagrams;
  for (int32_t slot = 1; slot <= kPeoplePerTracker; ++slot) {
    corvane::relay::TrackFigures t;
    t.floorXMm = static_cast<float>(((slot - 1) % 4 - 1.5) * kGridStepMm);
    t.floorZMm = static_cast<float>(3000 + ((slot - 1) / 4) * kGridStepMm);
    t.size = 1000;
    datagrams.push_back(corvane::relay::bundledForm(corvane::relay::makeTrackMessage(slot, t)));
  }
  std::vector<corvane::relay::Outgoing> out;
  constexpr int kFrames = 3000;
  const int64_t start = nowNs();
  for (int f = 0; f < kFrames; ++f) {
    for (int k = 0; k < kTrackers; ++k) {
      for (const auto& d : datagrams) core.onDatagram(static_cast<std::size_t>(k), d.data(), d.size(), f * 33, out);
    }
    core.onTime(f * 33, out);
    out.clear();
  }
  return static_cast<double>(nowNs() - start) / (kFrames * kTrackers * kPeoplePerTracker);
}

void print(const char* what, const Figures& f) {
  std::printf("%-28s median %7.1f us   p99 %7.1f us   max %8.1f us   received %zu of %zu\n", what, f.medianUs, f.p99Us,
              f.maxUs, f.received, f.sent);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 16.0;
  std::printf("%d trackers x %d people at %d fps (%d tracks/s), %.0f s per run\n", kTrackers, kPeoplePerTracker,
              kFramesPerSecond, kTrackers * kPeoplePerTracker * kFramesPerSecond, seconds);

  // Straight from the senders to the receiver: the machine's own loopback and scheduling.
  const int directFd = udpSocket(0);
  const Figures direct = run(std::vector<int>(kTrackers, portOf(directFd)), directFd, seconds);
  ::close(directFd);

  const int receiverFd = udpSocket(0);
  std::vector<int> ports;
  std::string sensors;
  for (int k = 0; k < kTrackers; ++k) {
    ports.push_back(freePort());
    sensors += std::string(k ? ", " : "") + "{\"port\": " + std::to_string(ports.back()) + ", \"xMm\": " +
               std::to_string(k * kSensorSpacingMm) + ", \"zMm\": 0, \"headingDeg\": 0, \"tiltDownDeg\": 25}";
  }
  const std::string settingsPath = "/tmp/corvane-relay-bench-" + std::to_string(::getpid()) + ".json";
  std::ofstream(settingsPath) << "{\"listenAddress\": \"127.0.0.1\", \"sensors\": [" << sensors << "]}\n";
  const std::string destination = "127.0.0.1:" + std::to_string(portOf(receiverFd));
  const std::string outputPath = "/tmp/corvane-relay-bench-" + std::to_string(::getpid()) + ".out";
  std::fflush(stdout);
  const pid_t relay = ::fork();
  if (relay == 0) {
    std::freopen(outputPath.c_str(), "w", stdout);
    ::execl(CORVANE_RELAY_EXE, CORVANE_RELAY_EXE, "--room", settingsPath.c_str(), "--grace-ms", "500", "--silence-ms", "2000",
            "--stats-s", "5", destination.c_str(), static_cast<char*>(nullptr));
    std::perror("exec corvane-relay");
    std::_Exit(127);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double cpuBefore = cpuSeconds(relay);
  const auto wallBefore = Clock::now();
  const Figures through = run(ports, receiverFd, seconds);
  const double cpu = cpuSeconds(relay) - cpuBefore;
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  ::kill(relay, SIGTERM);
  ::waitpid(relay, nullptr, 0);
  ::unlink(settingsPath.c_str());
  std::ifstream relayOutput(outputPath);
  std::string line;
  std::vector<std::string> statsLines;
  while (std::getline(relayOutput, line)) {
    if (line.rfind("Relay stats: ", 0) == 0) statsLines.push_back(line);
  }
  ::unlink(outputPath.c_str());

  print("sender -> receiver direct:", direct);
  print("sender -> relay -> receiver:", through);
  std::printf("added by the relay (median): %7.1f us\n", through.medianUs - direct.medianUs);
  std::printf("relay CPU: %.2f s over %.1f s = %.1f %% of one core\n", cpu, wall, 100.0 * cpu / wall);
  std::printf("the relay's own figures, every 5 s (the first period starts before the senders):\n");
  for (const auto& l : statsLines) std::printf("  %s\n", l.c_str());
  std::printf("relay core alone (no sockets): %.0f ns per /track\n", coreNsPerMessage());
  return through.received == through.sent ? 0 : 1;
}
