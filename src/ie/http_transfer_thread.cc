/*
 * Queues hops from other threads and runs them on one detached thread that drives a curl multi
 * handle. Start and Cancel do no more than append to a queue under the mutex and wake the loop,
 * which takes the queues, lets curl work and hands each finished hop to Finish. While curl works,
 * its header and data callbacks feed the hop's sink. A callback that wants to stop early notes the
 * reason in the Transfer and returns 0, and Finish reports that reason instead of curl's error.
 * The two URL helpers at the end are static and use no state of the thread.
 */
#include "src/ie/http_transfer_thread.h"

#include <strings.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <curl/curl.h>

#include "platform/browser/connection_guard.h"
#include "src/core/app/client_version.h"

namespace lumetra {

namespace {

// Covers only the connection phase. No limit is set on the whole transfer, so a slow body that
// keeps moving may take as long as it needs.
constexpr long kConnectTimeoutSeconds = 30;
// A transfer that moves less than a byte a second for this long has hung.
constexpr long kStallSeconds = 60;
// How long the thread sleeps in one poll when nothing happens; a wake-up or
// socket activity ends the poll earlier.
constexpr int kPollMillis = 1000;

const std::string& UserAgent() {
  // Never destroyed: the network thread still reads it while the process's
  // statics are torn down at exit.
  static const std::string* agent =
      new std::string(std::string("Mozilla/5.0 (X11; Linux x86_64) Orvella/") + kClientVersion);
  return *agent;
}

}  // namespace

// One hop in flight: the easy handle and what its callbacks need.
struct Transfer {
  HttpTransferThread::TransferId id = 0;
  HttpTransferSpec spec;
  std::shared_ptr<HttpTransferSink> sink;
  CURL* easy = nullptr;
  // Curl keeps pointers to both lists rather than copies, so they must live as long as the easy
  // handle.
  curl_slist* headers = nullptr;
  curl_slist* connect_to = nullptr;
  char error[CURL_ERROR_SIZE] = {};

  // The response being read: lines since its status line.
  std::string header_block;
  // The trimmed Location value of the current header block; empty when it has none.
  std::string location;
  bool responded = false;
  // Body bytes passed to the sink so far, counted against the cap.
  int64_t received = 0;
  // Set when a callback ends the transfer on purpose.
  bool ended = false;
  // Meaningful only once |ended| is set.
  HttpTransferSink::Result end_result = HttpTransferSink::Result::kFailed;
  std::string redirect_target;
  int redirect_status = 0;

  // The easy handle goes first because it still refers to the lists. It must already be out of the
  // multi handle, or never have been added to it. Freeing a null list does nothing.
  ~Transfer() {
    if (easy)
      curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(connect_to);
  }
};

class HttpTransferThread::Impl {
 public:
  // The multi handle has to exist before the thread starts, since Run uses it at once.
  Impl() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
    // The thread lives as long as the process; nothing waits for it at exit.
    thread_.detach();
  }

  // Returns before anything is sent. The counter is raised before use, so the first id is 1 and 0
  // stays free to mean no transfer.
  TransferId Start(HttpTransferSpec spec, std::shared_ptr<HttpTransferSink> sink) {
    auto transfer = std::make_unique<Transfer>();
    transfer->spec = std::move(spec);
    transfer->sink = std::move(sink);
    TransferId id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id = ++last_id_;
      transfer->id = id;
      adds_.push_back(std::move(transfer));
    }
    // Without the wake-up, a sleeping loop could leave the new transfer waiting for up to
    // kPollMillis. This is a multi call that curl allows from another thread.
    curl_multi_wakeup(multi_);
    return id;
  }

  // Only queues the id, so the sink may still get events until TakeCommands has handled it.
  void Cancel(TransferId id) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancels_.push_back(id);
    }
    curl_multi_wakeup(multi_);
  }

 private:
  // One turn takes the queued commands, lets curl move data, reports the finished transfers and
  // then sleeps. A wake-up sent while the loop is busy is remembered by curl and ends the next
  // poll at once, so no command is slept over.
  void Run() {
    for (;;) {
      TakeCommands();
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE)
          continue;
        Transfer* transfer = nullptr;
        // The pointer that Begin stored leads from curl's handle back to its Transfer.
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &transfer);
        // Finish removes the handle, which makes |msg| invalid, so the result is passed by value
        // and |msg| is not read afterwards.
        Finish(transfer, msg->data.result);
      }
      curl_multi_poll(multi_, nullptr, 0, kPollMillis, nullptr);
    }
  }

  // Swaps both queues out under one lock and works without it, so a sink may call Start or Cancel
  // from transferDone without a deadlock. Additions come before cancels: a transfer started and
  // cancelled within the same turn is then found in live_ and removed.
  void TakeCommands() {
    std::vector<std::unique_ptr<Transfer>> adds;
    std::vector<TransferId> cancels;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      adds.swap(adds_);
      cancels.swap(cancels_);
    }
    for (auto& transfer : adds) {
      if (!Begin(transfer.get())) {
        // The transfer never entered live_, so it is freed with |adds| once its sink has been
        // told.
        transfer->sink->transferDone(HttpTransferSink::Result::kFailed, 0, {});
        continue;
      }
      TransferId id = transfer->id;
      live_[id] = std::move(transfer);
    }
    // A cancel may name a transfer that has ended already; that is harmless.
    for (TransferId id : cancels) {
      auto it = live_.find(id);
      if (it == live_.end())
        continue;
      // Curl wants a handle taken out of the multi handle before it is cleaned up, which erasing
      // the entry does.
      curl_multi_remove_handle(multi_, it->second->easy);
      live_.erase(it);
    }
  }

  // Sets up one hop and adds it to the multi handle; false means that it was not added. Curl keeps
  // |t| as callback data, so the Transfer must stay at its address. Moving the unique_ptr that
  // owns it does not change that address.
  bool Begin(Transfer* t) {
    t->easy = curl_easy_init();
    if (!t->easy)
      return false;
    CURL* e = t->easy;
    ovp::GuardConnections(e);
    curl_easy_setopt(e, CURLOPT_URL, t->spec.url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // OnHeader must see the redirect answer itself and report its target, so curl may not follow
    // it.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Header names are looked up in their exact case, which HTTP/2 would lower.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // No Accept-Encoding: a decoded body would not match its Content-Length,
    // which callers read as the size to expect.
    curl_easy_setopt(e, CURLOPT_USERAGENT, UserAgent().c_str());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    // Lets curl refuse an announced size above the cap; Finish maps that error to kTooLarge.
    // Bodies without an announced size are counted in OnData.
    if (t->spec.max_body_bytes > 0)
      curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                       static_cast<curl_off_t>(t->spec.max_body_bytes));

    // A body of a megabyte or more would otherwise wait for "100 Continue".
    t->headers = curl_slist_append(t->headers, "Expect:");
    for (const std::string& line : t->spec.headers)
      t->headers = curl_slist_append(t->headers, line.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    for (const std::string& entry : t->spec.connect_to)
      t->connect_to = curl_slist_append(t->connect_to, entry.c_str());
    if (t->connect_to)
      curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connect_to);

    if (t->spec.method == "POST" || t->spec.method == "PUT") {
      // With a null pointer curl would ask a read callback for the body. An empty body therefore
      // points at this byte, with a size of 0.
      static const uint8_t kNoBody = 0;
      const std::vector<uint8_t>* body = t->spec.body.get();
      curl_easy_setopt(e, CURLOPT_POST, 1L);
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body ? body->size() : 0));
      // Curl does not copy these bytes; the shared pointer in |spec| keeps them alive for the
      // whole transfer.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, body && !body->empty() ? body->data() : &kNoBody);
      if (t->spec.method == "PUT")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    } else if (t->spec.method != "GET") {
      return false;
    }
    return curl_multi_add_handle(multi_, e) == CURLM_OK;
  }

  // The calling callback must then return 0. Curl takes the short count as an error and stops the
  // transfer, and Finish uses |result| in its place.
  static void EndOnPurpose(Transfer* t, HttpTransferSink::Result result) {
    t->ended = true;
    t->end_result = result;
  }

  // Curl calls this once for each complete header line, with its line ending. Lines are collected
  // until the blank one, where the answer is judged as interim, redirect, other than 200, or 200.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) {
      // A new response (after a "100 Continue", say) starts a new block.
      t->header_block.clear();
      t->location.clear();
    }
    t->header_block += line;
    if (strncasecmp(line.c_str(), "Location:", 9) == 0) {
      // Index 9 is just past the colon. For "Location: /a \r\n" the value is "/a". For "Location:
      // \r\n" |begin| is 10 and |end| is 8, so the target stays empty.
      size_t begin = line.find_first_not_of(" \t", 9);
      size_t end = line.find_last_not_of("\r\n \t");
      if (begin != std::string::npos && end != std::string::npos && end >= begin)
        t->location = line.substr(begin, end - begin + 1);
    }
    if (line != "\r\n" && line != "\n")
      return n;

    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim answer: the final one follows with its own status line.
    if (status >= 100 && status < 200)
      return n;
    bool redirect =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // A redirect without a usable target falls through and reaches the sink as an ordinary answer
    // that ends with kNotOk.
    if (redirect && !t->location.empty()) {
      char* url = nullptr;
      curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &url);
      t->redirect_target = ResolveRedirect(url ? url : t->spec.url, t->location);
      if (!t->redirect_target.empty()) {
        t->redirect_status = static_cast<int>(status);
        // The body of a redirect answer is never read.
        EndOnPurpose(t, HttpTransferSink::Result::kRedirect);
        return 0;
      }
    }
    t->responded = true;
    t->sink->transferResponse(static_cast<int>(status), t->header_block);
    if (status != 200) {
      EndOnPurpose(t, HttpTransferSink::Result::kNotOk);
      return 0;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // An unknown length is -1 and passes here; OnData then enforces the cap.
    if (t->spec.max_body_bytes > 0 && length > t->spec.max_body_bytes) {
      EndOnPurpose(t, HttpTransferSink::Result::kTooLarge);
      return 0;
    }
    return n;
  }

  // The piece that would pass the cap is dropped whole. With a cap of 100 and 90 bytes received, a
  // piece of 10 is delivered, while one of 20 ends the transfer with 90 delivered.
  static size_t OnData(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    if (t->spec.max_body_bytes > 0 &&
        t->received + static_cast<int64_t>(n) > t->spec.max_body_bytes) {
      EndOnPurpose(t, HttpTransferSink::Result::kTooLarge);
      return 0;
    }
    t->received += static_cast<int64_t>(n);
    if (n > 0)
      t->sink->transferData(data, n);
    return n;
  }

  void Finish(Transfer* t, CURLcode code) {
    HttpTransferSink::Result result = HttpTransferSink::Result::kOk;
    // Checked before |code|, because a deliberate end also arrives as a curl error.
    if (t->ended)
      result = t->end_result;
    else if (code == CURLE_FILESIZE_EXCEEDED)
      result = HttpTransferSink::Result::kTooLarge;
    else if (code != CURLE_OK)
      result = HttpTransferSink::Result::kFailed;
    // Erasing the entry destroys |*t|, so what the last call needs is copied out first. The sink
    // is called last, when the transfer is already gone from live_.
    std::shared_ptr<HttpTransferSink> sink = t->sink;
    std::string target = t->redirect_target;
    int status = result == HttpTransferSink::Result::kRedirect ? t->redirect_status : 0;
    TransferId id = t->id;
    curl_multi_remove_handle(multi_, t->easy);
    live_.erase(id);
    sink->transferDone(result, status, std::move(target));
  }

  // Guards last_id_ and the two queues, which other threads share with the network thread.
  std::mutex mutex_;
  TransferId last_id_ = 0;
  std::vector<std::unique_ptr<Transfer>> adds_;
  std::vector<TransferId> cancels_;
  // Network thread only.
  CURLM* multi_ = nullptr;
  // Owns the transfers that are in the multi handle, from a successful Begin until Finish or a
  // cancel.
  std::map<TransferId, std::unique_ptr<Transfer>> live_;
  std::thread thread_;
};

HttpTransferThread& HttpTransferThread::Instance() {
  // Never destroyed: transfers may still run while the process exits.
  static HttpTransferThread* instance = new HttpTransferThread();
  return *instance;
}

HttpTransferThread::HttpTransferThread() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
HttpTransferThread::~HttpTransferThread() = default;

HttpTransferThread::TransferId HttpTransferThread::Start(HttpTransferSpec spec,
                                                         std::shared_ptr<HttpTransferSink> sink) {
  return impl_->Start(std::move(spec), std::move(sink));
}

void HttpTransferThread::Cancel(TransferId id) {
  impl_->Cancel(id);
}

// Setting a second URL on a handle that already holds one resolves it against the first: path
// "/x/y" with reference "z" gives "/x/z".
std::string HttpTransferThread::ResolveRedirect(const std::string& base,
                                                const std::string& reference) {
  std::string out;
  CURLU* url = curl_url();
  if (!url)
    return out;
  // Other schemes parse too, so the caller can see and refuse them.
  unsigned flags = CURLU_NON_SUPPORT_SCHEME;
  char* text = nullptr;
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), flags) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, reference.c_str(), flags) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    out = text;
  }
  curl_free(text);
  curl_url_cleanup(url);
  return out;
}

// Unlike ResolveRedirect, this accepts only schemes that curl supports, and the scheme must be
// present. A space in the path becomes "%20".
std::string HttpTransferThread::NormalizeUrl(const std::string& url) {
  std::string out;
  CURLU* parsed = curl_url();
  if (!parsed)
    return out;
  char* text = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_URLENCODE) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    out = text;
  }
  curl_free(text);
  curl_url_cleanup(parsed);
  return out;
}

}  // namespace lumetra
