#pragma once

// The network thread: one libcurl multi handle that carries every HTTP
// transfer of the process, so no request ever blocks the thread that made it.
// A transfer is one hop: a single URL fetched without following redirects;
// the request that started it decides about every redirect itself.
//
// Threading: Start and Cancel may be called from any thread. The sink's calls
// arrive on the network thread, in order: at most one transferResponse, any
// number of transferData, then exactly one transferDone (none once Cancel has
// been seen by the network thread). A call already under way when Cancel
// returns may still finish; the sink is shared so it outlives such a call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumetra {

struct HttpTransferSpec {
  std::string url;
  std::string method;                                // "GET", "POST" or "PUT"
  std::vector<std::string> headers;                  // "Name: value" lines, in sending order
  std::shared_ptr<const std::vector<uint8_t>> body;  // sent for POST and PUT
  std::vector<std::string> connect_to;               // "host:port:connect-host:connect-port"
  int64_t max_body_bytes = 0;                        // 0: no cap
};

class HttpTransferSink {
 public:
  enum class Result {
    kOk,        // the whole answer arrived
    kFailed,    // transport or file error; the body holds what arrived
    kNotOk,     // an answer other than 200, ended after its headers
    kRedirect,  // a redirect answer; the target is given
    kTooLarge,  // the body would pass the cap
  };

  virtual ~HttpTransferSink() = default;
  // The final response's status and raw header block (HTTP only).
  virtual void transferResponse(int status, std::string header_block) = 0;
  virtual void transferData(const char* data, size_t size) = 0;
  // |status| is the redirect answer's status for kRedirect, else 0.
  virtual void transferDone(Result result, int status, std::string redirect_target) = 0;
};

class HttpTransferThread {
 public:
  using TransferId = uint64_t;

  // The process-wide network thread, started on first use and never stopped.
  static HttpTransferThread& Instance();

  // Queues the transfer; its events go to |sink|. Never 0.
  TransferId Start(HttpTransferSpec spec, std::shared_ptr<HttpTransferSink> sink);
  // Ends the transfer; no event follows once the network thread has seen it.
  void Cancel(TransferId id);

  // Resolves |reference| against |base| ("" when either does not parse).
  static std::string ResolveRedirect(const std::string& base, const std::string& reference);
  // |url| in the form sent on the wire (blanks and non-ASCII bytes
  // percent-encoded); "" when it does not parse as a URL.
  static std::string NormalizeUrl(const std::string& url);

  HttpTransferThread(const HttpTransferThread&) = delete;
  HttpTransferThread& operator=(const HttpTransferThread&) = delete;

 private:
  class Impl;
  HttpTransferThread();
  ~HttpTransferThread();

  std::unique_ptr<Impl> impl_;
};

}  // namespace lumetra
