/*
 * Fetches a URL with one GET request and reports results to a callback, with UTF-8 response text
 * decoded when first read. Start makes the loader the request's listener; Finish passes on a
 * report, and a failed or completed one drops both callbacks. Destruction gives up the request
 * and, if no such final report came, runs the release callback. Text, URL and document travel in a
 * DomLoaderResults whose presence bits say which are set.
 */
#include "src/core/app/dom_loader.h"

#include <string_view>
#include <utility>

#include "platform/win32/text.h"
#include "src/core/app/application_thread.h"

namespace lumetra {

namespace {

std::string_view View(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

DomLoaderText::DomLoaderText(std::u16string text) : text_(std::move(text)) {}

DomLoaderText DomLoaderText::FromUtf8(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  DomLoaderText text;
  // Null or empty bytes leave the text as constructed, so bytes_ is set whenever this function
  // clears decoded_.
  if (bytes && !bytes->empty()) {
    text.bytes_ = std::move(bytes);
    text.decoded_ = false;
  }
  return text;
}

bool DomLoaderText::empty() const {
  if (decoded_)
    return text_.empty();
  // Undecoded bytes are never empty; they decode to nothing only when they
  // are not UTF-8.
  return !ovp::IsWellFormedUtf8(View(*bytes_));
}

const std::u16string& DomLoaderText::get() const {
  if (!decoded_) {
    if (!ovp::Utf8ToUtf16(View(*bytes_), text_))
      text_.clear();
    bytes_.reset();
    decoded_ = true;
  }
  return text_;
}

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
    // Moved out before the call, so on_release_ is already clear while the owner's code runs.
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
  // Set before Send, so that no event of the sent request comes without a listener.
  request_->SetListener(this);
  return request_->Send();
}

void DomLoader::ReleaseRequest() {
  if (!request_)
    return;
  // request_ is cleared first, so a nested call made during Abort returns early instead of
  // releasing twice.
  HttpRequest* request = request_;
  request_ = nullptr;
  request->Abort();
  request->Release();
}

void DomLoader::FillResult(DomLoaderResults& result,
                           int32_t status,
                           DomLoaderText text,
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
                       DomLoaderText text,
                       const std::u16string& url,
                       const DomDocumentPtr& document) {
  DomLoaderResults result;
  FillResult(result, status, std::move(text), url, document);
  if (!cancelled())
    callback_(result);
  // Reached by a cancelled loader too; other statuses keep both callbacks for a later report.
  if (status == DomLoaderResults::kFailed || status == DomLoaderResults::kCompleted) {
    callback_ = nullptr;
    on_release_ = nullptr;
  }
  // A value the callback put in the result is carried to the next report.
  if (result.presence & DomLoaderResults::kHasUserData)
    user_data_ = result.user_data;
}

}  // namespace lumetra
