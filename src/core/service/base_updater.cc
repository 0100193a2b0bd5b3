/*
 * Posts protocol messages and follows each one to its end: PostToService enters a request in
 * requestsInFlight, readyStateChanged picks it up once it is done, and HandleResponse sorts the
 * answer into OnSuccess or OnFailure. The list marks which requests still need a Release, and it
 * tells DeleteWhenIdle whether destruction has to wait. Heartbeats take a separate path, from the
 * timer through a posted task to HeartbeatImpl. Both hops check the shared alive pointer, so
 * neither runs on a destroyed updater.
 */
#include "src/core/service/base_updater.h"

#include <algorithm>

#include "src/core/app/async_timer.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/app_data.h"
#include "src/core/app/file_utils.h"
#include "src/core/service/message_files.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/service_time.h"

namespace lumetra {

BaseUpdater::BaseUpdater(bool empty_response_ok, float interval_seconds)
    : timerInterval(interval_seconds),
      emptyResponseOk(empty_response_ok),
      alive(std::make_shared<BaseUpdater*>(this)) {
  // An interval of zero or less makes no timer here; a later StartTimer would then use the default
  // period.
  if (timerInterval > 0)
    StartTimer();
}

BaseUpdater::~BaseUpdater() {
  *alive = nullptr;
  StopTimer();
  for (HttpRequest* request : requestsInFlight) {
    // The listener goes first, so that a state change caused by Abort cannot call back into the
    // updater being destroyed.
    request->SetListener(nullptr);
    request->Abort();
    request->Release();
  }
  requestsInFlight.clear();
}

void BaseUpdater::dataAvailable(HttpRequest*) {}

void BaseUpdater::readyStateChanged(HttpRequest* request) {
  if (request->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  auto found = std::find(requestsInFlight.begin(), requestsInFlight.end(), request);
  if (found != requestsInFlight.end()) {
    // The request is released only after the handler returns, because HandleResponse still reads
    // the body, status and address from it.
    HandleResponse(request);
    request->Release();
    // The handler may have started requests of its own: find ours again.
    requestsInFlight.erase(std::find(requestsInFlight.begin(), requestsInFlight.end(), request));
  } else {
    request->Release();
  }
  // This stays the last step, since no member may be touched after it. With two requests in
  // flight, the first completion leaves one in the list and only the second deletes the updater.
  if (deleteWhenIdle && requestsInFlight.empty())
    delete this;
}

void BaseUpdater::StopTimer() {
  if (!timer)
    return;
  timer->Stop();
  timer.reset();
}

void BaseUpdater::DeleteWhenIdle(BaseUpdater* updater) {
  if (!updater)
    return;
  if (updater->requestsInFlight.empty())
    delete updater;
  else
    updater->deleteWhenIdle = true;
}

void BaseUpdater::StartTimer() {
  if (timerInterval <= 0)
    timerInterval = kDefaultIntervalSeconds;
  if (!timer) {
    // A tick posted just before the timer stops still runs: it must find
    // out whether the updater still exists.
    std::weak_ptr<BaseUpdater*> weak = alive;
    timer.reset(AsyncTimer::Create(
        [weak] {
          if (auto self = weak.lock(); self && *self)
            (*self)->Heartbeat();
        },
        timerInterval, true));
    if (!timer)
      return;
  }
  timer->Start();
}

void BaseUpdater::Heartbeat() {
  std::weak_ptr<BaseUpdater*> weak = alive;
  ApplicationQueue()->Post([weak] {
    if (auto self = weak.lock(); self && *self)
      (*self)->HeartbeatImpl();
  });
}

bool BaseUpdater::PostToService(OrvellaService service,
                                const Headers& headers,
                                const std::vector<uint8_t>& body) {
  url = PyrraxConfig::Instance().GetServiceUrl(service);
  HttpRequest* request = HttpRequest::Create(url, u"POST");
  if (!request)
    return false;
  // Entered before sending, so that a completion arriving from inside Send would already be found
  // by readyStateChanged.
  requestsInFlight.push_back(request);
  request->SetListener(this);
  for (const auto& [name, value] : headers)
    request->SetRequestHeader(name, value);
  if (body.empty())
    request->Send();
  else
    request->SendData(body.data(), body.size());
  return true;
}

bool BaseUpdater::SaveAndPostLog(const std::u16string& prefix, const std::vector<uint8_t>& bytes,
                                 const Headers& headers, std::u16string& path) {
  path = WriteNewMessageFile(AppData::Instance().GetActivityLogFolder(), prefix, GetTimestamp(),
                             bytes);
  return PostToService(kServicePyrraxLog, headers, bytes);
}

bool BaseUpdater::UploadLog(const std::u16string& prefix, const UserActivityLog& log,
                            std::u16string& path) {
  MessageBytes bytes;
  SerializeGzipMessage(log, bytes);
  const Headers headers = {
      {u"Content-Type", kBinaryContentType},
      {u"Content-Encoding", kGzipEncoding},
      {u"Connection", kConnectionClose},
  };
  if (SaveAndPostLog(prefix, bytes, headers, path))
    return true;
  if (!path.empty())
    DeleteFileAt(path);
  path.clear();
  return false;
}

void BaseUpdater::HandleResponse(HttpRequest* request) {
  std::u16string text;
  request->GetResponseText(&text);
  std::vector<uint8_t> bytes;
  request->CopyResponseData(&bytes);
  int32_t status = 0;
  // An unreadable status becomes 0, which the test below counts as a failure.
  if (!request->GetStatus(&status))
    status = 0;
  responseUrl.clear();
  if (!request->GetFinalUrl(&responseUrl))
    request->GetUrl(&responseUrl);
  // For example, 404 fails whatever its body, 200 with 12 bytes succeeds, and 204 with no body
  // succeeds only when emptyResponseOk is set.
  if (status == 0 || status >= 400) {
    OnFailure(text, status);
  } else if (bytes.empty() && !emptyResponseOk) {
    OnFailure(text, status);
  } else {
    OnSuccess(text, bytes);
  }
}

}  // namespace lumetra
