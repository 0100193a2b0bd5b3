#pragma once

// A page of the browser stand-in, loaded on the calling thread (the
// application thread in tests), with its WebPage over the live document and
// a scripting context sited on it and reachable from page script as "ctx".

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/orvella_context.h"

namespace lumetra {

// The site of a hidden page: it serves the page's own document.
class DocumentSite : public ovp::ComObject<IServiceProvider> {
 public:
  explicit DocumentSite(IHTMLDocument2* document) : document_(document) {}
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    if (service != SID_SHostDocument)
      return E_NOINTERFACE;
    return document_->QueryInterface(iid, out);
  }

 private:
  IHTMLDocument2* document_;
};

// A page of the browser stand-in with its WebPage and a scripting context
// ("ctx") sited on it.
struct ScriptedPage {
  explicit ScriptedPage(const std::string& url, WebPage::Delegate* delegate = nullptr) {
    std::string error;
    page = ovp::Page::Load(url, &error);
    EXPECT_TRUE(page) << error;
    if (!page)
      return;
    web_page = std::make_unique<WebPage>(
        Utf8ToWideString(url), delegate,
        std::make_shared<DomDocumentIE>(page->document_object(), nullptr));
    site = ovp::MakeComObject<DocumentSite>(page->document_object());
    context = ovp::ComPtr<OrvellaContext>(new OrvellaContext);
    context->SetSite(site.Get());
    page->DefineGlobalObject("ctx", context.Get());
  }
  ~ScriptedPage() {
    if (context)
      context->SetSite(nullptr);
  }
  // The browser host's page events, then the page's own tasks (scripts
  // the plug-in inserted, due timers) until none is ready.
  void Visit() {
    web_page->NotifyPageLoaded();
    web_page->NotifyPageReady();
    Pump();
  }
  void Pump() {
    for (int turn = 0; turn < 100 && page->HasReadyTasks(); ++turn)
      page->RunPendingTasks();
  }
  std::string Eval(const std::string& source) {
    std::string result;
    EXPECT_TRUE(page->RunScript(source, &result)) << source;
    return result;
  }

  std::unique_ptr<ovp::Page> page;
  std::unique_ptr<WebPage> web_page;
  ovp::ComPtr<DocumentSite> site;
  ovp::ComPtr<OrvellaContext> context;
};

}  // namespace lumetra
