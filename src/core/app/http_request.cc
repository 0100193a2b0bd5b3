/*
 * Holds the parts of a request that do not depend on how it is carried: tag, listener and
 * notification, plus a process-wide watch and the version header. The watch is atomic because one
 * thread may replace it while another is checking a request.
 */
#include "src/core/app/http_request.h"

#include <atomic>

#include "src/core/app/client_version.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"

namespace lumetra {

void HttpRequest::Listener::dataAvailable(HttpRequest*) {}

HttpRequest::~HttpRequest() = default;

void HttpRequest::SetTag(int32_t tag) {
  tag_ = tag;
}

int32_t HttpRequest::GetTag() const {
  return tag_;
}

HttpRequest::Listener* HttpRequest::GetListener() const {
  return listener_;
}

void HttpRequest::SetListener(Listener* listener) {
  listener_ = listener;
}

void HttpRequest::FireReadyStateChanged(HttpRequest* request) {
  if (request->listener_)
    request->listener_->readyStateChanged(request);
}

namespace {

std::atomic<HttpRequestWatch> g_request_watch{nullptr};

}  // namespace

void SetHttpRequestWatchForTesting(HttpRequestWatch watch) {
  g_request_watch = watch;
}

bool HttpRequestWatchAllows(const std::u16string& url, const LocalReadScope& local) {
  // Loaded once, so the null test and the call use the same pointer even if the watch is removed
  // in between.
  const HttpRequestWatch watch = g_request_watch.load();
  return !watch || watch(url, local);
}

void AddClientVersionHeader(HttpRequest* request, const std::u16string& url) {
  if (!request || !IsTrustedHost(url))
    return;
  request->SetRequestHeader(kClientVersionHeader, Utf8ToWideString(kClientVersion));
}

}  // namespace lumetra
