#pragma once

// An HTTP server on 127.0.0.1 with an ephemeral port, for tests. Routes map an
// exact path to a canned or computed response; every request is logged.
// Thread-safe: routes may be changed and the log read while requests run.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace ovtest {

struct HttpHeaderLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class TestHttpServer {
 public:
  struct Request {
    std::string method;
    std::string path;   // without the query
    std::string target;  // as sent: path and query
    std::string query;
    std::multimap<std::string, std::string, HttpHeaderLess> headers;
    std::string body;
    // First value of a header (names compare case-insensitively), or "".
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
  };

  enum class Failure {
    kNone,
    kCloseBeforeResponse,  // drop the connection without answering
    kTruncateBody,         // send the headers and half the body, then drop
  };

  struct Response {
    int status = 200;
    std::string body;
    std::string content_type = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    int delay_ms = 0;  // wait before answering
    bool chunked = false;
    Failure failure = Failure::kNone;
    // Keeps sending the body, a chunk every few milliseconds, until the
    // client closes the connection (counted by ClientDisconnects), the
    // server stops or kStreamLimit has passed.
    bool stream_until_closed = false;

    static Response Text(std::string body, std::string type = "text/plain; charset=utf-8");
    static Response Status(int status, std::string body = "");
    static Response Redirect(const std::string& location, int status = 302);
    // |response| given after |delay_ms|.
    static Response Delayed(Response response, int delay_ms);
  };

  using Handler = std::function<Response(const Request&)>;

  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path = "/") const;
  // An address on 127.0.0.1 where nothing listens any more, for refused
  // connections.
  static std::string ClosedUrl(const std::string& path = "/");

  // Any method on |path| gets |response|; later routes replace earlier ones.
  void Route(const std::string& path, Response response);
  void Route(const std::string& path, Handler handler);
  // Serves the files of |folder| under |prefix| ("/files/" + name).
  void ServeFolder(const std::string& prefix, const std::string& folder);

  std::vector<Request> Requests() const;
  std::vector<Request> RequestsFor(const std::string& path) const;
  // Waits until |count| requests for |path| have arrived (counted since the
  // log was last cleared); false when they have not within |deadline|.
  bool WaitForRequests(const std::string& path, size_t count = 1,
                       std::chrono::seconds deadline = std::chrono::seconds(60)) const;
  void ClearRequests();

  // Answers for |path| wait, once their request is logged, until
  // ReleaseHeldAnswers: the test acts while the request is surely on the
  // server, then learns when the answer has left. A held answer with a body
  // counts as gone once its last byte is written, or once the write failed
  // because the client had gone.
  void HoldAnswers(const std::string& path);
  void ReleaseHeldAnswers();
  // Waits until |count| held answers for |path| have gone; false when they
  // have not within |deadline|.
  bool WaitForAnswersGone(const std::string& path, size_t count = 1,
                          std::chrono::seconds deadline = std::chrono::seconds(60)) const;

  // Requests being answered now (from their arrival until their handler
  // returns), and the most there have been at once.
  int InFlight() const;
  int MaxInFlight() const;
  // Streams of stream_until_closed responses that ended because the client
  // went away.
  int ClientDisconnects() const;

  static constexpr std::chrono::seconds kStreamLimit{60};

  void Stop();

 private:
  // Counts a held answer as gone when destroyed.
  struct Gone {
    Gone(TestHttpServer* s, std::string p) : server(s), path(std::move(p)) {}
    ~Gone();
    TestHttpServer* server;
    std::string path;
  };

  Response Answer(const Request& request);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  // Told of every request logged.
  mutable std::condition_variable logged_;
  // Told when held answers are released, or have gone.
  mutable std::condition_variable held_changed_;
  std::set<std::string> held_;
  std::map<std::string, size_t> gone_;
  std::map<std::string, Handler> routes_;
  std::vector<std::pair<std::string, std::string>> folders_;
  std::vector<Request> log_;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
  int client_disconnects_ = 0;
  bool stopping_ = false;
};

}  // namespace ovtest
