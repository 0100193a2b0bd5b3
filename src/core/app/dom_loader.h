#pragma once

// Fetches one URL over HTTP (a local file only as AllowLocalRead says) and
// turns the answer into a document (XML, or offline HTML), parsing it off the
// application thread. The caller's function
// hears of a load twice when it parses (status 1 on the parse thread, then 2
// on the application thread) or once when it fails (status 0, application
// thread).
//
// Threading: Create, Start and Cancel run on the application thread, and so
// do the request's notifications and the deletion. The status 1 report runs
// on the parse thread concurrently with the application thread; it may touch
// only the document, the result and the caller's own parse results. The
// loader is freed only through Cancel, never by deleting it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/app/http_request.h"

namespace lumetra {

class DomLoader;

// The answer's body as text, decoded from UTF-8 (empty when it is not UTF-8).
// A load keeps the body's bytes and decodes them only when the text is read:
// feeds are read from the document, and a large feed's text is twice the
// size of its bytes. Copies share the bytes; each decodes on its own first
// read, so a copy may be read on its own thread.
class DomLoaderText {
 public:
  DomLoaderText() = default;
  DomLoaderText(std::u16string text);  // NOLINT: text that is decoded already
  static DomLoaderText FromUtf8(std::shared_ptr<const std::vector<uint8_t>> bytes);

  bool empty() const;
  const std::u16string& get() const;
  operator const std::u16string&() const { return get(); }  // NOLINT

 private:
  mutable std::shared_ptr<const std::vector<uint8_t>> bytes_;
  mutable std::u16string text_;
  mutable bool decoded_ = true;
};

// What the caller's function receives.
struct DomLoaderResults {
  // Presence bits: which fields are set.
  static constexpr uint32_t kHasStatus = 0x1;
  static constexpr uint32_t kHasLoader = 0x2;
  static constexpr uint32_t kHasText = 0x4;
  static constexpr uint32_t kHasDocument = 0x8;
  static constexpr uint32_t kHasUrl = 0x10;
  // Also set by a callback that leaves a new user data value.
  static constexpr uint32_t kHasUserData = 0x20;

  static constexpr int32_t kFailed = 0;
  static constexpr int32_t kParsed = 1;     // on the parse thread
  static constexpr int32_t kCompleted = 2;  // on the application thread

  uint32_t presence = 0;
  int32_t status = kFailed;
  DomLoader* loader = nullptr;
  DomLoaderText text;
  std::u16string url;
  DomDocumentPtr document;
  uintptr_t user_data = 0;
};

class DomLoader : public HttpRequest::Listener {
 public:
  using Callback = std::function<void(DomLoaderResults&)>;
  // Called when the loader goes before its last report, so that its owner
  // forgets it. Whatever the function holds stays alive until the last
  // report or that call, whichever comes first.
  using ReleaseCallback = std::function<void()>;

  // The parse job that travels to the parse thread and back.
  struct DomLoaderData_ {
    DomLoader* loader = nullptr;
    DomLoaderText text;
    std::u16string url;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    bool html = false;
    std::string charset;  // from the answer's Content-Type; may be empty
    DomDocumentPtr document;
  };

  // A new loader, not yet started. |callback| must not be empty;
  // |on_release| may be.
  static DomLoader* Create(const std::u16string& url,
                           bool html,
                           Callback callback,
                           uintptr_t user_data,
                           ReleaseCallback on_release);

  void dataAvailable(HttpRequest* request) override;
  void readyStateChanged(HttpRequest* request) override = 0;
  virtual ~DomLoader();
  // Builds the result and reports it (unless cancelled).
  virtual void Finish(int32_t status,
                      DomLoaderText text,
                      const std::u16string& url,
                      const DomDocumentPtr& document);
  // Lets the load read the local files |scope| allows; without this call a
  // "file:" URL is not loaded at all. Before Start.
  void AllowLocalRead(const LocalReadScope& scope) { local_ = scope; }
  // True when the request was created and sent.
  virtual bool Start();
  // Nothing more is reported; the loader deletes itself later on the
  // application thread.
  virtual void Cancel() = 0;
  // Aborts and releases the request.
  virtual void ReleaseRequest();
  virtual void FillResult(DomLoaderResults& result,
                          int32_t status,
                          DomLoaderText text,
                          const std::u16string& url,
                          const DomDocumentPtr& document);

  bool cancelled() const { return cancelled_.load(); }

 protected:
  DomLoader(const std::u16string& url,
            bool html,
            Callback callback,
            uintptr_t user_data,
            ReleaseCallback on_release);

  std::u16string url_;
  bool html_;
  HttpRequest* request_ = nullptr;
  Callback callback_;
  uintptr_t user_data_;
  std::atomic<bool> cancelled_{false};
  ReleaseCallback on_release_;
  LocalReadScope local_;
};

// The document of |bytes|: offline HTML when |html| (decoded by |charset|
// when the answer declared one), else XML (white space kept). Empty when
// parsing fails, also for no bytes at all.
DomDocumentPtr ParseDocumentBytes(const std::vector<uint8_t>& bytes,
                                  bool html,
                                  const std::string& charset = std::string());

}  // namespace lumetra
