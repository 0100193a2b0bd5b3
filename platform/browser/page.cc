/*
 * Builds a page from fetched or given markup and runs its scripts, tasks and timers in bounded
 * turns. Load and FromFetched both end in FromMarkup, which parses, embeds controls, runs the
 * scripts and fires the load event. Later work enters through Post and SetTimer and runs in
 * RunPendingTasks, which RunTurnAndSetTimer can drive from a window timer. Live timers sit in
 * timers_ by id, while due_ orders their due times and may hold outdated entries, told apart by
 * sequence number. Two sets of elements keep a script or an object from being handled twice.
 */
#include "platform/browser/page.h"

#include <algorithm>

#include "platform/browser/feed_preview.h"
#include "platform/browser/page_fetcher.h"
#include "platform/browser/script_bridge.h"
#include "platform/win32/text.h"
#include "platform/win32/time_source.h"
#include "platform/win32/user.h"

namespace ovp {

namespace {

// A page whose tasks keep making tasks must still give the loop back.
constexpr int kMaxTasksPerRun = 10'000;

}  // namespace

Page::Page(std::shared_ptr<HtmlDocument> document, const std::atomic<bool>* stop)
    : document_(std::move(document)), stop_(stop) {
  script_ = std::make_unique<ScriptContext>(document_, this);
  script_->set_stop_flag(stop);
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
  // The observer captures a plain pointer to this page, and the document is shared and may live
  // on, so it is removed first.
  document_->SetInsertionObserver(nullptr);
  script_.reset();
  timers_.clear();
  tasks_.clear();
}

std::unique_ptr<Page> Page::Load(const std::string& url, std::string* error,
                                 const std::atomic<bool>* stop, ObjectEmbedder* embedder) {
  FetchResult fetched = PageFetcher::Fetch(url);
  if (!fetched.ok) {
    if (error)
      *error = fetched.error;
    return nullptr;
  }
  return FromFetched(fetched, url, stop, embedder);
}

std::unique_ptr<Page> Page::FromFetched(const FetchResult& fetched, const std::string& url,
                                        const std::atomic<bool>* stop, ObjectEmbedder* embedder,
                                        const std::function<void(Page*)>& parsed) {
  // The address the fetcher ended at wins over the one asked for, because relative script
  // addresses are resolved against it.
  const std::string address = fetched.final_url.empty() ? url : fetched.final_url;
  // A feed or other XML document is shown as a preview, never parsed as HTML.
  if (IsXmlAnswer(fetched.content_type, fetched.body))
    return FromMarkup(FeedPreviewMarkup(fetched.body, address), address, stop, nullptr, parsed);
  return FromMarkup(PageFetcher::DecodeText(fetched.body, fetched.content_type), address, stop,
                    embedder, parsed);
}

std::unique_ptr<Page> Page::FromMarkup(const std::string& markup, const std::string& url,
                                       const std::atomic<bool>* stop, ObjectEmbedder* embedder,
                                       const std::function<void(Page*)>& parsed) {
  // The order matters from here on: |parsed| runs before any control or script, so what the caller
  // sets up in it is there for both.
  std::unique_ptr<Page> page(new Page(HtmlDocument::Parse(markup, url), stop));
  Page* raw = page.get();
  raw->embedder_ = embedder;
  if (parsed)
    parsed(raw);
  {
    // The whole load is one turn: twenty endless scripts share one limit.
    ScriptContext::Turn load(raw->script_.get());
    // The page's controls are in place before its scripts run.
    raw->EmbedParsedObjects();
    raw->RunParsedScripts();
    // And those the scripts added meanwhile, before anything else runs.
    raw->EmbedParsedObjects();
    // Set only after the parsed scripts ran; objects they added were collected by the pass above.
    // From now on insertions are handled one by one.
    raw->document_->SetInsertionObserver(
        [raw](const std::shared_ptr<HtmlNode>& element) { raw->ElementInserted(element); });
    // Scripts the page's scripts inserted, and zero-delay work, before load.
    raw->RunPendingTasks();
    if (!raw->stop_requested())
      raw->script_->DispatchEvent(nullptr, "load");
  }
  return page;
}

void Page::RunTurnAndSetTimer(HWND window, UINT_PTR timer) {
  RunPendingTasks();
  // The wait is rounded up to whole milliseconds: 1500 microseconds become 2 ms, since waking
  // after 1 ms would find nothing due. Work already overdue gives 0, and with nothing scheduled no
  // timer is set.
  if (auto due = NextRunDue()) {
    const int64_t wait_ms = std::max<int64_t>(0, (*due - MonotonicMicros() + 999) / 1000);
    ::SetTimer(window, timer, static_cast<UINT>(wait_ms), nullptr);
  }
}

std::string Page::ErrorPageMarkup(const std::string& error) {
  std::string text;
  // The message lands between tags, where these three characters could be read as markup; quotes
  // need no replacement there.
  for (char c : error)
    text += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
  return "<html><head><title>Cannot open the page</title></head><body><p>" + text +
         "</p></body></html>";
}

bool Page::IsScriptType(const std::string& type) {
  const std::string lower = LowerAscii(type);
  // A missing type counts as script. The match is on the whole value, so a type with parameters
  // after it, or "module", is not run.
  return lower.empty() || lower == "text/javascript" || lower == "application/javascript" ||
         lower == "text/jscript" || lower == "text/ecmascript";
}

void Page::RunParsedScripts() {
  for (const auto& script : document_->GetElementsByTagName("script"))
    RunScriptElement(script);
}

void Page::RunScriptElement(const std::shared_ptr<HtmlNode>& script) {
  // The element is marked before its type or source is looked at, so one that fails to load is not
  // tried again. A stopped page returns before marking.
  if (stop_requested() || !started_scripts_.insert(script).second)
    return;
  if (!IsScriptType(script->AttributeOr("type")))
    return;
  std::string src;
  if (script->GetAttribute("src", &src) && !src.empty()) {
    const std::string address = PageFetcher::Resolve(url(), src);
    FetchResult fetched = PageFetcher::Fetch(address, url());
    // A script that cannot be loaded does not fall back to its inline text; it is reported and
    // gets an error event instead.
    if (!fetched.ok) {
      ReportScriptError({"cannot load script " + address + ": " + fetched.error, address, 0});
      script_->DispatchEvent(script, "error");
      return;
    }
    script_->Run(PageFetcher::DecodeText(fetched.body, fetched.content_type), address);
    script_->DispatchEvent(script, "load");
    return;
  }
  // Reached when src is absent or empty. Inline scripts get no load event.
  script_->Run(script->TextContent(), url());
}

void Page::EmbedParsedObjects() {
  for (const auto& element : document_->GetElementsByTagName("object"))
    EmbedObject(element);
}

void Page::EmbedObject(const std::shared_ptr<HtmlNode>& element) {
  // The insertion stands last so that only elements really handed over are recorded; one without a
  // class id can still be embedded later if it gains one.
  if (!embedder_ || !element->HasAttribute("classid") || !embedded_objects_.insert(element).second)
    return;
  embedder_->EmbedObject(*this, element);
}

void Page::ElementInserted(const std::shared_ptr<HtmlNode>& element) {
  if (element->tag() == "object") {
    EmbedObject(element);
    return;
  }
  if (element->tag() != "script" || started_scripts_.count(element))
    return;
  if (element->HasAttribute("src")) {
    // As a browser does: the script loads and runs after the current task.
    std::weak_ptr<HtmlNode> weak = element;
    // The task holds the element weakly and checks that it is still connected, so a script removed
    // before its turn does not run.
    Post([this, weak] {
      if (auto script = weak.lock(); script && script->IsConnected())
        RunScriptElement(script);
    });
    return;
  }
  // An empty script is left unmarked, so it can still run if it is inserted again with text.
  if (!element->TextContent().empty())
    RunScriptElement(element);
}

bool Page::RunScript(const std::string& source, std::string* result) {
  return script_->Run(source, "eval", result);
}

// The listener is called after the push, so it already finds the task when it asks for the next
// due time.
void Page::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  if (work_listener_)
    work_listener_();
}

// An entry is live only if its timer still exists and carries the same sequence number. On return
// the top of due_ is live or the queue is empty.
void Page::DropStaleDue() const {
  while (!due_.empty()) {
    const Due& top = due_.top();
    auto it = timers_.find(top.id);
    if (it != timers_.end() && it->second.sequence == top.sequence)
      return;
    due_.pop();
  }
}

void Page::Schedule(int id, Timer& timer, int64_t due) {
  timer.due = due;
  // A new number for each scheduling makes the timer's earlier queue entries stale without
  // searching for them.
  timer.sequence = next_sequence_++;
  due_.push(Due{due, timer.sequence, id});
  if (work_listener_)
    work_listener_();
  // Cleared and rescheduled timers leave entries behind; past a bound the
  // queue is made again from the live timers alone.
  if (due_.size() > 2 * timers_.size() + 1024) {
    // With 10 live timers this starts at 1045 entries and leaves 10, so the cost of rebuilding is
    // spread over many schedulings.
    std::vector<Due> live;
    live.reserve(timers_.size());
    for (const auto& [timer_id, t] : timers_)
      live.push_back(Due{t.due, t.sequence, timer_id});
    due_ = decltype(due_)(std::greater<Due>(), std::move(live));
  }
}

bool Page::HasReadyTasks() const {
  if (!tasks_.empty())
    return true;
  auto next = NextTimerDue();
  return next && *next <= MonotonicMicros();
}

std::optional<int64_t> Page::NextTimerDue() const {
  DropStaleDue();
  if (due_.empty())
    return std::nullopt;
  return due_.top().due;
}

std::optional<int64_t> Page::NextRunDue() const {
  // Waiting tasks are due at once, but not on a stopped page, which would not run them.
  if (!tasks_.empty() && !stop_requested())
    return MonotonicMicros();
  return NextTimerDue();
}

int Page::RunPendingTasks() {
  ScriptContext::Turn turn(script_.get());
  const int64_t started = MonotonicMicros();
  int ran = 0;
  // The count bounds a turn whose clock does not move (a test's).
  while (ran < kMaxTasksPerRun && !stop_requested()) {
    // At least one piece of work runs per turn, however small the budget; the clock is read
    // between tasks and never interrupts one.
    if (ran > 0 && MonotonicMicros() - started >= kTurnBudgetMicros)
      break;
    if (!tasks_.empty()) {
      // Taken off the queue before it runs, because the task may post others. Tasks go before
      // timers: a timer is looked at only when no task waits.
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
      ++ran;
      continue;
    }
    const int64_t now = MonotonicMicros();
    DropStaleDue();
    if (due_.empty() || due_.top().due > now)
      break;
    const int id = due_.top().id;
    due_.pop();
    // DropStaleDue has just made sure the top entry belongs to an existing timer, so the lookup
    // succeeds.
    auto it = timers_.find(id);
    // The call may clear this timer or set others; it runs from a copy.
    std::function<void()> fire = it->second.fire;
    // Rescheduled before the call, so that clearing the timer inside it also cancels the repeat.
    // The next due time counts from now: a 100 ms timer that is 250 ms late fires once, then again
    // 100 ms later, without catching up.
    if (it->second.repeat)
      Schedule(id, it->second, now + it->second.interval);
    else
      timers_.erase(it);
    fire();
    ++ran;
  }
  return ran;
}

int Page::SetTimer(int64_t delay_micros, bool repeat, std::function<void()> fire) {
  if (timers_.size() >= kMaxLiveTimers) {
    // The limit is reported once per page, so a script setting timers in a loop does not flood the
    // error list. The caller gets 0 instead of an id.
    if (!told_too_many_timers_) {
      told_too_many_timers_ = true;
      ReportScriptError({"too many timers: the page has " + std::to_string(kMaxLiveTimers) +
                             " already; more are not scheduled",
                         url(), 0});
    }
    return 0;
  }
  const int id = next_timer_++;
  const int64_t delay = std::max<int64_t>(0, delay_micros);
  Timer& timer = timers_[id];
  timer.interval = delay;
  timer.repeat = repeat;
  timer.fire = std::move(fire);
  Schedule(id, timer, MonotonicMicros() + delay);
  return id;
}

void Page::ClearTimer(int id) {
  // The entry in due_ stays behind until DropStaleDue or a rebuild removes it. An unknown id does
  // nothing.
  timers_.erase(id);
}

void Page::ReportScriptError(const ScriptError& error) {
  // Stored first, so errors raised before a listener is set remain in the list.
  errors_.push_back(error);
  if (error_listener_)
    error_listener_(error);
}

}  // namespace ovp
