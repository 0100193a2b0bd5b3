#pragma once

// One layout style sheet, fetched once per process by its expanded address,
// with the style sheets it includes spliced in and compiled on first demand.
// Loaders are shared and never removed: a style sheet that failed stays
// failed, and every later request for its address gets the same loader.
//
// Threading: Create and CreateWithDependent on any thread (the registry
// mutex is always taken before a loader's lock); the download starts and
// ends on the application thread; parsing, splicing and compiling run on
// the layout worker pool. Listeners are told exactly once, without a lock
// held, on the thread that finished the loader (a layout worker) or at once
// on the caller's thread from AddListener. GetTransform on any thread.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/core/app/dom_document.h"
#include "src/core/app/http_request.h"
#include "src/core/app/xsl_transform.h"

namespace lumetra {

// The installation's default style sheet; the built-in one when the
// installation has none.
inline constexpr char16_t kDefaultResourceStyleSheet[] = u"resource:/default.xslt";

// The address a layout style sheet is fetched from: "resource:" names
// resolved to the installation's files, "$(sys.locale)" replaced by the
// process locale ("default" for local files) and "$(sys.client-version)"
// by the client version number.
std::u16string ExpandLayoutUrl(const std::u16string& address);

// Replaces every occurrence of |pattern| in |text|, left to right, each
// search starting after the previous replacement.
void ReplaceAll(std::u16string& text, const std::u16string& pattern,
                const std::u16string& replacement);

class XsltLoader : public HttpRequest::Listener {
 public:
  class XsltListener {
   public:
    virtual void xsltLoaded(XsltLoader* loader) = 0;

   protected:
    virtual ~XsltListener() = default;
  };

  // Includes nested deeper than this fail the including style sheet.
  static constexpr int kMaxIncludeDepth = 16;

  static std::shared_ptr<XsltLoader> Create(const std::u16string& address);
  // The shared loader of the expanded address; |dependent| (may be null)
  // is told through CompileXslt when this one finishes.
  static std::shared_ptr<XsltLoader> CreateWithDependent(const std::u16string& address,
                                                         XsltLoader* dependent);

  ~XsltLoader() override;
  XsltLoader(const XsltLoader&) = delete;
  XsltLoader& operator=(const XsltLoader&) = delete;

  // Tells |listener| at once when finished, else once it is.
  void AddListener(XsltListener* listener);
  // The compiled transform, or null (not finished, no document, or the
  // style sheet does not compile). The loader keeps it.
  XslTransform* GetTransform();

  const std::u16string& address() const { return address_; }
  bool finished();
  // The style sheet with its includes spliced in; empty while loading and
  // after a failure.
  DomDocumentPtr document();

  // HttpRequest::Listener.
  void readyStateChanged(HttpRequest* request) override;

 private:
  XsltLoader(std::u16string address, int depth);

  void StartLoad();
  // The built-in text for the default resource address when nothing was
  // read; otherwise nothing.
  void TakeBuiltInWhenMissing();
  void ParseDom();
  void CompileXslt();
  // True when |loader| waits, directly or through its own dependents, for
  // this one: including it would never finish.
  bool IsWaitedOnBy(XsltLoader* loader);
  void SpliceInclude(const DomNodePtr& root, const DomNodePtr& include, XsltLoader& included);

  const std::u16string address_;
  // Includes between this loader and the first style sheet that named it.
  const int depth_;
  HttpRequest* request_ = nullptr;
  std::vector<uint8_t> bytes_;

  std::mutex lock_;
  std::vector<std::pair<DomNodePtr, std::shared_ptr<XsltLoader>>> includes_;
  std::vector<XsltLoader*> dependents_;
  DomDocumentPtr document_;
  std::unique_ptr<XslTransform> transform_;
  // ParseDom stored its result (possibly none).
  bool parsed_ = false;
  // An include could not be used (a cycle, or nested too deep).
  bool include_refused_ = false;
  bool compiled_ = false;
  bool finished_ = false;
  std::vector<XsltListener*> listeners_;
};

}  // namespace lumetra
