#pragma once

// One asynchronous HTTP exchange (or, when the caller's scope allows it, the
// read of a local file). The caller creates it, sets a listener, adds
// headers, sends exactly once, reads the answer at ready state 3 and gives it
// up with Release.
//
// Threading: created, sent, read and released on the application thread; every
// listener call arrives there. Release defers the deletion to a task on that
// thread, so a request is never deleted inside one of its own notifications.

#include <cstdint>
#include <string>
#include <vector>

#include "src/core/app/local_read_scope.h"

namespace lumetra {

class HttpRequest {
 public:
  class Listener {
   public:
    // After each piece of the response body has been added to the request.
    virtual void dataAvailable(HttpRequest* request);
    virtual void readyStateChanged(HttpRequest* request) = 0;

   protected:
    virtual ~Listener() = default;
  };

  // Ready states; the state never goes back.
  static constexpr int kReadyStateSending = 0;
  static constexpr int kReadyStateResponse = 1;
  static constexpr int kReadyStateReceiving = 2;
  static constexpr int kReadyStateDone = 3;

  // A new request for |url| with |method| ("GET", "POST" or "PUT"), not yet
  // sent, or null when the URL cannot be carried. Only http and https are
  // fetched: a "file:" URL is read only when |local| allows its file, and
  // only with "GET"; redirects never lead to a local file. Implemented by the
  // browser host; it adds the client-version header for the maker's own
  // sites.
  static HttpRequest* Create(const std::u16string& url,
                             const std::u16string& method,
                             const LocalReadScope& local = LocalReadScope());

  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  virtual void Release() = 0;
  virtual bool SetRequestHeader(const std::u16string& name, const std::u16string& value) = 0;
  virtual bool SendData(const void* bytes, size_t count) = 0;
  virtual bool SendText(const std::u16string& text) = 0;
  virtual bool Send() = 0;
  virtual void Abort() = 0;
  virtual void SetTag(int32_t tag);
  virtual int32_t GetTag() const;
  virtual int32_t GetReceivedSize() const = 0;
  virtual int32_t GetContentLength() const = 0;
  virtual int32_t GetReadyState() const = 0;
  virtual Listener* GetListener() const;
  virtual void SetListener(Listener* listener);
  virtual bool GetStatus(int32_t* status) const = 0;
  virtual bool GetResponseHeaders(std::u16string* text) const = 0;
  virtual bool GetResponseHeader(const std::u16string& name, std::u16string* value) const = 0;
  virtual bool GetResponseText(std::u16string* text) const = 0;
  virtual const std::vector<uint8_t>& GetResponseData() const = 0;
  virtual bool CopyResponseData(std::vector<uint8_t>* out) const = 0;
  virtual std::vector<uint8_t>& GetResponseData() = 0;
  virtual bool WasRedirected() const = 0;
  virtual bool GetUrl(std::u16string* text) const = 0;
  virtual bool GetFinalUrl(std::u16string* text) const = 0;

  // Calls the listener's readyStateChanged with |request| when one is set.
  static void FireReadyStateChanged(HttpRequest* request);

 protected:
  HttpRequest() = default;
  // Only the deferred deletion that Release posts deletes a request.
  virtual ~HttpRequest();

 private:
  int32_t tag_ = 0;
  Listener* listener_ = nullptr;
};

// Sees every request before it is made: its URL and the local files it may
// read. For fuzzers and tests that check what outside input can reach;
// answering false refuses the request (Create gives null). One at a time,
// any thread; null removes it.
using HttpRequestWatch = bool (*)(const std::u16string& url, const LocalReadScope& local);
void SetHttpRequestWatchForTesting(HttpRequestWatch watch);
// What the watch answers; true while there is none. Called by Create.
bool HttpRequestWatchAllows(const std::u16string& url, const LocalReadScope& local);

inline constexpr char16_t kClientVersionHeader[] = u"X-Orvella-Version";

// Sets "X-Orvella-Version" on |request| when |url| is one of the maker's own
// sites (IsTrustedHost); adds nothing for any other URL.
void AddClientVersionHeader(HttpRequest* request, const std::u16string& url);

}  // namespace lumetra
