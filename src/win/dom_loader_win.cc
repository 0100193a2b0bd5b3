#include "src/win/dom_loader_win.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "platform/browser/html_charset.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/thread_trampoline.h"
#include "src/core/app/xml_document.h"
#include "src/win/dom_document_win.h"

namespace lumetra {

namespace {

// The platform's background processing mode lowers a thread's processor
// priority; the nicest normal priority is the closest Linux form.
constexpr int kBackgroundNice = 19;

void EnterBackgroundMode() {
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
}

}  // namespace

DomLoader* DomLoader::Create(const std::u16string& url,
                             bool html,
                             Callback callback,
                             uintptr_t user_data,
                             ReleaseCallback on_release) {
  DCHECK_ON_APPLICATION_THREAD();
  return new DomLoaderWin(url, html, std::move(callback), user_data, std::move(on_release));
}

DomDocumentPtr ParseDocumentBytes(const std::vector<uint8_t>& bytes,
                                  bool html,
                                  const std::string& charset) {
  if (html) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ParseHtmlDocument(text, charset);
  }
  return LoadXmlDocumentFromBytes(kXmlKeepWhiteSpace, bytes);
}

DomLoaderWin::DomLoaderWin(const std::u16string& url,
                           bool html,
                           Callback callback,
                           uintptr_t user_data,
                           ReleaseCallback on_release)
    : DomLoader(url, html, std::move(callback), user_data, std::move(on_release)) {}

void DomLoaderWin::readyStateChanged(HttpRequest* request) {
  if (request->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  // A cancelled loader waits only for its deletion; a parse thread now would
  // outlive it.
  if (cancelled()) {
    ReleaseRequest();
    return;
  }
  int32_t status = 0;
  if (request->GetStatus(&status) && status < 400) {
    auto* job = new DomLoaderData_();
    job->loader = this;
    request->GetUrl(&job->url);
    // The request goes right after this, so its body moves into the job
    // rather than being copied; the text is decoded from it when read.
    auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(request->GetResponseData()));
    request->GetResponseData().clear();
    job->text = DomLoaderText::FromUtf8(bytes);
    job->bytes = std::move(bytes);
    job->html = html_;
    std::u16string content_type;
    if (request->GetResponseHeader(u"Content-Type", &content_type))
      job->charset = ovp::CharsetFromContentType(WideToUtf8String(content_type));
    parsing_ = true;
    if (!StartDetachedThread(&DomLoaderWin::ParseThread, job)) {
      // No thread to parse on: the load failed, and nothing is left running
      // that Cancel would have to wait for.
      parsing_ = false;
      delete job;
      Finish(DomLoaderResults::kFailed, DomLoaderText(), std::u16string(), nullptr);
    }
  } else {
    Finish(DomLoaderResults::kFailed, DomLoaderText(), std::u16string(), nullptr);
  }
  ReleaseRequest();
}

void DomLoaderWin::ParseThread(void* argument) {
  auto* job = static_cast<DomLoaderData_*>(argument);
  auto* loader = static_cast<DomLoaderWin*>(job->loader);
  EnterBackgroundMode();
  job->document = ParseDocumentBytes(*job->bytes, job->html, job->charset);
  ThreadQueue* app = ApplicationQueue();
  bool parsed = job->document != nullptr;
  if (parsed)
    loader->Finish(DomLoaderResults::kParsed, job->text, job->url, job->document);
  // The job belongs to the application thread from here on. One task for
  // both steps: nothing else of this load may run between them.
  app->Post([loader, job, parsed] {
    loader->DeliverJob(job, parsed);
    loader->ParseEnded();
  });
}

void DomLoaderWin::DeliverJob(DomLoaderData_* job, bool success) {
  if (success)
    // The last report: the job goes next, so its text moves.
    Finish(DomLoaderResults::kCompleted, std::move(job->text), job->url, job->document);
  else
    Finish(DomLoaderResults::kFailed, DomLoaderText(), std::u16string(), nullptr);
  delete job;
}

void DomLoaderWin::ParseEnded() {
  parsing_ = false;
  if (cancelled())
    PostDeletion();
}

void DomLoaderWin::Cancel() {
  DCHECK_ON_APPLICATION_THREAD();
  // Cancelled is never cleared, so a second call must not post a second
  // deletion.
  if (cancelled())
    return;
  cancelled_ = true;
  // Nothing more is wanted from the network either.
  ReleaseRequest();
  if (!parsing_)
    PostDeletion();
}

void DomLoaderWin::PostDeletion() {
  ApplicationQueue()->Post([this] { delete this; });
}

}  // namespace lumetra
