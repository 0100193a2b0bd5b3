#pragma once

// One loaded page: its live document, its script heap and its own task loop
// (queued tasks and script timers). Loading fetches the page, parses it,
// runs its scripts in document order and fires the window's load event.
// Scripts that the page inserts later with a "src" load and run as a task
// after the current one. A Page and everything reached through it belong to
// the thread that made it; the caller runs the task loop (RunPendingTasks).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/html_com.h"
#include "platform/browser/html_document.h"
#include "platform/browser/script_context.h"

namespace ovp {

class Page : public ScriptHost {
 public:
  // Loads |url| (http, https or file). On failure answers null and says why.
  static std::unique_ptr<Page> Load(const std::string& url, std::string* error = nullptr);
  // A page from |markup| as if it had been fetched from |url|.
  static std::unique_ptr<Page> FromMarkup(const std::string& markup, const std::string& url);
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
  // Runs the queued tasks and the timers that are due, until none is ready;
  // answers how many ran.
  int RunPendingTasks();
  bool HasReadyTasks() const;
  // When the next timer is due (platform clock), if any.
  std::optional<int64_t> NextTimerDue() const;

  // ScriptHost:
  int SetTimer(int64_t delay_micros, bool repeat, std::function<void()> fire) override;
  void ClearTimer(int id) override;
  void ReportScriptError(const ScriptError& error) override;

 private:
  struct Timer {
    int64_t due = 0;
    int64_t interval = 0;
    bool repeat = false;
    std::function<void()> fire;
  };

  explicit Page(std::shared_ptr<HtmlDocument> document);
  void RunParsedScripts();
  void RunScriptElement(const std::shared_ptr<HtmlNode>& script);
  void ElementInserted(const std::shared_ptr<HtmlNode>& element);
  static bool IsScriptType(const std::string& type);

  std::shared_ptr<HtmlDocument> document_;
  std::unique_ptr<ScriptContext> script_;
  ComPtr<HtmlDocumentCom> document_object_;
  std::deque<std::function<void()>> tasks_;
  std::map<int, Timer> timers_;
  int next_timer_ = 1;
  std::set<std::shared_ptr<HtmlNode>> started_scripts_;
  std::vector<ScriptError> errors_;
  std::function<void(const ScriptError&)> error_listener_;
};

}  // namespace ovp
