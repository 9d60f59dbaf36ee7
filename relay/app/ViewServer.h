#pragma once
// The live floor view's web server (civetweb): the page's own three files, kept in memory from the
// start, and the live feed as server-sent events (a "room" event once, then a snapshot ten times a
// second). It takes nothing from the browser but the request for one of these: any other path is
// 404, any method but GET is 405, and at most kMaxFeeds feeds run at once (503 beyond), so that open
// pages cannot take every server thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "FloorView.h"
#include "RelayCore.h"

struct mg_context;
struct mg_connection;

namespace corvane::relay {

// The view's state, shared by the relay's thread (writing) and the server's threads (reading).
class SharedFloorView : public StreamObserver {
 public:
  explicit SharedFloorView(std::vector<ViewSensor> sensors) : view_(std::move(sensors)) {}
  void onInput(std::size_t input, int64_t nowMs) override;
  void onOutput(const TrackerMessage& message, int64_t nowMs) override;
  std::string roomJson();
  std::string snapshotJson(int64_t nowMs, uint64_t& afterSeq);

 private:
  std::mutex mutex_;
  FloorView view_;
};

class ViewServer {
 public:
  static constexpr int kMaxFeeds = 4;

  // Loads the page's files from viewDirectory and starts listening on address:port; throws
  // std::runtime_error with one line.
  ViewServer(SharedFloorView& view, const std::string& viewDirectory, const std::string& address, int port);
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;
  ~ViewServer();

 private:
  static int handle(mg_connection* conn, void* self);
  int serveFeed(mg_connection* conn);

  SharedFloorView& view_;
  std::map<std::string, std::pair<std::string, std::string>> files_;  // path -> (type, content)
  std::atomic<bool> stopping_{false};
  std::atomic<int> feeds_{0};
  mg_context* context_ = nullptr;
};

// Where the page's files are: beside the executable in the build, under share/ once installed.
std::string findViewDirectory(const std::string& executablePath);

}  // namespace corvane::relay
