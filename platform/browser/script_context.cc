/*
 * Runs a page's script in one Duktape heap and gives the host its ways in: source text, events,
 * named functions and timers. Run, DispatchEvent, CallGlobalFunction and FireTimer each open an
 * Entry, which fixes the deadline, and then make a protected call, so that a failure comes back as
 * a value for ReportErrorOnStack to pass to the host. Script gets back out through native
 * functions, which find their context from the heap. Node objects and timer records sit in the
 * heap's stash and have native counterparts in node_objects_ and timer_ids_, so the two sides must
 * change together.
 */
#include "platform/browser/script_context.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include <duktape.h>

#include "platform/browser/browser.h"
#include "platform/browser/dom_bindings.h"
#include "platform/browser/script_bridge.h"
#include "platform/browser/script_heap.h"
#include "platform/win32/time_source.h"

// The engine calls this by its C name while it executes script; udata is the context given to
// duk_create_heap. A nonzero answer makes it abandon the running script.
extern "C" duk_bool_t ovp_duk_exec_timeout_check(void* udata) {
  auto* context = static_cast<ovp::ScriptContext*>(udata);
  return context && context->ShouldInterrupt() ? 1 : 0;
}

// The counterpart for long loops inside the engine's own built-ins, which execute no script code;
// ShouldInterruptNative thins out the clock reads.
extern "C" duk_bool_t ovp_duk_native_timeout_check(void* udata) {
  auto* context = static_cast<ovp::ScriptContext*>(udata);
  return context && context->ShouldInterruptNative() ? 1 : 0;
}

namespace ovp {

namespace {

using script_heap::DefineMethod;
using script_heap::KeyOf;
using script_heap::PushStashObject;
using script_heap::SafeString;
ScriptContext* Self(duk_context* ctx) {
  return script_heap::ContextOf(ctx);
}

// Duktape hides such a key from ordinary script, so page code can neither read nor replace the
// node pointer stored under it.
constexpr const char* kNodeKey = DUK_HIDDEN_SYMBOL("node");
constexpr const char* kStashNodes = "nodes";
constexpr const char* kStashTimers = "timers";
// Intervals below this would keep the task loop busy forever.
constexpr int64_t kMinIntervalMicros = 10'000;

// Every block carries its size in front, so the heap can be capped: past
// the cap an allocation fails and the engine throws an error in script.
constexpr size_t kHeaderBytes = 16;

// How often the engine's own loops and its allocations look at the clock:
// every so many property accesses or allocations, and at every allocation
// of at least the given size (copying it takes a while).
constexpr int kNativeCheckInterval = 4096;
constexpr int kAllocationCheckInterval = 256;
constexpr size_t kLargeAllocationBytes = 64 * 1024;

void* CappedAlloc(void* udata, duk_size_t size) {
  auto* self = static_cast<ScriptContext*>(udata);
  // The count covers the requested bytes only; the header in front of each block is not charged
  // against the cap.
  if (size == 0 || !self->ReserveHeapBytes(size))
    return nullptr;
  self->NoteAllocation(size);
  auto* block = static_cast<char*>(std::malloc(size + kHeaderBytes));
  if (!block) {
    // The reservation was made before malloc, so a failed malloc has to give it back or the heap
    // would seem fuller for good.
    self->ReleaseHeapBytes(size);
    return nullptr;
  }
  *reinterpret_cast<size_t*>(block) = size;
  return block + kHeaderBytes;
}

// Takes the size from the header, so the count falls by exactly what the block last reserved.
void CappedFree(void* udata, void* pointer) {
  if (!pointer)
    return;
  char* block = static_cast<char*>(pointer) - kHeaderBytes;
  static_cast<ScriptContext*>(udata)->ReleaseHeapBytes(*reinterpret_cast<size_t*>(block));
  std::free(block);
}

// Follows the realloc contract: null allocates, size 0 frees, and on failure the old block and its
// header stay valid.
void* CappedRealloc(void* udata, void* pointer, duk_size_t size) {
  if (!pointer)
    return CappedAlloc(udata, size);
  if (size == 0) {
    CappedFree(udata, pointer);
    return nullptr;
  }
  auto* self = static_cast<ScriptContext*>(udata);
  char* block = static_cast<char*>(pointer) - kHeaderBytes;
  const size_t old_size = *reinterpret_cast<size_t*>(block);
  // Only the growth is reserved: going from 100 to 160 bytes asks for 60. A shrink reserves
  // nothing and gives its bytes back once realloc has succeeded.
  if (size > old_size && !self->ReserveHeapBytes(size - old_size))
    return nullptr;
  // Passes the whole new size, not the growth, since realloc may have to copy the entire block.
  self->NoteAllocation(size);
  auto* grown = static_cast<char*>(std::realloc(block, size + kHeaderBytes));
  if (!grown) {
    if (size > old_size)
      self->ReleaseHeapBytes(size - old_size);
    return nullptr;
  }
  if (size < old_size)
    self->ReleaseHeapBytes(old_size - size);
  *reinterpret_cast<size_t*>(grown) = size;
  return grown + kHeaderBytes;
}

void FatalHandler(void*, const char* message) {
  // Only reached for errors outside any protected call, which our entries
  // never allow; there is no way to continue.
  std::fprintf(stderr, "orvella-browser: script engine failure: %s\n",
               message ? message : "unknown");
  std::abort();
}

}  // namespace

// The native functions behind the window's own members. A struct so that
// they may reach the context's private parts.
struct ScriptBindings {
  // setTimeout/setInterval (magic 1: repeating).
  static duk_ret_t SetTimer(duk_context* ctx) {
    ScriptContext* self = Self(ctx);
    const bool repeat = duk_get_current_magic(ctx) == 1;
    if (!duk_is_function(ctx, 0) && !duk_is_string(ctx, 0)) {
      duk_push_int(ctx, 0);
      return 1;
    }
    double ms = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 together with the
    // negative values.
    if (!(ms >= 0))
      ms = 0;
    // Milliseconds to microseconds. The clamp comes before the cast, so Infinity ends as
    // 2147483647000, which fits in 64 bits.
    int64_t delay = static_cast<int64_t>(std::min(ms, 2147483647.0) * 1000);
    if (repeat && delay < kMinIntervalMicros)
      delay = kMinIntervalMicros;
    // Script sees this id, not the host's; timer_ids_ maps one to the other.
    const int id = self->next_timer_++;
    // stash.timers[id] = [callback, extra arguments...]
    PushStashObject(ctx, kStashTimers);
    duk_idx_t entry = duk_push_array(ctx);
    // The count of script arguments: the stash object and the new array are already on the stack
    // and are taken off. For setTimeout(f, 50, 'a', 'b') the top is 6, so this is 4, and the loop
    // stores 'a' at entry 1 and 'b' at entry 2.
    const duk_idx_t top = duk_get_top(ctx) - 2;
    duk_dup(ctx, 0);
    duk_put_prop_index(ctx, entry, 0);
    for (duk_idx_t i = 2; i < top; ++i) {
      duk_dup(ctx, i);
      duk_put_prop_index(ctx, entry, static_cast<duk_uarridx_t>(i - 1));
    }
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
    // The callback holds a bare pointer to the context, which is why the destructor cancels
    // whatever is left in timer_ids_.
    const int host_id =
        self->host_->SetTimer(delay, repeat, [self, id, repeat] { self->FireTimer(id, repeat); });
    if (host_id == 0) {
      // The page has as many timers as it may: this one never fires.
      duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
      duk_pop(ctx);
      duk_push_int(ctx, 0);
      return 1;
    }
    duk_pop(ctx);
    self->timer_ids_[id] = host_id;
    duk_push_int(ctx, id);
    return 1;
  }

  // Serves both clearTimeout and clearInterval, so either cancels either kind. An id that is
  // unknown or has already fired finds no host timer, and deleting its missing record does
  // nothing.
  static duk_ret_t ClearTimer(duk_context* ctx) {
    ScriptContext* self = Self(ctx);
    const int id = duk_to_int(ctx, 0);
    auto it = self->timer_ids_.find(id);
    if (it != self->timer_ids_.end()) {
      self->host_->ClearTimer(it->second);
      self->timer_ids_.erase(it);
    }
    PushStashObject(ctx, kStashTimers);
    duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
    return 0;
  }

  // Shows nothing and returns undefined, so script that calls it simply goes on.
  static duk_ret_t Alert(duk_context*) { return 0; }
};

namespace {

// Builds window.location from the page address, in script.
constexpr const char kLocationSource[] =
    "(function (href) {"
    "  var m = /^([a-zA-Z][a-zA-Z0-9+.-]*:)(?:\\/\\/([^\\/?#]*))?([^?#]*)(\\?[^#]*)?(#.*)?$/"
    "      .exec(href) || [];"
    "  var host = m[2] || '';"
    "  return { href: href, protocol: m[1] || '', host: host,"
    "    hostname: host.replace(/:\\d+$/, ''), pathname: m[3] || '', search: m[4] || '',"
    "    hash: m[5] || '', toString: function () { return this.href; } };"
    "})";

}  // namespace

ScriptContext::ScriptContext(std::shared_ptr<HtmlDocument> document, ScriptHost* host)
    : document_(std::move(document)),
      host_(host),
      bridge_(std::make_unique<ScriptBridgeState>()),
      life_(std::make_shared<int>(0)) {
  // The allocators run during this call, before ctx_ is assigned; NoteAllocation tests ctx_ for
  // that reason.
  ctx_ = duk_create_heap(&CappedAlloc, &CappedRealloc, &CappedFree, this, &FatalHandler);
  InstallWindow();
}

ScriptContext::~ScriptContext() {
  // Wrappers that outlive the heap see this and stop touching it.
  life_.reset();
  // Host timers call back through a raw pointer to this context, so they must be gone before it
  // is.
  for (const auto& [id, host_id] : timer_ids_)
    host_->ClearTimer(host_id);
  // Freeing the heap goes through CappedFree, which still updates this object's byte count.
  if (ctx_)
    duk_destroy_heap(ctx_);
  // The heap held raw node pointers and COM objects only; they go now.
  node_objects_.clear();
  bridge_.reset();
}

void ScriptContext::InstallWindow() {
  duk_context* ctx = ctx_;
  // Comes first because PushNode, used below for the document, needs the prototypes.
  dom_bindings::InstallPrototypes(ctx);

  duk_push_global_object(ctx);
  const duk_idx_t window = duk_get_top_index(ctx);
  duk_push_global_object(ctx);
  duk_put_prop_string(ctx, window, "window");
  duk_push_global_object(ctx);
  duk_put_prop_string(ctx, window, "self");
  PushNode(document_->root());
  duk_put_prop_string(ctx, window, "document");
  DefineMethod(ctx, window, "setTimeout", &ScriptBindings::SetTimer, DUK_VARARGS, 0);
  DefineMethod(ctx, window, "setInterval", &ScriptBindings::SetTimer, DUK_VARARGS, 1);
  DefineMethod(ctx, window, "clearTimeout", &ScriptBindings::ClearTimer, 1);
  DefineMethod(ctx, window, "clearInterval", &ScriptBindings::ClearTimer, 1);
  DefineMethod(ctx, window, "alert", &ScriptBindings::Alert, 1);
  dom_bindings::DefineEventMethods(ctx, window);
  duk_push_object(ctx);
  duk_push_string(ctx, kBrowserUserAgent);
  duk_put_prop_string(ctx, -2, "userAgent");
  duk_put_prop_string(ctx, window, "navigator");

  // location, shared by window and document.
  duk_push_string(ctx, "location");
  // Evaluates to a function, which is then called with the page address. The key "location"
  // already lies beneath it, so duk_put_prop finds key and result in order. A host part of "h:81"
  // gives the hostname "h".
  duk_eval_string(ctx, kLocationSource);
  duk_push_string(ctx, document_->url().c_str());
  duk_call(ctx, 1);
  duk_put_prop(ctx, window);
  PushNode(document_->root());
  duk_get_prop_string(ctx, window, "location");
  duk_put_prop_string(ctx, -2, "location");
  duk_pop_2(ctx);  // document, window
}

// Leaves exactly one value on the stack: null, or the node's script object. The object is cached
// in the stash, so the same node always gives the same object, and properties that script sets on
// it last.
void ScriptContext::PushNode(const std::shared_ptr<HtmlNode>& node) {
  duk_context* ctx = ctx_;
  if (!node) {
    duk_push_null(ctx);
    return;
  }
  const std::string key = KeyOf(node.get());
  PushStashObject(ctx, kStashNodes);
  if (duk_get_prop_string(ctx, -1, key.c_str())) {
    duk_remove(ctx, -2);
    return;
  }
  duk_pop(ctx);
  duk_idx_t object = duk_push_object(ctx);
  dom_bindings::PushPrototype(ctx, node->kind() == HtmlNode::Kind::kDocument);
  duk_set_prototype(ctx, object);
  duk_push_pointer(ctx, node.get());
  duk_put_prop_string(ctx, object, kNodeKey);
  // An <object> element answers for the control embedded in it as well.
  if (node->kind() == HtmlNode::Kind::kElement && node->tag() == "object") {
    // The call swaps the plain object on the top for its proxy, so the node pointer is set again
    // on the value that script will hold and that goes into the cache.
    WrapObjectElement(this, node.get());
    duk_push_pointer(ctx, node.get());
    duk_put_prop_string(ctx, -2, kNodeKey);
  }
  duk_dup(ctx, -1);
  duk_put_prop_string(ctx, -3, key.c_str());
  duk_remove(ctx, -2);
  // Owning the node keeps its address from being reused while the cached object still carries it
  // as a raw pointer.
  node_objects_[node.get()] = node;
}

// Turns a script value back into its node, leaving the stack as it was. Values that are not node
// objects give null.
std::shared_ptr<HtmlNode> ScriptContext::NodeAt(int index) {
  duk_context* ctx = ctx_;
  if (!duk_is_object(ctx, index))
    return nullptr;
  if (!duk_get_prop_string(ctx, index, kNodeKey)) {
    duk_pop(ctx);
    return nullptr;
  }
  void* pointer = duk_get_pointer(ctx, -1);
  duk_pop(ctx);
  // The pointer is only a lookup key here and is not dereferenced, so one that is not in the map
  // gives null.
  auto it = node_objects_.find(static_cast<HtmlNode*>(pointer));
  return it == node_objects_.end() ? nullptr : it->second;
}

// Entries made within one turn share a single time limit; only the outermost turn resets the time
// used.
ScriptContext::Turn::Turn(ScriptContext* context) : context_(context) {
  if (context_->turn_depth_++ == 0)
    context_->turn_used_micros_ = 0;
}

ScriptContext::Turn::~Turn() {
  --context_->turn_depth_;
}

// Only the outermost entry clears the flags and sets the deadline, so a nested one, such as Run
// under FireTimer, gains no extra time. With a limit of 5 s, a second entry in a turn whose first
// took 3 s gets 2 s; outside a turn each gets the full 5 s.
ScriptContext::Entry::Entry(ScriptContext* context) : context_(context) {
  if (context_->entry_depth_++ == 0) {
    context_->timed_out_ = false;
    context_->stopped_ = false;
    const int64_t now = MonotonicMicros();
    context_->entry_start_micros_ = now;
    const int64_t left =
        context_->turn_depth_ > 0
            ? std::max<int64_t>(0, context_->time_limit_micros_ - context_->turn_used_micros_)
            : context_->time_limit_micros_;
    context_->deadline_micros_ = now + left;
  }
}

ScriptContext::Entry::~Entry() {
  if (--context_->entry_depth_ == 0) {
    if (context_->turn_depth_ > 0)
      context_->turn_used_micros_ += MonotonicMicros() - context_->entry_start_micros_;
    context_->deadline_micros_ = 0;
  }
}

bool ScriptContext::ReserveHeapBytes(size_t bytes) {
  // Outside a protected call the cap is not applied, since the resulting error would have nothing
  // to catch it. The check subtracts rather than adds so that it cannot overflow: with a limit of
  // 100 and 90 in use, a request for 20 fails because 90 exceeds 80.
  if (protect_depth_ > 0 &&
      (bytes > heap_limit_bytes_ || heap_bytes_ > heap_limit_bytes_ - bytes))
    return false;
  heap_bytes_ += bytes;
  return true;
}

void ScriptContext::ReleaseHeapBytes(size_t bytes) {
  // Clamped so that the unsigned count stops at zero instead of wrapping.
  heap_bytes_ -= std::min(bytes, heap_bytes_);
}

bool ScriptContext::ShouldInterrupt() {
  if (entry_depth_ == 0)
    return false;
  // The answer sticks until the next outermost entry, so script that catches the error is
  // interrupted again at the next check.
  if (!timed_out_ && !stopped_) {
    if (stop_requested())
      stopped_ = true;
    else if (MonotonicMicros() >= deadline_micros_)
      timed_out_ = true;
  }
  return timed_out_ || stopped_;
}

bool ScriptContext::ShouldInterruptNative() {
  if (--native_countdown_ > 0)
    return false;
  native_countdown_ = kNativeCheckInterval;
  // Outside a protected call the engine's error would end the process.
  return protect_depth_ > 0 && ShouldInterrupt();
}

void ScriptContext::NoteAllocation(size_t bytes) {
  if (entry_depth_ == 0 || protect_depth_ == 0 || !ctx_)
    return;
  // A large block is checked at once and skips the countdown; small ones get a check on every
  // 256th. Either way the countdown starts over.
  if (bytes < kLargeAllocationBytes && --allocation_countdown_ > 0)
    return;
  allocation_countdown_ = kAllocationCheckInterval;
  // Only a request: the allocation under way still goes ahead.
  if (ShouldInterrupt())
    ovp_duk_request_interrupt(ctx_);
}

// Expects the thrown value on the top and pops it. Call it before the entry ends, because the next
// outermost entry clears the flags that tell a timeout or a stop from an ordinary error.
void ScriptContext::ReportErrorOnStack(const std::string& source) {
  duk_context* ctx = ctx_;
  ScriptError error;
  error.source = source;
  error.timed_out = timed_out_;
  error.stopped = stopped_ && !timed_out_;
  // Script may throw any value; one that is not an Error has no line to read.
  if (duk_is_error(ctx, -1)) {
    duk_get_prop_string(ctx, -1, "lineNumber");
    error.line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
    duk_pop(ctx);
  }
  error.message = SafeString(ctx, -1);
  if (error.timed_out)
    error.message = "script stopped: it ran longer than its time limit (" + error.message + ")";
  else if (error.stopped)
    error.message = "script stopped: its page is closing (" + error.message + ")";
  duk_pop(ctx);
  host_->ReportScriptError(error);
}

bool ScriptContext::Run(const std::string& source, const std::string& name, std::string* result) {
  duk_context* ctx = ctx_;
  if (stop_requested())
    return false;
  Entry entry(this);
  // The compile call takes this off the stack as the file name and leaves the function, or the
  // error, in its place.
  duk_push_string(ctx, name.empty() ? "script" : name.c_str());
  int compiled, ran = DUK_EXEC_ERROR;
  {
    Protect protect(this);
    compiled = duk_pcompile_lstring_filename(ctx, 0, source.data(), source.size());
    if (compiled == 0)
      ran = duk_pcall(ctx, 0);
  }
  if (compiled != 0 || ran != DUK_EXEC_SUCCESS) {
    ReportErrorOnStack(name);
    return false;
  }
  if (result)
    *result = duk_safe_to_string(ctx, -1);
  duk_pop(ctx);
  return true;
}

namespace {

// Calls the function below |count| arguments on the stack with this =
// the value below it; pops all. Reports errors.
bool CallReporting(ScriptContext* self, duk_context* ctx, int count, const std::string& what) {
  int ran;
  {
    ScriptContext::Protect protect(self);
    ran = duk_pcall_method(ctx, count);
  }
  // The protected call has replaced function, this and arguments by one value, the error or the
  // result; both paths remove it.
  if (ran != DUK_EXEC_SUCCESS) {
    self->ReportErrorOnStack(what);
    return false;
  }
  duk_pop(ctx);
  return true;
}

}  // namespace

void ScriptContext::DispatchEvent(const std::shared_ptr<HtmlNode>& target, const std::string& type) {
  DispatchEvent(target, type, nullptr);
}

void ScriptContext::DispatchEvent(const std::shared_ptr<HtmlNode>& target, const std::string& type,
                                  const std::function<int()>& push_arguments) {
  duk_context* ctx = ctx_;
  Entry entry(this);
  if (target)
    PushNode(target);
  else
    duk_push_global_object(ctx);
  const duk_idx_t object = duk_get_top_index(ctx);
  // Listeners are filed under the script object's heap pointer, so the window and the nodes share
  // one table.
  const std::string key = KeyOf(duk_get_heapptr(ctx, object));

  duk_idx_t event = duk_push_object(ctx);
  if (!push_arguments) {
    duk_push_string(ctx, type.c_str());
    duk_put_prop_string(ctx, event, "type");
    duk_dup(ctx, object);
    duk_put_prop_string(ctx, event, "target");
    duk_dup(ctx, object);
    duk_put_prop_string(ctx, event, "srcElement");
    duk_push_global_object(ctx);
    duk_dup(ctx, event);
    duk_put_prop_string(ctx, -2, "event");
    duk_pop(ctx);
  }
  // Calls the function on the top with the event object or the arguments.
  auto call = [&](const std::string& what) {
    duk_dup(ctx, object);
    // push_arguments must return exactly as many values as it pushed, or the call would take the
    // wrong stack slot for the function.
    int count = 1;
    if (push_arguments)
      count = push_arguments();
    else
      duk_dup(ctx, event);
    CallReporting(this, ctx, count, what);
  };

  // Listeners: a copy of the list, so that listeners added meanwhile wait.
  PushStashObject(ctx, dom_bindings::kStashListeners);
  // These raw pointers do not keep the functions alive; until the array below holds them, the
  // listener list still on the stack does.
  std::vector<void*> listeners;
  if (duk_get_prop_string(ctx, -1, key.c_str()) && duk_get_prop_string(ctx, -1, type.c_str())) {
    const duk_size_t count = duk_get_length(ctx, -1);
    for (duk_size_t i = 0; i < count; ++i) {
      duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
      listeners.push_back(duk_get_heapptr(ctx, -1));
      duk_pop(ctx);
    }
  }
  // Keep the copies reachable while they run: a listener may remove itself.
  duk_idx_t keep = duk_push_array(ctx);
  for (size_t i = 0; i < listeners.size(); ++i) {
    duk_push_heapptr(ctx, listeners[i]);
    duk_put_prop_index(ctx, keep, static_cast<duk_uarridx_t>(i));
  }
  // A listener that throws is reported and the next one still runs.
  for (size_t i = 0; i < listeners.size(); ++i) {
    duk_get_prop_index(ctx, keep, static_cast<duk_uarridx_t>(i));
    call(type + " listener");
  }
  const std::string handler = "on" + type;
  // Read only now, so a handler that a listener has just set or removed counts for this same
  // event.
  duk_get_prop_string(ctx, object, handler.c_str());
  if (duk_is_function(ctx, -1))
    call(handler);
  else
    duk_pop(ctx);
  // Drops the object and everything above it, however many values the listener lookup left behind.
  duk_set_top(ctx, object);
}

// False means either that no such function exists, which is not reported, or that it threw, which
// is.
bool ScriptContext::CallGlobalFunction(const std::string& name) {
  duk_context* ctx = ctx_;
  Entry entry(this);
  duk_push_global_object(ctx);
  duk_get_prop_string(ctx, -1, name.c_str());
  if (!duk_is_function(ctx, -1)) {
    duk_pop_2(ctx);
    return false;
  }
  // The call wants the function below its this value; the swap makes the global object this.
  duk_swap(ctx, -1, -2);
  return CallReporting(this, ctx, 0, name);
}

// One C function stands behind every host function; the magic number stored with each script
// function is its index in natives_. Arguments arrive as text, and script gets undefined back.
int ScriptContext::NativeFunctionTrampoline(duk_context* ctx) {
  ScriptContext* self = Self(ctx);
  const int index = duk_get_current_magic(ctx);
  std::vector<std::string> arguments;
  const duk_idx_t count = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < count; ++i)
    arguments.push_back(SafeString(ctx, i));
  if (index >= 0 && static_cast<size_t>(index) < self->natives_.size())
    self->natives_[static_cast<size_t>(index)](arguments);
  return 0;
}

void ScriptContext::DefineNativeFunction(
    const std::string& name, std::function<void(const std::vector<std::string>&)> function) {
  duk_context* ctx = ctx_;
  // Only appended to, because the script functions already defined hold their positions. Duktape
  // keeps a magic number in 16 signed bits, which bounds the index.
  natives_.push_back(std::move(function));
  duk_push_global_object(ctx);
  DefineMethod(ctx, -1, name.c_str(), &NativeFunctionTrampoline, DUK_VARARGS,
               static_cast<int>(natives_.size() - 1));
  duk_pop(ctx);
}

void ScriptContext::FireTimer(int id, bool repeat) {
  duk_context* ctx = ctx_;
  Entry entry(this);
  PushStashObject(ctx, kStashTimers);
  if (!duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id))) {
    duk_pop_2(ctx);
    return;
  }
  const duk_idx_t record = duk_get_top_index(ctx);
  // A one-shot timer is forgotten before its callback runs, so clearing its own id from there
  // finds nothing. The record stays alive through the stack.
  if (!repeat) {
    duk_del_prop_index(ctx, record - 1, static_cast<duk_uarridx_t>(id));
    timer_ids_.erase(id);
  }
  duk_get_prop_index(ctx, record, 0);
  if (duk_is_string(ctx, -1)) {
    // Copied because the text belongs to the heap and the next line drops its stack reference.
    std::string source = duk_get_string(ctx, -1);
    duk_set_top(ctx, record - 1);
    if (Run(source, "timer"))
      return;
    return;
  }
  duk_push_global_object(ctx);
  const duk_size_t extra = duk_get_length(ctx, record);
  for (duk_size_t i = 1; i < extra; ++i)
    duk_get_prop_index(ctx, record, static_cast<duk_uarridx_t>(i));
  // Entry 0 is the callback, so a record of three entries passes two arguments.
  CallReporting(this, ctx, static_cast<int>(extra > 0 ? extra - 1 : 0), "timer");
  duk_set_top(ctx, record - 1);
}

}  // namespace ovp
