#include "src/ie/launch_button_handler.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

struct FeedAnswer {
  std::mutex lock;
  std::condition_variable answered;
  int result = -1;  // under lock
};

}  // namespace

int OrvellaActivePageHasFeed() {
  auto answer = std::make_shared<FeedAnswer>();
  lumetra::ThreadQueueIE::Instance()->Post([answer] {
    lumetra::WebPage* page = lumetra::PluginIE::Instance()->GetActivePage();
    std::u16string feed_url;
    uint32_t content_source = 0;
    const bool found = page && page->GetScriptFeedForUrl(feed_url, content_source);
    std::lock_guard<std::mutex> hold(answer->lock);
    answer->result = found ? 1 : 0;
    answer->answered.notify_all();
  });
  std::unique_lock<std::mutex> hold(answer->lock);
  answer->answered.wait_for(hold, kFeedAnswerLimit, [&] { return answer->result >= 0; });
  return answer->result;
}

