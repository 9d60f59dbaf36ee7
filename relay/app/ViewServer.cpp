/*
 * Serves the floor view over HTTP from civetweb's threads while the relay's thread keeps updating
 * the view's state. SharedFloorView's mutex is where the two sides meet: each call locks it, and
 * readers leave with a finished JSON string. ViewServer loads the page into memory, starts the
 * server, and routes each request to a stored file or to the feed. A feed keeps its server thread
 * until the browser leaves or the server stops.
 */
#include "ViewServer.h"

#include <civetweb.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "RelayLoop.h"

namespace corvane::relay {
namespace {

// Ten snapshots a second: smooth enough to follow a walk, a few kilobytes a second per page.
constexpr auto kSnapshotPeriod = std::chrono::milliseconds(100);
// The page's files, with their types.
const std::pair<const char*, const char*> kViewFiles[] = {
    {"index.html", "text/html; charset=utf-8"}, {"view.js", "text/javascript; charset=utf-8"}, {"view.css", "text/css; charset=utf-8"}};

int64_t wallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void SharedFloorView::onInput(std::size_t input, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.onInput(input, nowMs);
}

// The message gets two times: nowMs for ages, and the wall clock for the log that people read.
void SharedFloorView::onOutput(const TrackerMessage& message, int64_t nowMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_.onOutput(message, nowMs, wallMs());
}

std::string SharedFloorView::roomJson() {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_.roomJson();
}

// afterSeq belongs to the caller, so each feed follows the log at its own pace.
std::string SharedFloorView::snapshotJson(int64_t nowMs, uint64_t& afterSeq) {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_.snapshotJson(nowMs, afterSeq);
}

std::string findViewDirectory(const std::string& executablePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Resolves symbolic links, so a linked executable still finds its files; if that fails, the path
  // is used as given. For /opt/x/bin/corvane-relay the candidates are /opt/x/bin/view and
  // /opt/x/share/corvane-relay/view.
  const fs::path exe = fs::canonical(fs::path(executablePath), ec);
  const fs::path dir = ec ? fs::path(executablePath).parent_path() : exe.parent_path();
  for (const fs::path& candidate : {dir / "view", dir / ".." / "share" / "corvane-relay" / "view"}) {
    if (fs::exists(candidate / "index.html", ec)) return candidate.string();
  }
  // Neither place has the page: the first is returned anyway, so the server's error can name a
  // path.
  return (dir / "view").string();
}

ViewServer::ViewServer(SharedFloorView& view, const std::string& viewDirectory, const std::string& address, int port)
    : view_(view) {
  for (const auto& [name, type] : kViewFiles) {
    std::ifstream in(viewDirectory + "/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // An empty file counts as unreadable. All files are checked before the server starts, so a
    // broken installation shows at startup and not in the browser.
    if (!in || content.str().empty()) throw std::runtime_error("the floor view's file " + viewDirectory + "/" + name + " cannot be read");
    files_[std::string("/") + name] = {type, content.str()};
  }
  files_["/"] = files_["/index.html"];

  mg_init_library(0);
  const std::string listening = address + ":" + std::to_string(port);
  // One thread per open feed and a few for page loads; no document root, so civetweb serves no file
  // of its own.
  const std::string threads = std::to_string(kMaxFeeds + 4);
  // Name and value pairs ended by nullptr. The array only points into the strings above, which
  // must live through mg_start.
  const char* options[] = {"listening_ports", listening.c_str(), "num_threads", threads.c_str(), nullptr};
  mg_callbacks callbacks{};
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };  // quiet: errors are ours to say
  context_ = mg_start(&callbacks, this, options);
  if (context_ == nullptr) throw std::runtime_error("cannot serve the floor view on " + listening + " (in use, or not an address of this machine)");
  // The handler at "/" also receives the paths below it, so handle() does its own routing.
  mg_set_request_handler(context_, "/", &ViewServer::handle, this);
}

ViewServer::~ViewServer() {
  // Must come before mg_stop, which waits for the server's threads: an open feed leaves its loop
  // only on this flag or a failed write.
  stopping_ = true;
  if (context_ != nullptr) mg_stop(context_);
  mg_exit_library();
}

int ViewServer::handle(mg_connection* conn, void* selfPointer) {
  auto* self = static_cast<ViewServer*>(selfPointer);
  const mg_request_info* request = mg_get_request_info(conn);
  const std::string uri = request->local_uri != nullptr ? request->local_uri : "";
  if (std::string(request->request_method) != "GET") {
    mg_send_http_error(conn, 405, "%s", "only GET");
    return 405;
  }
  if (uri == "/feed") return self->serveFeed(conn);
  // The path is only a key into the map and is never opened on disk.
  const auto file = self->files_.find(uri);
  if (file == self->files_.end()) {
    mg_send_http_error(conn, 404, "%s", "not found");
    return 404;
  }
  const auto& [type, content] = file->second;
  mg_send_http_ok(conn, type.c_str(), static_cast<long long>(content.size()));
  mg_write(conn, content.data(), content.size());
  return 200;
}

int ViewServer::serveFeed(mg_connection* conn) {
  // Counting first and checking afterwards lets simultaneous requests each see a different number:
  // the fifth sees 5, takes itself off again and gets 503.
  if (++feeds_ > kMaxFeeds) {
    --feeds_;
    mg_send_http_error(conn, 503, "%s", "too many open views");
    return 503;
  }
  // No length is announced, so closing the connection is what ends the stream. In the events
  // below, a blank line ends each one.
  mg_printf(conn,
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n");
  std::string event = "event: room\ndata: " + view_.roomJson() + "\n\n";
  // Log numbers start at 1, so the first snapshot brings the whole kept log and later ones only
  // what is new.
  uint64_t afterSeq = 0;
  bool open = mg_write(conn, event.data(), event.size()) > 0;
  while (open && !stopping_) {
    // The mutex is free again before the write, so a slow browser holds up only its own thread.
    event = "data: " + view_.snapshotJson(monotonicMs(), afterSeq) + "\n\n";
    open = mg_write(conn, event.data(), event.size()) > 0;
    std::this_thread::sleep_for(kSnapshotPeriod);
  }
  --feeds_;
  return 200;
}

}  // namespace corvane::relay
