#include "src/core/app/dom_loader.h"

#include <utility>

#include "src/core/app/application_thread.h"

namespace lumetra {

DomLoader::DomLoader(const std::u16string& url,
                     bool html,
                     Callback callback,
                     uintptr_t user_data,
                     ReleaseCallback on_release)
    : url_(url),
      html_(html),
      callback_(std::move(callback)),
      user_data_(user_data),
      on_release_(std::move(on_release)) {}

DomLoader::~DomLoader() {
  ReleaseRequest();
  // Ending before the last report: the owner must forget its running load.
  if (on_release_) {
    ReleaseCallback on_release = std::move(on_release_);
    on_release_ = nullptr;
    on_release();
  }
  callback_ = nullptr;
}

void DomLoader::dataAvailable(HttpRequest*) {}

bool DomLoader::Start() {
  DCHECK_ON_APPLICATION_THREAD();
  request_ = HttpRequest::Create(url_, u"GET", local_);
  if (!request_)
    return false;
  request_->SetListener(this);
  return request_->Send();
}

void DomLoader::ReleaseRequest() {
  if (!request_)
    return;
  HttpRequest* request = request_;
  request_ = nullptr;
  request->Abort();
  request->Release();
}

void DomLoader::FillResult(DomLoaderResults& result,
                           int32_t status,
                           std::u16string text,
                           const std::u16string& url,
                           const DomDocumentPtr& document) {
  result.presence = DomLoaderResults::kHasStatus | DomLoaderResults::kHasLoader;
  result.status = status;
  result.loader = this;
  result.text = std::move(text);
  result.url = url;
  result.document = document;
  result.user_data = user_data_;
  if (result.user_data)
    result.presence |= DomLoaderResults::kHasUserData;
  if (!result.text.empty())
    result.presence |= DomLoaderResults::kHasText;
  if (!result.url.empty())
    result.presence |= DomLoaderResults::kHasUrl;
  if (result.document)
    result.presence |= DomLoaderResults::kHasDocument;
}

void DomLoader::Finish(int32_t status,
                       std::u16string text,
                       const std::u16string& url,
                       const DomDocumentPtr& document) {
  DomLoaderResults result;
  FillResult(result, status, std::move(text), url, document);
  if (!cancelled())
    callback_(result);
  if (status == DomLoaderResults::kFailed || status == DomLoaderResults::kCompleted) {
    callback_ = nullptr;
    on_release_ = nullptr;
  }
  if (result.presence & DomLoaderResults::kHasUserData)
    user_data_ = result.user_data;
}

}  // namespace lumetra
