#include "src/ie/http_request_ie.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/win32/text.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/client_version.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/site_hosts.h"
#include "src/ie/http_transfer_thread.h"
#include "src/ie/thread_queue_ie.h"

namespace lumetra {

namespace {

using Result = HttpTransferSink::Result;

void PostToApplicationThread(std::function<void()> task) {
  ThreadQueueIE::Instance()->Post(std::move(task));
}

bool IsHttpUrl(const std::u16string& url) {
  return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://");
}

// Scheme, host and port: headers the caller set go only to the origin they
// were meant for.
std::string Origin(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos)
    return url;
  size_t end = url.find_first_of("/?#", start + 3);
  std::string origin = url.substr(0, end);
  return ovp::LowerAscii(origin);
}

std::vector<std::string> SplitLines(const std::string& block) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < block.size()) {
    size_t end = block.find("\r\n", pos);
    if (end == std::string::npos)
      end = block.size();
    std::string line = block.substr(pos, end - pos);
    // libcurl sends "Name;" as a header with an empty value; "Name:" would
    // remove the header instead.
    if (!line.empty() && line.back() == ' ' && line.size() >= 2 && line[line.size() - 2] == ':')
      line.replace(line.size() - 2, 2, ";");
    lines.push_back(std::move(line));
    pos = end + 2;
  }
  return lines;
}

std::string HeaderLine(const std::string& name, const std::string& value) {
  return name + ": " + value + "\r\n";
}

std::string VersionHeaderLine() {
  return HeaderLine(WideToUtf8String(kClientVersionHeader), kClientVersion);
}

int64_t MaxBodyBytes() {
  std::u16string text =
      GetSettingValue(HttpRequestIE::kSettingsGroup, HttpRequestIE::kMaxBodyBytesKey, u"");
  int64_t value = text.empty() ? 0 : std::atoll(WideToUtf8String(text).c_str());
  if (value <= 0)
    value = HttpRequestIE::kDefaultMaxBodyBytes;
  // Sizes are reported as 32-bit numbers.
  return std::min<int64_t>(value, INT32_MAX);
}

std::vector<std::string> ConnectTo() {
  std::vector<std::string> out;
  std::string text = WideToUtf8String(
      GetSettingValue(HttpRequestIE::kSettingsGroup, HttpRequestIE::kConnectToKey, u""));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos)
      end = text.size();
    if (end > pos)
      out.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

}  // namespace

// Carries one hop's events from the network thread to the application thread.
// Body data is gathered under the lock and handed over by one task at a time,
// so a busy application thread gets fewer, larger arrivals.
class HttpRequestIE::Channel : public HttpTransferSink,
                               public std::enable_shared_from_this<Channel> {
 public:
  explicit Channel(HttpRequestIE* request) : request_(request) {}

  // Application thread: no event reaches the request after this.
  void Detach() { request_ = nullptr; }

  void transferResponse(int status, std::string header_block) override {
    auto self = shared_from_this();
    PostToApplicationThread([self, status, block = std::move(header_block)] {
      if (self->request_)
        self->request_->OnResponse(status, block);
    });
  }

  void transferData(const char* data, size_t size) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pending_.append(data, size);
      if (data_posted_)
        return;
      data_posted_ = true;
    }
    auto self = shared_from_this();
    PostToApplicationThread([self] {
      std::string data;
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        data.swap(self->pending_);
        self->data_posted_ = false;
      }
      if (self->request_)
        self->request_->OnData(std::move(data));
    });
  }

  void transferDone(Result result, int status, std::string redirect_target) override {
    auto self = shared_from_this();
    PostToApplicationThread([self, result, status, target = std::move(redirect_target)] {
      if (self->request_)
        self->request_->OnDone(static_cast<int>(result), status, target);
    });
  }

 private:
  HttpRequestIE* request_;  // application thread only
  std::mutex mutex_;
  std::string pending_;
  bool data_posted_ = false;
};

HttpRequest* HttpRequest::Create(const std::u16string& url,
                                 const std::u16string& method,
                                 const LocalReadScope& local) {
  return HttpRequestIE::Create(url, method, local);
}

HttpRequestIE* HttpRequestIE::Create(const std::u16string& url,
                                     const std::u16string& method,
                                     const LocalReadScope& local) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!HttpRequestWatchAllows(url, local))
    return nullptr;
  const bool file = StartsWithNoCase(url, u"file:");
  // A local file is read only as an explicit local request, and then the
  // path that was checked is the one read.
  const std::u16string fetched = file ? local.ResolveAllowedFile(url) : url;
  if (file && (fetched.empty() || method != u"GET"))
    return nullptr;
  if (!file && !IsHttpUrl(url))
    return nullptr;
  std::string text;
  if (!WideToUtf8(fetched, text))
    return nullptr;
  std::string wire = HttpTransferThread::NormalizeUrl(text);
  if (wire.empty())
    return nullptr;
  auto* request = new HttpRequestIE();
  request->url_ = url;
  request->method_ = method;
  request->hop_url_ = wire;
  request->file_url_ = file;
  AddClientVersionHeader(request, url);
  return request;
}

HttpRequestIE::~HttpRequestIE() {
  CancelHop();
}

void HttpRequestIE::Release() {
  DCHECK_ON_APPLICATION_THREAD();
  if (released_)
    return;
  Abort();
  released_ = true;
  // A network event or listener call may be on the stack right now; the
  // request must outlive it, so it goes at the next turn of the queue.
  PostToApplicationThread([this] { delete this; });
}

bool HttpRequestIE::SetRequestHeader(const std::u16string& name, const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  std::string name8, value8;
  if (!WideToUtf8(name, name8) || !WideToUtf8(value, value8))
    return false;
  // A line break would let the text start headers of its own.
  if (name8.empty() || name8.find_first_of(":\r\n") != std::string::npos ||
      value8.find_first_of("\r\n") != std::string::npos)
    return false;
  request_headers_ += HeaderLine(name8, value8);
  return true;
}

bool HttpRequestIE::SendData(const void* bytes, size_t count) {
  DCHECK_ON_APPLICATION_THREAD();
  const auto* begin = static_cast<const uint8_t*>(bytes);
  auto body = std::make_shared<std::vector<uint8_t>>(begin, begin + (bytes ? count : 0));
  return StartTransfer(std::move(body));
}

bool HttpRequestIE::SendText(const std::u16string& text) {
  DCHECK_ON_APPLICATION_THREAD();
  std::string utf8;
  if (!WideToUtf8(text, utf8))
    return false;
  return SendData(utf8.data(), utf8.size());
}

bool HttpRequestIE::Send() {
  DCHECK_ON_APPLICATION_THREAD();
  return StartTransfer(nullptr);
}

bool HttpRequestIE::StartTransfer(std::shared_ptr<const std::vector<uint8_t>> body) {
  // A request is sent once; a repeat needs a new request.
  if (started_ || released_)
    return false;
  started_ = true;
  hop_method_ = WideToUtf8String(method_);
  body_ = std::move(body);
  StartHop();
  return true;
}

void HttpRequestIE::StartHop() {
  HttpTransferSpec spec;
  spec.url = hop_url_;
  spec.method = hop_method_;
  spec.headers = SplitLines(request_headers_);
  if (hop_method_ == "POST" || hop_method_ == "PUT")
    spec.body = body_;
  spec.connect_to = ConnectTo();
  spec.max_body_bytes = MaxBodyBytes();
  channel_ = std::make_shared<Channel>(this);
  // The one network thread reads local files too: a named pipe would hold
  // it, and every request of the process, for ever, and a device never ends.
  if (file_url_ && !IsFile(FileUrlToPath(Utf8ToWideString(hop_url_)))) {
    channel_->transferDone(HttpTransferSink::Result::kFailed, 0, {});
    return;
  }
  transfer_ = HttpTransferThread::Instance().Start(std::move(spec), channel_);
}

void HttpRequestIE::CancelHop() {
  if (!channel_)
    return;
  channel_->Detach();
  channel_.reset();
  HttpTransferThread::Instance().Cancel(transfer_);
  transfer_ = 0;
}

void HttpRequestIE::Abort() {
  DCHECK_ON_APPLICATION_THREAD();
  SetListener(nullptr);
  if (started_ && !finished_) {
    CancelHop();
    Complete(static_cast<int>(Result::kFailed));
  }
}

int32_t HttpRequestIE::GetReceivedSize() const {
  return static_cast<int32_t>(received_);
}

int32_t HttpRequestIE::GetContentLength() const {
  return expected_;
}

int32_t HttpRequestIE::GetReadyState() const {
  return ready_state_;
}

bool HttpRequestIE::GetStatus(int32_t* status) const {
  *status = status_;
  return true;
}

bool HttpRequestIE::GetResponseHeaders(std::u16string* text) const {
  *text = Utf8ToWideString(response_headers_);
  return true;
}

bool HttpRequestIE::GetResponseHeader(const std::u16string& name, std::u16string* value) const {
  std::string found;
  if (!FindHeader(response_headers_, WideToUtf8String(name), &found))
    return false;
  *value = Utf8ToWideString(found);
  return true;
}

bool HttpRequestIE::GetResponseText(std::u16string* text) const {
  std::string utf8(response_.begin(), response_.end());
  if (!Utf8ToWide(*text, utf8))
    text->clear();
  return true;
}

const std::vector<uint8_t>& HttpRequestIE::GetResponseData() const {
  return response_;
}

bool HttpRequestIE::CopyResponseData(std::vector<uint8_t>* out) const {
  *out = response_;
  return true;
}

std::vector<uint8_t>& HttpRequestIE::GetResponseData() {
  return response_;
}

bool HttpRequestIE::WasRedirected() const {
  return redirected_;
}

bool HttpRequestIE::GetUrl(std::u16string* text) const {
  *text = url_;
  return true;
}

bool HttpRequestIE::GetFinalUrl(std::u16string* text) const {
  if (redirected_) {
    *text = redirect_target_;
    return true;
  }
  return GetUrl(text);
}

bool HttpRequestIE::FindHeader(const std::string& block,
                               const std::string& name,
                               std::string* value) {
  if (name.empty())
    return false;
  size_t line = 0;
  while (line < block.size()) {
    size_t end = block.find_first_of("\r\n", line);
    if (end == std::string::npos)
      end = block.size();
    if (end - line > name.size() && block.compare(line, name.size(), name) == 0) {
      size_t pos = line + name.size();
      while (pos < end && (block[pos] == ' ' || block[pos] == '\t'))
        ++pos;
      if (pos < end && block[pos] == ':') {
        ++pos;
        while (pos < end && (block[pos] == ' ' || block[pos] == '\t'))
          ++pos;
        if (pos < end) {
          *value = block.substr(pos, end - pos);
          return true;
        }
      }
    }
    line = end + 1;
  }
  return false;
}

int32_t HttpRequestIE::ParseContentLength(const std::string& value) {
  int64_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9')
      break;
    length = std::min<int64_t>(length * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(length);
}

void HttpRequestIE::SetReadyState(int state) {
  ready_state_ = state;
  FireReadyStateChanged(this);
}

void HttpRequestIE::OnResponse(int status, const std::string& header_block) {
  DCHECK_ON_APPLICATION_THREAD();
  if (released_ || finished_)
    return;
  status_ = status;
  std::string length;
  if (FindHeader(header_block, "Content-Length", &length)) {
    expected_ = ParseContentLength(length);
    // Only a reservation, bounded by the cap the body must keep anyway.
    response_.reserve(static_cast<size_t>(std::min<int64_t>(expected_, MaxBodyBytes())));
  }
  response_headers_ = header_block;
  SetReadyState(kReadyStateResponse);
}

void HttpRequestIE::OnData(std::string data) {
  DCHECK_ON_APPLICATION_THREAD();
  if (released_ || finished_ || data.empty())
    return;
  if (ready_state_ == kReadyStateSending) {
    SetReadyState(kReadyStateResponse);
    if (released_)
      return;
  }
  SetReadyState(kReadyStateReceiving);
  for (size_t pos = 0; pos < data.size() && !released_; pos += kReadPieceBytes) {
    size_t n = std::min(kReadPieceBytes, data.size() - pos);
    response_.insert(response_.end(), data.begin() + pos, data.begin() + pos + n);
    received_ += static_cast<uint32_t>(n);
    if (Listener* listener = GetListener())
      listener->dataAvailable(this);
  }
}

void HttpRequestIE::OnDone(int result, int status, const std::string& redirect_target) {
  DCHECK_ON_APPLICATION_THREAD();
  if (released_ || finished_)
    return;
  channel_.reset();
  transfer_ = 0;
  if (static_cast<Result>(result) != Result::kRedirect) {
    Complete(result);
    return;
  }
  std::u16string target = Utf8ToWideString(redirect_target);
  // Only the web is reachable from a redirect, never a local file.
  if (!IsHttpUrl(target) || redirects_ >= kMaxRedirects) {
    Complete(static_cast<int>(Result::kFailed));
    return;
  }
  redirected_ = true;
  redirect_target_ = target;
  if (IsPhotoUnavailableImage(target)) {
    Complete(static_cast<int>(Result::kFailed));
    return;
  }
  ++redirects_;
  // As browsers do: a 303 fetches the target with GET, and so do 301 and 302
  // after a POST; 307 and 308 repeat the method and its body.
  if ((status == 303 && hop_method_ != "GET") ||
      ((status == 301 || status == 302) && hop_method_ == "POST")) {
    hop_method_ = "GET";
    body_.reset();
  }
  if (Origin(redirect_target) != Origin(hop_url_)) {
    request_headers_.clear();
    if (IsTrustedHost(target))
      request_headers_ = VersionHeaderLine();
  }
  hop_url_ = redirect_target;
  StartHop();
}

void HttpRequestIE::Complete(int result) {
  finished_ = true;
  switch (static_cast<Result>(result)) {
    case Result::kOk:
      expected_ = static_cast<int32_t>(received_);
      // A file read has no answer of its own: it succeeded when it ended
      // without error, except that a folder reads as nothing at all.
      if (file_url_)
        status_ = IsDirectory(FileUrlToPath(Utf8ToWideString(hop_url_))) ? kStatusFailed : 200;
      break;
    case Result::kNotOk:
      break;
    case Result::kTooLarge:
      status_ = kStatusBodyTooLarge;
      break;
    case Result::kFailed:
    case Result::kRedirect:
      status_ = kStatusFailed;
      break;
  }
  // The listener sees every state on the way to done, also after a failure
  // before any response.
  if (ready_state_ < kReadyStateResponse) {
    SetReadyState(kReadyStateResponse);
    if (released_)
      return;
  }
  if (ready_state_ < kReadyStateReceiving) {
    SetReadyState(kReadyStateReceiving);
    if (released_)
      return;
  }
  SetReadyState(kReadyStateDone);
}

}  // namespace lumetra
