#pragma once

// The browser host's HttpRequest, carried by the process's network thread
// (HttpTransferThread) in place of the browser's own network stack. The whole
// response body is collected in memory; the status, the response headers and
// the redirect target are kept for the caller.
//
// Threading: every operation is called on the application thread, and the
// network thread's events are posted there as tasks, so listener calls,
// Release and the deferred deletion all run on that thread. The request
// follows redirects itself, one hop at a time, deciding each on that thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/http_request.h"

namespace lumetra {

class HttpRequestIE : public HttpRequest {
 public:
  // Setting group and keys (GetSettingValue) that shape every request.
  static constexpr char16_t kSettingsGroup[] = u"HttpRequest";
  // Largest response body in bytes; a larger one fails the request.
  static constexpr char16_t kMaxBodyBytesKey[] = u"MaxBodyBytes";
  // Space-separated "host:port:connect-host:connect-port" entries that send a
  // host's connections elsewhere (tests map the maker's hosts to 127.0.0.1).
  static constexpr char16_t kConnectToKey[] = u"ConnectTo";
  static constexpr int64_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;
  static constexpr int kMaxRedirects = 20;
  // The status of a request whose body passed the size cap.
  static constexpr int32_t kStatusBodyTooLarge = 413;
  // The status of a failed or aborted transfer.
  static constexpr int32_t kStatusFailed = 404;
  // Body bytes handed to the listener per dataAvailable call at most.
  static constexpr size_t kReadPieceBytes = 16384;

  // Null when the URL is not an http or https URL, or a file URL whose file
  // |local| allows (read with "GET" only).
  static HttpRequestIE* Create(const std::u16string& url,
                               const std::u16string& method,
                               const LocalReadScope& local = LocalReadScope());

  void Release() override;
  bool SetRequestHeader(const std::u16string& name, const std::u16string& value) override;
  bool SendData(const void* bytes, size_t count) override;
  bool SendText(const std::u16string& text) override;
  bool Send() override;
  void Abort() override;
  int32_t GetReceivedSize() const override;
  int32_t GetContentLength() const override;
  int32_t GetReadyState() const override;
  bool GetStatus(int32_t* status) const override;
  bool GetResponseHeaders(std::u16string* text) const override;
  bool GetResponseHeader(const std::u16string& name, std::u16string* value) const override;
  bool GetResponseText(std::u16string* text) const override;
  const std::vector<uint8_t>& GetResponseData() const override;
  bool CopyResponseData(std::vector<uint8_t>* out) const override;
  std::vector<uint8_t>& GetResponseData() override;
  bool WasRedirected() const override;
  bool GetUrl(std::u16string* text) const override;
  bool GetFinalUrl(std::u16string* text) const override;

  // The value of header |name| in |block|: the whole name, exact case, at the
  // start of a line, then optional blanks, a colon and optional blanks; the
  // rest of that line, at least one character. False when there is none.
  static bool FindHeader(const std::string& block, const std::string& name, std::string* value);
  // The expected length a Content-Length value announces: its leading
  // decimal digits (0 when it begins with none), at most INT32_MAX.
  static int32_t ParseContentLength(const std::string& value);

 private:
  class Channel;
  friend class Channel;

  HttpRequestIE() = default;
  ~HttpRequestIE() override;

  bool StartTransfer(std::shared_ptr<const std::vector<uint8_t>> body);
  void StartHop();
  void CancelHop();
  void SetReadyState(int state);

  // Events of the current hop, on the application thread. Each returns at
  // once when the listener released the request during an earlier call.
  void OnResponse(int status, const std::string& header_block);
  void OnData(std::string data);
  void OnDone(int result, int status, const std::string& redirect_target);
  // Ends the exchange with a transfer result, walking the ready states up to 3.
  void Complete(int result);

  std::u16string url_;
  std::u16string method_;
  std::u16string redirect_target_;
  std::string hop_url_;
  std::string hop_method_;
  std::string request_headers_;  // "Name: value\r\n" lines
  std::shared_ptr<const std::vector<uint8_t>> body_;
  std::string response_headers_;
  std::vector<uint8_t> response_;
  uint32_t received_ = 0;
  int32_t expected_ = -1;
  int32_t status_ = 0;
  int ready_state_ = kReadyStateSending;
  int redirects_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool redirected_ = false;
  bool file_url_ = false;
  bool released_ = false;
  std::shared_ptr<Channel> channel_;
  uint64_t transfer_ = 0;
};

}  // namespace lumetra
