#include "src/ie/plugin_ie.h"

#include <mutex>

#include "platform/com/bstr.h"
#include "src/ie/dll_module.h"
#include "src/win/platform_services.h"

namespace lumetra {

PluginIE* PluginIE::Instance() {
  // Made once and never destroyed: helper objects of any tab may reach it
  // until the process ends.
  static PluginIE* instance = new PluginIE;
  return instance;
}

int PluginIE::FindPageIndex(IHTMLDocument2* document) {
  ovp::ComPtr<IWebBrowser2> browser;
  if (!document || FAILED(GetWebBrowserOfObject(document, browser.Put())) || !browser)
    return -1;
  for (size_t i = 0; i < pages_.size(); ++i) {
    ovp::ComPtr<IWebBrowser2> other;
    if (SUCCEEDED(GetWebBrowserOfObject(pages_[i].document->document(), other.Put())) &&
        IsSameComObject(browser.Get(), other.Get()))
      return static_cast<int>(i);
  }
  return -1;
}

void PluginIE::PageLoaded(IHTMLDocument2* document, HWND worker_window, int tab_id) {
  if (!document || FindPageIndex(document) >= 0)
    return;
  BSTR url = nullptr;
  if (FAILED(document->get_URL(&url)) || !url)
    return;
  Page page;
  page.url = ovp::BstrToU16String(url);
  SysFreeString(url);
  page.document = std::make_shared<DomDocumentIE>(document, worker_window);
  page.tab_id = tab_id;
  pages_.push_back(std::move(page));
}

void PluginIE::TabActivated(IHTMLDocument2* document, HWND worker_window, int tab_id) {
  int index = FindPageIndex(document);
  if (index < 0) {
    PageLoaded(document, worker_window, tab_id);
    index = FindPageIndex(document);
  }
  active_page_ = index;
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  active_tab_ = -1;
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].first == worker_window)
      active_tab_ = static_cast<int>(i);
  }
}

void PluginIE::PageUnloaded(IHTMLDocument2* document) {
  const int index = FindPageIndex(document);
  if (index < 0)
    return;
  const int active = active_page_;
  pages_.erase(pages_.begin() + index);
  if (active == index)
    active_page_ = -1;
  else if (active > index)
    active_page_ = active - 1;
}

void PluginIE::TabClosed(int tab_id) {
  std::vector<std::shared_ptr<DomDocumentIE>> closing;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i].tab_id != tab_id)
      continue;
    if (active_page_ == static_cast<int>(i))
      active_page_ = -1;
    closing.push_back(pages_[i].document);
  }
  for (auto& document : closing)
    PageUnloaded(document->document());
  // A page whose browser can no longer be reached (its tab has ended) is
  // still dropped.
  for (size_t i = pages_.size(); i-- > 0;) {
    if (pages_[i].tab_id == tab_id) {
      if (active_page_ == static_cast<int>(i))
        active_page_ = -1;
      else if (active_page_ > static_cast<int>(i))
        --active_page_;
      pages_.erase(pages_.begin() + i);
    }
  }
}

void PluginIE::DocumentCompleted() {
  document_completed_ = true;
}

void PluginIE::SetHoverElement(int page, DomNodePtr node) {
  if (page >= 0 && page < static_cast<int>(pages_.size()))
    pages_[page].hover = std::move(node);
}

void PluginIE::Shutdown() {
  pages_.clear();
  active_page_ = -1;
}

void PluginIE::RegisterTab(HWND worker_window, int tab_id) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (auto& [window, id] : tabs_) {
    if (window == worker_window)
      return;
  }
  tabs_.emplace_back(worker_window, tab_id);
}

void PluginIE::UnregisterTab(HWND worker_window) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (size_t i = 0; i < tabs_.size(); ++i) {
    if (tabs_[i].first != worker_window)
      continue;
    tabs_.erase(tabs_.begin() + i);
    const int removed = static_cast<int>(i);
    if (active_tab_ == removed)
      active_tab_ = -1;
    else if (active_tab_ > removed)
      --active_tab_;
    return;
  }
}

HWND PluginIE::FindTabWindow(int tab_id) {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  for (auto& [window, id] : tabs_) {
    if (id == tab_id)
      return window;
  }
  return nullptr;
}

int PluginIE::active_tab_id() {
  std::lock_guard<std::recursive_mutex> hold(ModuleLock());
  return active_tab_ >= 0 ? tabs_[active_tab_].second : 0;
}

}  // namespace lumetra
