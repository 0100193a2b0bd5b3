#include "src/ie/launch_button_handler.h"

#include <atomic>
#include <chrono>
#include <memory>

#include "src/core/feeds/web_page.h"

#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"

namespace lumetra {

HRESULT CLaunchButtonHandler::QueryStatus(const GUID*, ULONG count, OLECMD* commands,
                                          OLECMDTEXT*) {
  if (count && !commands)
    return E_POINTER;
  for (ULONG i = 0; i < count; ++i)
    commands[i].cmdf = OLECMDF_SUPPORTED | OLECMDF_ENABLED;
  return S_OK;
}

HRESULT CLaunchButtonHandler::Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) {
  // The task does not use this object, which may be gone when it runs.
  ThreadQueueIE::Instance()->Post([] {
    PluginIE* plugin = PluginIE::Instance();
    plugin->LaunchFromToolbar(plugin->GetActivePage());
  });
  return S_OK;
}

HRESULT CLaunchButtonHandler::SetSite(IUnknown* site) {
  site_ = site;
  return S_OK;
}

HRESULT CLaunchButtonHandler::GetSite(REFIID, void** out) {
  // Callers must not read a stale pointer from the out parameter.
  if (out)
    *out = nullptr;
  return E_NOTIMPL;
}

}  // namespace lumetra

namespace {

// How long the answer may take; the caller asks again later.
constexpr auto kFeedAnswerLimit = std::chrono::seconds(5);

}  // namespace

int OrvellaActivePageHasFeed() {
  auto found = std::make_shared<std::atomic<bool>>(false);
  const bool answered = lumetra::ThreadQueueIE::Instance()->RunAndWait(
      [found] {
        lumetra::WebPage* page = lumetra::PluginIE::Instance()->GetActivePage();
        std::u16string feed_url;
        uint32_t content_source = 0;
        *found = page && page->GetScriptFeedForUrl(feed_url, content_source);
      },
      kFeedAnswerLimit);
  if (!answered)
    return -1;
  return *found ? 1 : 0;
}

