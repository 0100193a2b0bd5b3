/*
 * Keeps the table of tabs and hands work to them. A call finds its tab under lock_, takes a
 * shared_ptr to it, and lets the lock go before it runs or queues anything there: tabs call back
 * in from their own threads, for instance to record journal entries, and would block on a held
 * lock_. Activate hides the tab that was in front before it shows the next. The version text is
 * shared by the whole process and has a lock of its own.
 */
#include "platform/browser/browser.h"

#include <cstring>

#include "platform/browser/tab.h"

namespace ovp {
namespace {

std::mutex& VersionLock() {
  // Never freed, so a thread that asks for the version while the process exits still finds the
  // lock.
  static auto* lock = new std::mutex;
  return *lock;
}

std::u16string& VersionText() {
  static auto* text = new std::u16string(kBrowserVersionText);
  return *text;
}

}  // namespace

std::u16string BrowserVersionText() {
  std::lock_guard<std::mutex> hold(VersionLock());
  return VersionText();
}

void SetBrowserVersionText(std::u16string text) {
  std::lock_guard<std::mutex> hold(VersionLock());
  VersionText() = std::move(text);
}

}  // namespace ovp

HRESULT ObtainUserAgentString(DWORD, char* agent, DWORD* size) {
  if (!agent || !size)
    return E_INVALIDARG;
  // sizeof counts the terminating zero: 15 characters and the zero make 16, so a 15-byte buffer is
  // refused and size becomes 16.
  const DWORD needed = static_cast<DWORD>(sizeof ovp::kBrowserUserAgent);
  if (*size < needed) {
    *size = needed;
    return E_OUTOFMEMORY;
  }
  std::memcpy(agent, ovp::kBrowserUserAgent, needed);
  *size = needed;
  return S_OK;
}

namespace ovp {

Browser::Browser(GetClassObjectFn get_class_object, std::vector<CLSID> helpers)
    : get_class_object_(get_class_object), helpers_(std::move(helpers)) {}

Browser::~Browser() {
  std::map<int, std::shared_ptr<Tab>> tabs;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Empties the table first, so lookups already miss these tabs and lock_ is free while their
    // threads end.
    tabs.swap(tabs_);
  }
  tabs.clear();  // each closes and ends its thread
}

int Browser::OpenTab(const std::string& url, bool foreground) {
  int id = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Ids only grow, so the id of a closed tab never reaches a later one.
    id = next_tab_++;
  }
  auto tab = std::make_shared<Tab>(this, id);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Must come before Activate, which would otherwise set active_ but find no tab to show.
    tabs_[id] = tab;
  }
  // A tab in front is shown before its first page loads, as the platform's
  // new tabs are.
  if (foreground)
    Activate(id);
  tab->Run([&] { tab->Navigate(url); });
  return id;
}

bool Browser::Navigate(int tab, const std::string& url) {
  return RunOnTab(tab, [&](Tab& t) { t.Navigate(url); });
}

bool Browser::Hover(int tab, const std::string& element_id) {
  bool found = false;
  // The order matters: found is read only after the task has set it.
  return RunOnTab(tab, [&](Tab& t) { found = t.Hover(element_id); }) && found;
}

bool Browser::SwitchTo(int tab) {
  // Activate does not refuse an unknown id: it would hide the tab in front and show none.
  if (!Find(tab))
    return false;
  Activate(tab);
  return true;
}

bool Browser::GoBack() {
  const std::shared_ptr<Tab> tab = Find(active_tab());
  if (!tab || !tab->can_go_back())
    return false;
  tab->QueueGoBack();
  return true;
}

void Browser::Activate(int tab) {
  std::shared_ptr<Tab> previous;
  std::shared_ptr<Tab> next;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (active_ == tab)
      return;
    if (auto it = tabs_.find(active_); it != tabs_.end())
      previous = it->second;
    if (auto it = tabs_.find(tab); it != tabs_.end())
      next = it->second;
    active_ = tab;
  }
  if (previous)
    previous->Run([&] { previous->SetVisible(false); });
  if (next)
    next->Run([&] { next->SetVisible(true); });
}

bool Browser::CloseTab(int tab) {
  std::shared_ptr<Tab> closing;
  int next_active = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = tabs_.find(tab);
    if (it == tabs_.end())
      return false;
    closing = it->second;
    tabs_.erase(it);
    if (active_ == tab) {
      // With active_ at 0, the later Activate has no previous tab to hide. The highest id left
      // comes forward: closing active tab 2 of 1, 2 and 3 picks 3.
      active_ = 0;
      if (!tabs_.empty())
        next_active = tabs_.rbegin()->first;
    }
  }
  // A page busy in script must not hold up its tab's closing.
  closing->RequestStop();
  closing->Run([&] { closing->Close(); });
  closing.reset();  // ends the tab's thread
  if (next_active)
    Activate(next_active);
  return true;
}

void Browser::RunUntilIdle() {
  // Two rounds: what a tab's handling queued on another tab is handled too.
  for (int round = 0; round < 2; ++round) {
    // The ids are read anew each round, so the second also covers tabs opened during the first.
    for (int id : TabIds())
      RunOnTab(id, [](Tab&) {});
  }
}

bool Browser::RunOnTab(int tab, const std::function<void(Tab&)>& task) {
  // Holding the shared_ptr keeps the tab alive through the task, even if another thread closes it
  // meanwhile.
  std::shared_ptr<Tab> target = Find(tab);
  if (!target)
    return false;
  return target->Run([&] { task(*target); });
}

void Browser::SetContentWindow(HWND content) {
  std::lock_guard<std::mutex> hold(lock_);
  content_window_ = content;
}

HWND Browser::content_window() {
  std::lock_guard<std::mutex> hold(lock_);
  return content_window_;
}

void Browser::FitTabsToContent() {
  std::vector<std::shared_ptr<Tab>> tabs;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& [id, tab] : tabs_)
      tabs.push_back(tab);
  }
  for (const std::shared_ptr<Tab>& tab : tabs)
    tab->QueueFitToContent();
}

std::vector<int> Browser::TabIds() {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<int> ids;
  for (auto& [id, tab] : tabs_)
    ids.push_back(id);
  return ids;
}

int Browser::active_tab() {
  std::lock_guard<std::mutex> hold(lock_);
  return active_;
}

std::vector<Browser::JournalEntry> Browser::Journal() {
  std::lock_guard<std::mutex> hold(lock_);
  // Returns a copy, so the caller can read it while tabs go on recording.
  return journal_;
}

void Browser::RecordOpenedUrl(const std::string& url) {
  Record({JournalEntry::kOpenedUrl, 0, url});
}

void Browser::Record(JournalEntry entry) {
  std::lock_guard<std::mutex> hold(lock_);
  journal_.push_back(std::move(entry));
}

std::shared_ptr<Tab> Browser::Find(int tab) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = tabs_.find(tab);
  return it == tabs_.end() ? nullptr : it->second;
}

}  // namespace ovp
