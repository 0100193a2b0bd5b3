#pragma once

// One loaded page: its live document, its script heap and its own task loop
// (queued tasks and script timers). Loading fetches the page, parses it,
// runs its scripts in document order and fires the window's load event.
// Scripts that the page inserts later with a "src" load and run as a task
// after the current one. A Page and everything reached through it belong to
// the thread that made it; the caller runs the task loop (RunPendingTasks).
// A hostile page cannot keep its thread: the load and each turn of the loop
// share one script time limit, a turn gives the thread back after a time
// budget, a page has a bounded number of live timers, and a stop flag (set
// from any thread) ends its script at once.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/browser/html_com.h"
#include "platform/browser/html_document.h"
#include "platform/browser/script_context.h"
#include "platform/win32/win_types.h"

namespace ovp {

class Page;
struct FetchResult;

// Places the controls of a page's <object classid=...> elements: each
// element the page parses or inserts is offered once, before script can
// reach it. Called on the page's thread.
class ObjectEmbedder {
 public:
  virtual ~ObjectEmbedder() = default;
  virtual void EmbedObject(Page& page, const std::shared_ptr<HtmlNode>& element) = 0;
};

class Page : public ScriptHost {
 public:
  // A turn of the task loop starts no new task after this long, so the
  // thread gets back to its messages.
  static constexpr int64_t kTurnBudgetMicros = 50'000;
  // Timers a page may have at once; setTimeout and setInterval past it
  // schedule nothing.
  static constexpr size_t kMaxLiveTimers = 10'000;

  // Loads |url| (http, https or file). On failure answers null and says why.
  // |stop| (optional, outliving the page) stops its script once set.
  // |embedder| (optional, outliving the page) places its embedded objects.
  static std::unique_ptr<Page> Load(const std::string& url, std::string* error = nullptr,
                                    const std::atomic<bool>* stop = nullptr,
                                    ObjectEmbedder* embedder = nullptr);
  // A page from |markup| as if it had been fetched from |url|. |parsed|, when
  // given, sees the page once its document exists and before any of its
  // script runs (a host that must know the document when script asks).
  static std::unique_ptr<Page> FromMarkup(const std::string& markup, const std::string& url,
                                          const std::atomic<bool>* stop = nullptr,
                                          ObjectEmbedder* embedder = nullptr,
                                          const std::function<void(Page*)>& parsed = {});
  // A page from a successful fetch of |url|: the answer's text, or the
  // preview of an XML answer.
  static std::unique_ptr<Page> FromFetched(const FetchResult& fetched, const std::string& url,
                                           const std::atomic<bool>* stop = nullptr,
                                           ObjectEmbedder* embedder = nullptr,
                                           const std::function<void(Page*)>& parsed = {});
  // The page a browser shows for a load that failed, saying |error|.
  static std::string ErrorPageMarkup(const std::string& error);
  ~Page() override;
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  const std::string& url() const { return document_->url(); }
  const std::shared_ptr<HtmlDocument>& document() const { return document_; }
  ScriptContext& script() { return *script_; }
  // The document as COM sees it (IHTMLDocument2/3 ...); it outlives the page
  // as long as someone holds it.
  HtmlDocumentCom* document_object() const { return document_object_.Get(); }
  // window[name] = |object|, reached through GetIDsOfNames/Invoke.
  void DefineGlobalObject(const std::string& name, IDispatch* object);

  // Runs |source| in the page under the time limit; false when it threw or
  // was stopped. |result| gets the completion value as text.
  bool RunScript(const std::string& source, std::string* result = nullptr);
  const std::vector<ScriptError>& script_errors() const { return errors_; }
  void ClearScriptErrors() { errors_.clear(); }
  // Called for each script error as it happens, besides keeping it.
  void SetErrorListener(std::function<void(const ScriptError&)> listener) {
    error_listener_ = std::move(listener);
  }

  // The page's task loop.
  void Post(std::function<void()> task);
  // One turn: runs the queued tasks and the timers that are due, until none
  // is ready or the turn's budget is spent; answers how many ran.
  int RunPendingTasks();
  bool HasReadyTasks() const;
  // When the next timer is due (platform clock), if any.
  std::optional<int64_t> NextTimerDue() const;
  // When the loop has work again: now while tasks are queued (a turn may
  // end with some left), else the next timer.
  std::optional<int64_t> NextRunDue() const;
  // Called when a task is queued or a timer scheduled, for a host whose
  // loop does not run a turn after every message of its own.
  void SetWorkListener(std::function<void()> listener) { work_listener_ = std::move(listener); }
  // One turn, then the window timer |timer| of |window| (on this thread)
  // set for when the loop has work again: how a host window drives it.
  void RunTurnAndSetTimer(HWND window, UINT_PTR timer);

  // ScriptHost:
  int SetTimer(int64_t delay_micros, bool repeat, std::function<void()> fire) override;
  void ClearTimer(int id) override;
  void ReportScriptError(const ScriptError& error) override;

 private:
  struct Timer {
    int64_t due = 0;
    int64_t interval = 0;
    bool repeat = false;
    uint64_t sequence = 0;  // of its entry in the queue
    std::function<void()> fire;
  };
  // The queue holds one entry per scheduling; an entry whose timer is gone
  // or was scheduled again since is dropped when it comes up.
  struct Due {
    int64_t due;
    uint64_t sequence;  // ties in the order they were scheduled
    int id;
    bool operator>(const Due& other) const {
      return due != other.due ? due > other.due : sequence > other.sequence;
    }
  };

  Page(std::shared_ptr<HtmlDocument> document, const std::atomic<bool>* stop);
  bool stop_requested() const { return stop_ && stop_->load(std::memory_order_relaxed); }
  void Schedule(int id, Timer& timer, int64_t due);
  // Drops the entries of the queue's top that no longer stand for a timer.
  void DropStaleDue() const;
  void RunParsedScripts();
  void EmbedParsedObjects();
  void EmbedObject(const std::shared_ptr<HtmlNode>& element);
  void RunScriptElement(const std::shared_ptr<HtmlNode>& script);
  void ElementInserted(const std::shared_ptr<HtmlNode>& element);
  static bool IsScriptType(const std::string& type);

  std::shared_ptr<HtmlDocument> document_;
  std::unique_ptr<ScriptContext> script_;
  ComPtr<HtmlDocumentCom> document_object_;
  const std::atomic<bool>* stop_;
  std::deque<std::function<void()>> tasks_;
  std::unordered_map<int, Timer> timers_;
  mutable std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
  uint64_t next_sequence_ = 1;
  int next_timer_ = 1;
  bool told_too_many_timers_ = false;
  std::set<std::shared_ptr<HtmlNode>> started_scripts_;
  ObjectEmbedder* embedder_ = nullptr;
  std::set<std::shared_ptr<HtmlNode>> embedded_objects_;
  std::vector<ScriptError> errors_;
  std::function<void(const ScriptError&)> error_listener_;
  std::function<void()> work_listener_;
};

}  // namespace ovp
