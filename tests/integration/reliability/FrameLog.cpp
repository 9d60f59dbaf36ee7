/*
 * Parses a frame log's text, one record per line, into three vectors tied together by indices.
 * Frame lines open an empty range of sends, and the send lines that follow extend the range of the
 * latest frame, so the order of lines decides which frame owns a send. One bad line abandons the
 * whole read with an exception.
 */
#include "FrameLog.h"

#include <time.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace corvane::test {
namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::runtime_error("odd number of hex digits");
  std::vector<uint8_t> bytes(hex.size() / 2);
  // Two digits make one byte, high digit first: "2f74" gives 0x2f, 0x74.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

FrameLog readFrameLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the frame log " + path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FrameLog log;
  std::size_t number = 0;
  // Only whole lines: the tracker may be writing the last one while a test reads.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    ++number;
    const std::string line = text.substr(at, end - at);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    std::istringstream fields(line);
    char kind = 0;
    fields >> kind;
    try {
      if (kind == 'F') {
        LoggedFrame frame;
        fields >> frame.id >> frame.takenNs >> frame.timestampUs;
        if (!fields) throw std::runtime_error("malformed frame line");
        // Both ends start at the current count, so a frame that sends nothing keeps an empty
        // range.
        frame.firstSend = frame.endSend = log.sends.size();
        log.frames.push_back(frame);
      } else if (kind == 'W') {
        LoggedWaitFailure failure;
        fields >> failure.status >> failure.atNs;
        if (!fields) throw std::runtime_error("malformed wait line");
        failure.framesBefore = log.frames.size();
        log.waitFailures.push_back(failure);
      } else if (kind == 'S') {
        LoggedSend send;
        std::string hex;
        fields >> send.startNs >> send.endNs >> send.result >> hex;
        if (!fields) throw std::runtime_error("malformed send line");
        if (log.frames.empty()) throw std::runtime_error("a datagram sent before the first frame");
        send.bytes = fromHex(hex);
        // A failed send carries a negated errno: -11 is stored as 11. Set before the retry check,
        // it stays with the first attempt when later ones are merged.
        if (!send.delivered()) send.firstError = static_cast<int>(-send.result);
        // Within a frame no message is sent twice, so the same bytes right after a failure are a retry.
        if (log.frames.back().endSend > log.frames.back().firstSend && !log.sends.back().delivered() &&
            log.sends.back().bytes == send.bytes) {
          LoggedSend& first = log.sends.back();
          first.endNs = send.endNs;
          first.result = send.result;
          ++first.attempts;
          continue;
        }
        send.message = decodeOscDatagram(send.bytes);
        log.sends.push_back(std::move(send));
        log.frames.back().endSend = log.sends.size();
      } else {
        throw std::runtime_error("unknown line");
      }
    } catch (const std::exception& e) {
      // The line is cut to 80 characters since a datagram's hex can be long.
      throw std::runtime_error(where + e.what() + ": " + line.substr(0, 80));
    }
  }
  return log;
}

long long monotonicNowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace corvane::test
