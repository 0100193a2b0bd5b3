#include "src/core/app/http_request.h"

#include "src/core/feeds/site_hosts.h"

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

void AddClientVersionHeader(HttpRequest* request, const std::u16string& url) {
  if (!request || !IsTrustedHost(url))
    return;
  std::u16string version(kClientVersionText, kClientVersionText + sizeof(kClientVersionText) - 1);
  request->SetRequestHeader(kClientVersionHeader, version);
}

}  // namespace lumetra
