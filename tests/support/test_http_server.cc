/*
 * Runs an HTTP server on a loopback port and answers with what the test has set up. Each request
 * is logged under |mutex_|, answered from a route or a folder, held back if its path is on hold,
 * and then sent plainly, in chunks, as a stream, or with a deliberate failure. Handlers run on the
 * server's threads while the test calls in from its own, so the log, routes, holds and counters
 * are shared under that one mutex. Two condition variables tell waiting tests about new requests
 * and about changes to held answers.
 */
#include "tests/support/test_http_server.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

namespace ovtest {

// Ignores case, so "content-type" and "Content-Type" are one key in the header map.
bool HttpHeaderLess::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// An absent header and an empty one both give an empty string; HasHeader tells them apart.
std::string TestHttpServer::Request::Header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

bool TestHttpServer::Request::HasHeader(const std::string& name) const {
  return headers.count(name) > 0;
}

TestHttpServer::Response TestHttpServer::Response::Text(std::string body, std::string type) {
  Response r;
  r.body = std::move(body);
  r.content_type = std::move(type);
  return r;
}

TestHttpServer::Response TestHttpServer::Response::Status(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

TestHttpServer::Response TestHttpServer::Response::Redirect(const std::string& location,
                                                            int status) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Location", location);
  return r;
}

TestHttpServer::Response TestHttpServer::Response::Delayed(Response response, int delay_ms) {
  response.delay_ms = delay_ms;
  return response;
}

// A server is started just to be given a free port; once it has stopped, it no longer listens at
// the URL returned.
std::string TestHttpServer::ClosedUrl(const std::string& path) {
  TestHttpServer closed;
  const std::string url = closed.Url(path);
  closed.Stop();
  return url;
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) {
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    Request logged;
    logged.method = req.method;
    logged.path = req.path;
    logged.target = req.target;
    // A target of "/a?b=1" gives the query "b=1"; without a question mark the query stays empty.
    auto q = req.target.find('?');
    if (q != std::string::npos)
      logged.query = req.target.substr(q + 1);
    for (auto& [name, value] : req.headers)
      logged.headers.emplace(name, value);
    logged.body = req.body;
    bool held = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.push_back(logged);
      // Incremented before the comparison, so the maximum counts this request too.
      max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
      // Decided as it is logged: a test that saw the request may release it
      // at once.
      held = held_.count(logged.path) > 0;
    }
    logged_.notify_all();
    // Lowers the count on every way out of the handler, also when a route's handler throws. Bodies
    // sent by a content provider are written after the handler returns, so that time is not
    // counted as in flight.
    struct Leaving {
      TestHttpServer* server;
      ~Leaving() {
        std::lock_guard<std::mutex> lock(server->mutex_);
        --server->in_flight_;
      }
    } leaving{this};
    // Taken before the hold, so a held request is answered by the route in place when it arrived;
    // changing the route during the hold does not affect it.
    Response answer = Answer(logged);
    // Held: told when the answer has gone, as the last copy is dropped with
    // the server's response after it was written.
    std::shared_ptr<Gone> gone;
    if (held) {
      std::unique_lock<std::mutex> lock(mutex_);
      // The wait gives up the mutex, so other requests and the test go on. Stopping also ends it,
      // or Stop() would wait forever for this thread. A path that is held again before this thread
      // wakes keeps it waiting.
      held_changed_.wait(lock, [&] { return stopping_ || !held_.count(logged.path); });
      // |gone| is declared outside this block so that it outlives the lock: its destructor takes
      // the same mutex.
      gone = std::make_shared<Gone>(this, logged.path);
    }
    if (answer.delay_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(answer.delay_ms));
    res.status = answer.status;
    for (auto& [name, value] : answer.headers)
      res.set_header(name, value);
    if (answer.failure == Failure::kCloseBeforeResponse) {
      // A provider that fails at once makes the server drop the connection.
      res.set_content_provider(
          1, "text/plain", [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (answer.failure == Failure::kTruncateBody) {
      // The provider runs after this handler has returned and |answer| is gone, so it shares
      // ownership of a copy.
      auto body = std::make_shared<std::string>(answer.body);
      // Announces the full length but sends half: of 10 bytes, 5 go out, and the next call comes
      // with offset 5 and returns false, which drops the connection.
      res.set_content_provider(body->size(), answer.content_type,
                               [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset > 0)
                                   return false;
                                 sink.write(body->data(), body->size() / 2);
                                 return true;
                               });
      return;
    }
    if (answer.stream_until_closed) {
      const auto until = std::chrono::steady_clock::now() + kStreamLimit;
      // Sends one byte about every 5 ms until the client leaves, the server stops or kStreamLimit
      // has passed. The last two end the stream properly through done().
      res.set_chunked_content_provider(answer.content_type,
                                       [this, until](size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                         // A client that has left is noticed only here, on the
                                         // next attempt to write, so the count can lag slightly
                                         // behind the disconnect.
                                         if (!sink.is_writable() || !sink.write("x", 1)) {
                                           std::lock_guard<std::mutex> lock(mutex_);
                                           ++client_disconnects_;
                                           return false;
                                         }
                                         bool stopping;
                                         {
                                           std::lock_guard<std::mutex> lock(mutex_);
                                           stopping = stopping_;
                                         }
                                         if (stopping || std::chrono::steady_clock::now() > until)
                                           sink.done();
                                         return true;
                                       });
      return;
    }
    if (answer.chunked) {
      auto body = std::make_shared<std::string>(answer.body);
      res.set_chunked_content_provider(
          answer.content_type, [body](size_t offset, httplib::DataSink& sink) {
            if (offset >= body->size()) {
              sink.done();
              return true;
            }
            // Small pieces make even a short body span several chunks: 20 bytes go out as 7, 7 and
            // 6, and the call at offset 20 ends the stream.
            size_t n = std::min<size_t>(7, body->size() - offset);
            sink.write(body->data() + offset, n);
            return true;
          });
      return;
    }
    // The provider's copy of |gone| lives on in the response after the handler returns, which
    // delays the count until the response is destroyed.
    if (gone && !answer.body.empty()) {
      auto body = std::make_shared<std::string>(answer.body);
      res.set_content_provider(body->size(), answer.content_type,
                               [body, gone](size_t offset, size_t length, httplib::DataSink& sink) {
                                 sink.write(body->data() + offset, length);
                                 return true;
                               });
      return;
    }
    res.set_content(answer.body, answer.content_type);
  };
  server_->Get(".*", handle);
  server_->Post(".*", handle);
  server_->Put(".*", handle);
  server_->Delete(".*", handle);
  server_->Patch(".*", handle);
  server_->Options(".*", handle);
  // Headers and body go out in separate writes; without this, Nagle and the
  // client's delayed ACK hold every answer for tens of milliseconds.
  server_->set_tcp_nodelay(true);
  // Idle keep-alive connections hold Stop() until they time out; keep that short.
  server_->set_keep_alive_timeout(1);
  // Binding happens before the thread starts, so the port is known to Url() from here on, and a
  // failure throws with no thread left to join.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error("TestHttpServer: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Bound already, so connections queue; wait only until the loop serves them.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpServer::~TestHttpServer() {
  Stop();
}

// The flag is set and held handlers are woken first, because the join below waits for them to
// finish. A second call, such as the destructor's after an explicit Stop(), finds no joinable
// thread and does nothing more.
void TestHttpServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  held_changed_.notify_all();
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Route(const std::string& path, Response response) {
  Route(path, Handler([response](const Request&) { return response; }));
}

// Replaces an earlier route for the same path; a request already being answered keeps the handler
// it copied.
void TestHttpServer::Route(const std::string& path, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(handler);
}

void TestHttpServer::ServeFolder(const std::string& prefix, const std::string& folder) {
  std::lock_guard<std::mutex> lock(mutex_);
  folders_.emplace_back(prefix, folder);
}

// An exact route wins over the folders, which are tried in the order they were added. Handler and
// folders are copied under the lock and used outside it, so a handler may itself call Route() or
// Requests() without deadlock.
TestHttpServer::Response TestHttpServer::Answer(const Request& request) {
  Handler handler;
  std::vector<std::pair<std::string, std::string>> folders;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = routes_.find(request.path);
    if (it != routes_.end())
      handler = it->second;
    folders = folders_;
  }
  if (handler)
    return handler(request);
  for (auto& [prefix, folder] : folders) {
    // Matches only at the start of the path: with the prefix "/files/", "/files/a.txt" leaves the
    // name "a.txt".
    if (request.path.rfind(prefix, 0) != 0)
      continue;
    std::string name = request.path.substr(prefix.size());
    if (name.find("..") != std::string::npos)
      return Response::Status(403);
    std::ifstream in(folder + "/" + name, std::ios::binary);
    // A file missing here may still be found in a later folder with a matching prefix.
    if (!in)
      continue;
    std::stringstream ss;
    ss << in.rdbuf();
    Response r = Response::Text(ss.str(), "application/octet-stream");
    return r;
  }
  return Response::Status(404, "not found");
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<TestHttpServer::Request> TestHttpServer::RequestsFor(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Request> out;
  for (auto& r : log_)
    if (r.path == path)
      out.push_back(r);
  return out;
}

// Counts the whole log, including requests that came before the call, so |count| is a total since
// the last ClearRequests(). Returns false when the deadline passes first.
bool TestHttpServer::WaitForRequests(const std::string& path, size_t count,
                                     std::chrono::seconds deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return logged_.wait_for(lock, deadline, [&] {
    return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const Request& r) {
             return r.path == path;
           })) >= count;
  });
}

int TestHttpServer::InFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_flight_;
}

int TestHttpServer::MaxInFlight() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return max_in_flight_;
}

int TestHttpServer::ClientDisconnects() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return client_disconnects_;
}

TestHttpServer::Gone::~Gone() {
  {
    std::lock_guard<std::mutex> lock(server->mutex_);
    ++server->gone_[path];
  }
  // Handlers on hold and tests in WaitForAnswersGone share this condition variable, so all are
  // woken and each checks its own condition.
  server->held_changed_.notify_all();
}

void TestHttpServer::HoldAnswers(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(path);
}

// Releases every held path at once; there is no release for a single one.
void TestHttpServer::ReleaseHeldAnswers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.clear();
  }
  held_changed_.notify_all();
}

// Only answers that were held are counted, and the total is never reset, not even by
// ClearRequests().
bool TestHttpServer::WaitForAnswersGone(const std::string& path, size_t count,
                                        std::chrono::seconds deadline) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return held_changed_.wait_for(lock, deadline, [&] {
    auto it = gone_.find(path);
    return it != gone_.end() && it->second >= count;
  });
}

void TestHttpServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Swapping with an empty vector also frees the log's memory, which clear() would keep.
  std::vector<Request>().swap(log_);
}

}  // namespace ovtest
