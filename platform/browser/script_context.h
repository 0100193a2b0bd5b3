#pragma once

// The page's script engine: one Duktape (ES5) heap per document, whose
// global object is the page's window (timers, location, navigator), with the
// DOM bindings pages and site scripts use (dom_bindings.h). Every entry into
// script runs under a time limit, which the scripts of one turn of the
// page's task loop share (Turn); a script that runs past it is stopped with
// an error and the heap stays usable. The limit holds inside the engine's
// own long loops too (a join over a huge array, a regular expression that
// backtracks), and a stop flag set from another thread stops script at once.
// Used only on the page's own thread, but for the stop flag. Duktape's types
// stay inside platform/browser: the header names the heap only as an opaque
// type.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/browser/html_document.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

struct duk_hthread;

namespace ovp {

struct ScriptBridgeState;

struct ScriptError {
  std::string message;
  std::string source;  // script address or name
  int line = 0;
  bool timed_out = false;
  bool stopped = false;  // by the stop flag: the page is going
};

// What the script engine needs of the page that holds it.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Calls |fire| after |delay_micros| (and every |delay_micros| when
  // |repeat|) from the page's task loop; answers the timer's id (> 0), or 0
  // when the page may not have another one (nothing is scheduled then).
  virtual int SetTimer(int64_t delay_micros, bool repeat, std::function<void()> fire) = 0;
  virtual void ClearTimer(int id) = 0;
  virtual void ReportScriptError(const ScriptError& error) = 0;
};

class ScriptContext {
 public:
  static constexpr int64_t kDefaultTimeLimitMicros = 5'000'000;
  // A page's heap may not grow past this; allocations beyond fail as an
  // error in script.
  static constexpr size_t kDefaultHeapLimitBytes = 256u << 20;

  ScriptContext(std::shared_ptr<HtmlDocument> document, ScriptHost* host);
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  const std::shared_ptr<HtmlDocument>& document() const { return document_; }

  // Once |stop| (which outlives this context) is set, from any thread, the
  // running script is stopped at its next check and none starts any more.
  void set_stop_flag(const std::atomic<bool>* stop) { stop_ = stop; }
  bool stop_requested() const { return stop_ && stop_->load(std::memory_order_relaxed); }

  void set_time_limit_micros(int64_t limit) { time_limit_micros_ = limit; }
  int64_t time_limit_micros() const { return time_limit_micros_; }
  // Takes effect for later allocations; a limit below what is in use only
  // stops growth.
  void set_heap_limit_bytes(size_t limit) { heap_limit_bytes_ = limit; }
  size_t heap_bytes() const { return heap_bytes_; }

  // Runs |source| as a program; false when it threw or was stopped (the
  // error goes to the host). |result| (optional) gets the completion value
  // as text.
  bool Run(const std::string& source, const std::string& name, std::string* result = nullptr);

  // Calls the listeners of |type| on |target| (null: the window) in the
  // order they were added, then its "on" + |type| handler.
  void DispatchEvent(const std::shared_ptr<HtmlNode>& target, const std::string& type);
  // The same with the arguments |push_arguments| pushes (it answers how
  // many) in place of the event object: the events of embedded objects.
  void DispatchEvent(const std::shared_ptr<HtmlNode>& target, const std::string& type,
                     const std::function<int()>& push_arguments);

  // Calls a plain function of the page with no arguments, for tests and for
  // native hooks; false when it is missing or throws.
  bool CallGlobalFunction(const std::string& name);

  // Adds window[name] as a function that calls |function|; its arguments
  // reach it as text.
  void DefineNativeFunction(const std::string& name,
                            std::function<void(const std::vector<std::string>&)> function);

  // The raw heap and the bridge's bookkeeping, for the COM bridge of this
  // folder only.
  duk_hthread* heap() const { return ctx_; }
  ScriptBridgeState& bridge() { return *bridge_; }
  // Expires when this context is destroyed.
  std::weak_ptr<void> life() const { return life_; }

  // Makes the element objects that DOM nodes become when handed to COM.
  using NodeComFactory = std::function<ComPtr<IDispatch>(const std::shared_ptr<HtmlNode>&)>;
  void set_node_com_factory(NodeComFactory factory) { node_com_factory_ = std::move(factory); }
  ComPtr<IDispatch> NodeCom(const std::shared_ptr<HtmlNode>& node) const {
    return node_com_factory_ && node ? node_com_factory_(node) : nullptr;
  }

  // One turn of the page's task loop, or the page's load: the scripts run
  // in it share one time limit. Time spent between them (fetching a script)
  // does not count.
  class Turn {
   public:
    explicit Turn(ScriptContext* context);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    ScriptContext* context_;
  };

  // Bookkeeping of entries into script, kept by the bridge too: the outer
  // entry arms the time limit (what is left of its turn's, inside one).
  class Entry {
   public:
    explicit Entry(ScriptContext* context);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

   private:
    ScriptContext* context_;
  };

  // Marks a protected call into the engine. The heap's limit is enforced
  // only inside one: an allocation that fails outside any protected call
  // would end the process, so our own bookkeeping there may pass the limit.
  class Protect {
   public:
    explicit Protect(ScriptContext* context) : context_(context) { ++context_->protect_depth_; }
    ~Protect() { --context_->protect_depth_; }
    Protect(const Protect&) = delete;
    Protect& operator=(const Protect&) = delete;

   private:
    ScriptContext* context_;
  };

  // Reports the error on the heap's top to the host (and pops it).
  void ReportErrorOnStack(const std::string& source);
  // Pushes the script object of |node| (one per node, kept while the heap
  // lives), or null.
  void PushNode(const std::shared_ptr<HtmlNode>& node);
  // The node behind the script object at |index|, or null.
  std::shared_ptr<HtmlNode> NodeAt(int index);

  // The exec time-out check and the heap's accounting, called from inside
  // Duktape. The native check is asked from inside the engine's own loops
  // (property access, regular expressions) and may throw only inside a
  // protected call; it looks at the clock once every so many calls.
  bool ShouldInterrupt();
  bool ShouldInterruptNative();
  bool ReserveHeapBytes(size_t bytes);
  void ReleaseHeapBytes(size_t bytes);
  // Called for every allocation: a large one, or one in many, looks whether
  // the time is up and then makes the engine check at its next instruction,
  // so that one instruction copying a huge string cannot run on unchecked.
  void NoteAllocation(size_t bytes);

 private:
  void InstallWindow();
  void FireTimer(int id, bool repeat);
  static int NativeFunctionTrampoline(duk_hthread* ctx);
  friend struct ScriptBindings;

  std::shared_ptr<HtmlDocument> document_;
  ScriptHost* host_;
  duk_hthread* ctx_ = nullptr;
  int64_t time_limit_micros_ = kDefaultTimeLimitMicros;
  size_t heap_limit_bytes_ = kDefaultHeapLimitBytes;
  size_t heap_bytes_ = 0;
  int protect_depth_ = 0;
  int entry_depth_ = 0;
  int turn_depth_ = 0;
  int64_t turn_used_micros_ = 0;  // script time of the current turn so far
  int64_t entry_start_micros_ = 0;
  int64_t deadline_micros_ = 0;
  bool timed_out_ = false;
  bool stopped_ = false;
  const std::atomic<bool>* stop_ = nullptr;
  int native_countdown_ = 1;
  int allocation_countdown_ = 1;
  std::unordered_map<HtmlNode*, std::shared_ptr<HtmlNode>> node_objects_;
  std::unordered_map<int, int> timer_ids_;  // script id -> host id
  int next_timer_ = 1;
  std::vector<std::function<void(const std::vector<std::string>&)>> natives_;
  std::unique_ptr<ScriptBridgeState> bridge_;
  std::shared_ptr<void> life_;
  NodeComFactory node_com_factory_;
};

}  // namespace ovp
