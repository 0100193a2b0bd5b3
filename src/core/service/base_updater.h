#pragma once

// One background exchange with the maker's configuration or log services:
// it posts a protocol message, judges the answer by the common rules below
// and hands the outcome to its own success or failure handler. An updater
// with an interval also owns a repeating timer (its heartbeat) that asks it,
// once per period, whether an exchange is due.
//
// Completion rules: no status, or a status of 400 or more, is a failure; a
// status below 400 with a body is a success; an empty body is a success
// only for updaters made with |empty_response_ok| (for the others it is a
// failure with its status, so 200).
//
// Threading: the application thread only; the timer's tick only posts.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/http_request.h"

namespace lumetra {

class AsyncTimer;

class BaseUpdater : public HttpRequest::Listener {
 public:
  using Headers = std::vector<std::pair<std::u16string, std::u16string>>;

  // Aborts and releases every request still in flight without calling a
  // handler; no heartbeat runs afterwards, not even one already posted.
  ~BaseUpdater() override;
  BaseUpdater(const BaseUpdater&) = delete;
  BaseUpdater& operator=(const BaseUpdater&) = delete;

  void dataAvailable(HttpRequest* request) override;
  void readyStateChanged(HttpRequest* request) override;

  // Starts the updater's exchange or check now.
  virtual void RunOnce() = 0;
  // Ends the heartbeats for good; completions are still handled.
  virtual void StopTimer();

  bool busy() const { return !requestsInFlight.empty(); }
  bool timer_running() const { return timer != nullptr; }
  // The address of the latest request.
  const std::u16string& last_url() const { return url; }

  // For an owner done with |updater|: destroys it now when nothing is in
  // flight, otherwise when its last request completes.
  static void DeleteWhenIdle(BaseUpdater* updater);

  // The header values of every service request.
  static constexpr char16_t kBinaryContentType[] = u"binary/octet-stream";
  static constexpr char16_t kGzipEncoding[] = u"gzip";
  static constexpr char16_t kConnectionClose[] = u"close";

 protected:
  // With |interval_seconds| above 0 the heartbeat runs from construction, its
  // first tick one period later.
  BaseUpdater(bool empty_response_ok, float interval_seconds);

  // The periodic check, on the application thread once per period.
  virtual void HeartbeatImpl() = 0;
  // |text| is the body decoded from UTF-8, |bytes| the body as received.
  virtual void OnSuccess(const std::u16string& text, const std::vector<uint8_t>& bytes) = 0;
  virtual void OnFailure(const std::u16string& text, int32_t status) = 0;

  // Makes the timer when there is none, then (re)starts it; the period is
  // the interval given at construction, else kDefaultIntervalSeconds.
  void StartTimer();
  static constexpr float kDefaultIntervalSeconds = 60;
  // The timer's tick: posts HeartbeatImpl to the application thread.
  void Heartbeat();

  // The common form of a service POST: the service's address from the
  // configuration (PyrraxConfig::GetServiceUrl, kept as last_url), the request entered in flight with
  // this updater as its listener, |headers| in their order, |body| sent
  // (an empty body as no data). False when no request could be made; then
  // nothing is in flight and no handler will be called.
  bool PostToService(OrvellaService service, const Headers& headers,
                     const std::vector<uint8_t>& body);

  // A log upload: |bytes| go first to a new file |prefix| + milliseconds in
  // the activity-log folder (|path|; empty when it could not be written,
  // which does not stop the upload), then to the log service with
  // |headers|. False when no request could be made; the file then stays.
  bool SaveAndPostLog(const std::u16string& prefix, const std::vector<uint8_t>& bytes,
                      const Headers& headers, std::u16string& path);
  // A usage log's upload: SaveAndPostLog of the gzip'd |log| with the log
  // headers. When no request could be made the file is deleted again (the
  // events stay in memory for the next upload; a file as well would send
  // them twice) and the result is false.
  bool UploadLog(const std::u16string& prefix, const UserActivityLog& log, std::u16string& path);

  // The completion rules, for a request of the in-flight list.
  void HandleResponse(HttpRequest* request);

  std::list<HttpRequest*> requestsInFlight;
  std::u16string url;
  // The address the answer being handled finally came from (after any
  // redirect); set before OnSuccess and OnFailure run.
  std::u16string responseUrl;

 private:
  std::unique_ptr<AsyncTimer> timer;
  float timerInterval = 0;
  bool emptyResponseOk = false;
  bool deleteWhenIdle = false;
  // Cleared at destruction: a heartbeat posted before it must not run.
  std::shared_ptr<BaseUpdater*> alive;
};

}  // namespace lumetra
