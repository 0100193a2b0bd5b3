/*
 * Loads XSLT style sheets, one shared loader per expanded address, and makes each into a single
 * document with its includes copied in. A load starts on the application thread, fetches the
 * bytes, then parses on a worker, which creates loaders for the included sheets. A loader finishes
 * once all the includes it recorded have finished; it then wakes the loaders waiting for it and
 * tells its listeners. The state shared between threads is guarded by each loader's lock, taken
 * after the registry's mutex and, between loaders, from the including sheet to the included one.
 */
#include "src/core/layout/xslt_loader.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/app/client_version.h"
#include "src/core/app/dom_node.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/locale.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/url.h"
#include "src/core/app/worker_pool.h"
#include "src/core/app/xml_document.h"
#include "src/core/app/xml_namespaces.h"
#include "src/core/layout/default_layout_sheet.h"

namespace lumetra {

namespace {

// Entries are never removed, which keeps the bare loader pointers in posted tasks and dependents_
// valid. It also means that a failed sheet stays failed for the life of the process.
struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<XsltLoader>> loaders;
};

Registry& GetRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

// Read once, so the same address always expands to the same registry key even if the locale
// changes later.
const std::u16string& ProcessLocale() {
  static const std::u16string* locale = new std::u16string(GetLocale());
  return *locale;
}

}  // namespace

void ReplaceAll(std::u16string& text, const std::u16string& pattern,
                const std::u16string& replacement) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (pattern.empty())
    return;
  size_t at = 0;
  while ((at = text.find(pattern, at)) != std::u16string::npos) {
    text.replace(at, pattern.size(), replacement);
    // Continues behind the inserted text, so a replacement that contains the pattern is not
    // expanded again: "a" to "aa" turns "aba" into "aabaa".
    at += replacement.size();
  }
}

std::u16string ExpandLayoutUrl(const std::u16string& address) {
  std::u16string result = ResolveUrl(u"", address);
  const std::u16string locale = StartsWith(result, u"file:") ? u"default" : ProcessLocale();
  ReplaceAll(result, u"$(sys.locale)", locale);
  ReplaceAll(result, u"$(sys.client-version)", IntToWString(kClientVersionNumber));
  return result;
}

XsltLoader::XsltLoader(std::u16string address, int depth)
    : address_(std::move(address)), depth_(depth) {}

XsltLoader::~XsltLoader() = default;

std::shared_ptr<XsltLoader> XsltLoader::Create(const std::u16string& address) {
  return CreateWithDependent(address, nullptr);
}

std::shared_ptr<XsltLoader> XsltLoader::CreateWithDependent(const std::u16string& address,
                                                            XsltLoader* dependent) {
  const std::u16string expanded = ExpandLayoutUrl(address);
  Registry& registry = GetRegistry();
  std::shared_ptr<XsltLoader> loader;
  bool created = false;
  {
    std::lock_guard<std::mutex> hold(registry.mutex);
    auto found = std::find_if(registry.loaders.begin(), registry.loaders.end(),
                              [&](const auto& entry) { return entry->address_ == expanded; });
    if (found != registry.loaders.end()) {
      loader = *found;
    } else {
      // The depth is fixed by whoever asks first: a sheet created directly has depth 0 and keeps
      // it when another sheet includes it later.
      loader.reset(new XsltLoader(expanded, dependent ? dependent->depth_ + 1 : 0));
      registry.loaders.push_back(loader);
      created = true;
    }
    // Checking finished_ and joining dependents_ under one lock means a wake-up cannot be missed:
    // either the loader is already finished, or it will find the dependent in its list.
    if (dependent) {
      std::lock_guard<std::mutex> own(loader->lock_);
      if (!loader->finished_)
        loader->dependents_.push_back(dependent);
    }
  }
  // Only the call that made the loader posts the load, so each sheet is fetched once however many
  // callers share it.
  if (created)
    ApplicationQueue()->Post([loader] { loader->StartLoad(); });
  return loader;
}

void XsltLoader::StartLoad() {
  DCHECK_ON_APPLICATION_THREAD();
  // Local style sheets come only from the installation; a feed naming any
  // other file gets no request and fails like a missing one.
  HttpRequest* request = HttpRequest::Create(address_, u"GET", LocalReadScope::ForInstallation());
  if (request) {
    // Must be set before Send, because readyStateChanged ignores requests other than request_.
    request_ = request;
    request->SetListener(this);
    // A request may report its end from inside Send; then it was handled.
    if (request->Send() || request_ != request)
      return;
    request_->Release();
    request_ = nullptr;
  }
  TakeBuiltInWhenMissing();
  GetLayoutWorkerPool()->Post([this] { ParseDom(); });
}

void XsltLoader::TakeBuiltInWhenMissing() {
  // Fetched bytes win over the built-in sheet. The address is compared in expanded form because
  // address_ is stored that way.
  if (!bytes_.empty() || address_ != ExpandLayoutUrl(kDefaultResourceStyleSheet))
    return;
  const std::string_view sheet = BuiltInDefaultLayoutSheet();
  bytes_.assign(sheet.begin(), sheet.end());
}

void XsltLoader::readyStateChanged(HttpRequest* request) {
  DCHECK_ON_APPLICATION_THREAD();
  if (request != request_ || request->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  int32_t status = 0;
  // The body of an error response is not taken, so bytes_ stays empty and the built-in sheet can
  // still step in.
  if (request->GetStatus(&status) && status < 400)
    bytes_ = std::move(request->GetResponseData());
  request_->Release();
  request_ = nullptr;
  TakeBuiltInWhenMissing();
  GetLayoutWorkerPool()->Post([this] { ParseDom(); });
}

// Walks up the dependents to see whether the given loader waits, directly or through others, for
// this one. If A includes B and B includes A, B finds A among its own dependents. The seen list
// ends the walk on loops, and only one loader is locked at a time.
bool XsltLoader::IsWaitedOnBy(XsltLoader* loader) {
  std::vector<XsltLoader*> pending{this};
  std::vector<XsltLoader*> seen;
  while (!pending.empty()) {
    XsltLoader* next = pending.back();
    pending.pop_back();
    if (next == loader)
      return true;
    if (std::find(seen.begin(), seen.end(), next) != seen.end())
      continue;
    seen.push_back(next);
    std::lock_guard<std::mutex> hold(next->lock_);
    pending.insert(pending.end(), next->dependents_.begin(), next->dependents_.end());
  }
  return false;
}

void XsltLoader::ParseDom() {
  DomDocumentPtr parsed = LoadXmlDocumentFromBytes(kXmlFreeThreaded, bytes_);
  // Swapping with an empty vector frees the memory, which clear() need not do.
  std::vector<uint8_t>().swap(bytes_);
  std::vector<std::pair<DomNodePtr, std::shared_ptr<XsltLoader>>> found;
  bool refused = false;
  if (DomNodePtr root = parsed ? parsed->GetDocumentElement() : nullptr) {
    for (DomNodePtr child = root->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      if (child->GetNamespaceURI() != kXsltNamespaceUri)
        continue;
      const std::u16string name = child->GetLocalName();
      if (name == u"import")
        break;
      if (name != u"include")
        continue;
      if (depth_ >= kMaxIncludeDepth) {
        refused = true;
        break;
      }
      // The dependent is registered before the loop check, so when two sheets that include each
      // other are parsed at once, at least one of them sees the loop.
      auto included =
          CreateWithDependent(ResolveUrl(address_, child->GetAttribute(u"href")), this);
      // A style sheet that includes itself, directly or through others,
      // would wait for itself for ever.
      if (IsWaitedOnBy(included.get()) && !included->finished()) {
        refused = true;
        break;
      }
      found.emplace_back(child, std::move(included));
    }
  }
  {
    // An include may finish before this point; its call to CompileXslt then returns because
    // parsed_ is still false, and the call below does the work instead.
    std::lock_guard<std::mutex> hold(lock_);
    document_ = std::move(parsed);
    includes_ = std::move(found);
    include_refused_ = refused;
    parsed_ = true;
  }
  CompileXslt();
}

// Puts copies of the included sheet's top-level nodes where the include element stood, in their
// order, then removes that element. Copies are needed because other sheets may include the same
// document. The included loader must have finished with a document.
void XsltLoader::SpliceInclude(const DomNodePtr& root, const DomNodePtr& include,
                               XsltLoader& included) {
  std::lock_guard<std::mutex> hold(included.lock_);
  DomNodePtr source = included.document_->GetDocumentElement();
  for (DomNodePtr child = source ? source->GetFirstChild() : nullptr; child;
       child = child->GetNextSibling()) {
    DomNodePtr copy = child->CloneNode(true);
    if (!copy)
      continue;
    root->CopyNamespaceDeclarations(copy);
    root->InsertBefore(copy, include);
  }
  root->RemoveChild(include);
}

// May be called several times, once by ParseDom and again as includes finish; the call that finds
// them all finished completes the sheet, and later ones return at once. A refused or failed
// include drops the whole document, so the failure passes on to the sheets that include this one.
void XsltLoader::CompileXslt() {
  std::vector<XsltListener*> told;
  std::vector<XsltLoader*> waiting;
  {
    std::unique_lock<std::mutex> hold(lock_);
    if (finished_ || !parsed_)
      return;
    if (document_) {
      bool failed = include_refused_;
      for (auto& [element, included] : includes_) {
        std::lock_guard<std::mutex> other(included->lock_);
        if (!included->finished_)
          return;  // that loader calls this again once it finishes
        if (!included->document_)
          failed = true;
      }
      if (failed) {
        document_.reset();
      } else if (DomNodePtr root = document_->GetDocumentElement()) {
        for (auto& [element, included] : includes_)
          SpliceInclude(root, element, *included);
      }
    }
    includes_.clear();
    finished_ = true;
    told.swap(listeners_);
    waiting.swap(dependents_);
  }
  // Runs without the lock, since dependents lock this loader to read its document and a listener
  // may call GetTransform, which takes the same lock.
  for (XsltLoader* dependent : waiting)
    dependent->CompileXslt();
  for (XsltListener* listener : told)
    listener->xsltLoaded(this);
}

// The listener is either queued before the finishing swap or called right here, on the caller's
// thread, so it is told once per call.
void XsltLoader::AddListener(XsltListener* listener) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!finished_) {
      listeners_.push_back(listener);
      return;
    }
  }
  listener->xsltLoaded(this);
}

// Compiles on first use and keeps the result, null included, so a failed compile is not tried
// again. The loader keeps ownership of the transform.
XslTransform* XsltLoader::GetTransform() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!finished_ || !document_)
    return nullptr;
  if (!compiled_) {
    compiled_ = true;
    transform_ = CreateXslTransform(document_);
  }
  return transform_.get();
}

bool XsltLoader::finished() {
  std::lock_guard<std::mutex> hold(lock_);
  return finished_;
}

// Null until finished, because includes may still be spliced into the document; null afterwards
// means the load failed.
DomDocumentPtr XsltLoader::document() {
  std::lock_guard<std::mutex> hold(lock_);
  return finished_ ? document_ : nullptr;
}

}  // namespace lumetra
