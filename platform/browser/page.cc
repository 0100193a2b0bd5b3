#include "platform/browser/page.h"

#include <algorithm>

#include "platform/browser/feed_preview.h"
#include "platform/browser/page_fetcher.h"
#include "platform/browser/script_bridge.h"
#include "platform/win32/text.h"
#include "platform/win32/time_source.h"

namespace ovp {

namespace {

// A page whose tasks keep making tasks must still give the loop back.
constexpr int kMaxTasksPerRun = 10'000;

}  // namespace

Page::Page(std::shared_ptr<HtmlDocument> document) : document_(std::move(document)) {
  script_ = std::make_unique<ScriptContext>(document_, this);
  document_object_ = MakeComObject<HtmlDocumentCom>(document_, script_.get());
  // The factory lives in script_, which goes before document_object_.
  HtmlDocumentCom* object = document_object_.Get();
  script_->set_node_com_factory(
      [object](const std::shared_ptr<HtmlNode>& node) { return object->ObjectFor(node); });
}

void Page::DefineGlobalObject(const std::string& name, IDispatch* object) {
  ovp::DefineGlobalObject(script_.get(), name, object);
}

Page::~Page() {
  document_->SetInsertionObserver(nullptr);
  script_.reset();
  timers_.clear();
  tasks_.clear();
}

std::unique_ptr<Page> Page::Load(const std::string& url, std::string* error) {
  FetchResult fetched = PageFetcher::Fetch(url);
  if (!fetched.ok) {
    if (error)
      *error = fetched.error;
    return nullptr;
  }
  const std::string address = fetched.final_url.empty() ? url : fetched.final_url;
  // A feed or other XML document is shown as a preview, never parsed as HTML.
  if (IsXmlAnswer(fetched.content_type, fetched.body))
    return FromMarkup(FeedPreviewMarkup(fetched.body, address), address);
  return FromMarkup(PageFetcher::DecodeText(fetched.body, fetched.content_type), address);
}

std::unique_ptr<Page> Page::FromMarkup(const std::string& markup, const std::string& url) {
  std::unique_ptr<Page> page(new Page(HtmlDocument::Parse(markup, url)));
  page->RunParsedScripts();
  Page* raw = page.get();
  raw->document_->SetInsertionObserver(
      [raw](const std::shared_ptr<HtmlNode>& element) { raw->ElementInserted(element); });
  // Scripts the page's scripts inserted, and zero-delay work, before load.
  raw->RunPendingTasks();
  raw->script_->DispatchEvent(nullptr, "load");
  return page;
}

bool Page::IsScriptType(const std::string& type) {
  const std::string lower = LowerAscii(type);
  return lower.empty() || lower == "text/javascript" || lower == "application/javascript" ||
         lower == "text/jscript" || lower == "text/ecmascript";
}

void Page::RunParsedScripts() {
  for (const auto& script : document_->GetElementsByTagName("script"))
    RunScriptElement(script);
}

void Page::RunScriptElement(const std::shared_ptr<HtmlNode>& script) {
  if (!started_scripts_.insert(script).second)
    return;
  if (!IsScriptType(script->AttributeOr("type")))
    return;
  std::string src;
  if (script->GetAttribute("src", &src) && !src.empty()) {
    const std::string address = PageFetcher::Resolve(url(), src);
    FetchResult fetched = PageFetcher::Fetch(address, url());
    if (!fetched.ok) {
      ReportScriptError({"cannot load script " + address + ": " + fetched.error, address, 0});
      script_->DispatchEvent(script, "error");
      return;
    }
    script_->Run(PageFetcher::DecodeText(fetched.body, fetched.content_type), address);
    script_->DispatchEvent(script, "load");
    return;
  }
  script_->Run(script->TextContent(), url());
}

void Page::ElementInserted(const std::shared_ptr<HtmlNode>& element) {
  if (element->tag() != "script" || started_scripts_.count(element))
    return;
  if (element->HasAttribute("src")) {
    // As a browser does: the script loads and runs after the current task.
    std::weak_ptr<HtmlNode> weak = element;
    Post([this, weak] {
      if (auto script = weak.lock(); script && script->IsConnected())
        RunScriptElement(script);
    });
    return;
  }
  if (!element->TextContent().empty())
    RunScriptElement(element);
}

bool Page::RunScript(const std::string& source, std::string* result) {
  return script_->Run(source, "eval", result);
}

void Page::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
}

bool Page::HasReadyTasks() const {
  if (!tasks_.empty())
    return true;
  const int64_t now = MonotonicMicros();
  return std::any_of(timers_.begin(), timers_.end(),
                     [&](const auto& entry) { return entry.second.due <= now; });
}

std::optional<int64_t> Page::NextTimerDue() const {
  std::optional<int64_t> next;
  for (const auto& [id, timer] : timers_) {
    if (!next || timer.due < *next)
      next = timer.due;
  }
  return next;
}

int Page::RunPendingTasks() {
  int ran = 0;
  while (ran < kMaxTasksPerRun) {
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
      ++ran;
      continue;
    }
    // The earliest due timer, ties in the order they were set.
    const int64_t now = MonotonicMicros();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due))
        due = it;
    }
    if (due == timers_.end())
      break;
    std::function<void()> fire = due->second.fire;
    if (due->second.repeat)
      due->second.due = now + due->second.interval;
    else
      timers_.erase(due);
    fire();
    ++ran;
  }
  return ran;
}

int Page::SetTimer(int64_t delay_micros, bool repeat, std::function<void()> fire) {
  const int id = next_timer_++;
  timers_[id] = Timer{MonotonicMicros() + std::max<int64_t>(0, delay_micros),
                      std::max<int64_t>(0, delay_micros), repeat, std::move(fire)};
  return id;
}

void Page::ClearTimer(int id) {
  timers_.erase(id);
}

void Page::ReportScriptError(const ScriptError& error) {
  errors_.push_back(error);
  if (error_listener_)
    error_listener_(error);
}

}  // namespace ovp
