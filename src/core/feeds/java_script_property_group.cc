/*
 * Connects a property group to the script object that handles its URL: property changes go out to
 * script listeners, method calls go out to a script delegate, and script reads and writes the
 * group through a service object. Both outgoing paths first ask IsReady for the handler; until
 * there is one, they queue themselves in the wrapper's pending list, which is replayed after an
 * off-screen page has loaded and been bound. The group shares ownership of its wrapper, while the
 * wrapper points back with a plain pointer that the group's destructor clears. Everything here
 * belongs on the application thread.
 */
#include "src/core/feeds/java_script_property_group.h"

#include <algorithm>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/method_invocation.h"
#include "src/core/app/thread_queue.h"
#include "src/core/feeds/java_script_page_handler.h"
#include "src/core/feeds/web_page.h"

namespace lumetra {

namespace {

// Values of a method result read from script, at most.
constexpr int32_t kMaxResultValues = 10000;

// Owns a method invocation until it is handed on; one dropped unanswered
// (its group went away, or script never called "done") is finished with no
// result, so no caller waits for ever and nothing leaks.
class HeldInvocation {
 public:
  explicit HeldInvocation(MethodInvocation* invocation) : invocation_(invocation) {}
  ~HeldInvocation() {
    if (invocation_)
      invocation_->Finish(nullptr);
  }
  HeldInvocation(const HeldInvocation&) = delete;
  HeldInvocation& operator=(const HeldInvocation&) = delete;
  // Leaves null behind, so the destructor and a second Take find nothing; whoever takes the
  // invocation must finish it or hand it on.
  MethodInvocation* Take() { return std::exchange(invocation_, nullptr); }

 private:
  MethodInvocation* invocation_;
};

// The script's argument |index| as text, when it is a string.
bool StringArgument(const VariantPtr& arguments, int32_t index, std::u16string& out) {
  return GetVariantString(arguments->GetElement(index), out);
}

// The one argument of a call that takes exactly one (it may be empty).
bool OnlyArgument(const VariantPtr& arguments, VariantPtr& out) {
  // Only the count is tested: a single null argument passes, so callers check |out| before using
  // it.
  if (arguments->GetLength() != 1)
    return false;
  out = arguments->GetElement(0);
  return true;
}

// The optional mode argument: 2 when absent; only the three modes there are.
bool ModeArgument(const VariantPtr& arguments, int32_t index, PropertyGroup::ChangeMode& mode) {
  mode = PropertyGroup::kChangeProgram;
  if (arguments->GetLength() <= index)
    return true;
  VariantPtr value = arguments->GetElement(index);
  const int32_t number = value ? value->ToInt32() : 0;
  // A null value counts as 0 and meets the same range check as a number. A mode of 3 is above
  // kChangeProgram (2), so the whole call is refused rather than the mode being clamped.
  if (number < PropertyGroup::kChangeUser || number > PropertyGroup::kChangeProgram)
    return false;
  mode = static_cast<PropertyGroup::ChangeMode>(number);
  return true;
}

// What the script's "done" hands back, as method results.
MethodArguments ReadMethodResult(const VariantPtr& result) {
  // |result| must not be null. Script's ["a", null] becomes the values "a" and "", an object {x:
  // "1"} becomes the named value x = "1", and a plain "a" becomes a single value.
  MethodArguments out;
  auto text = [](const VariantPtr& value) { return value ? value->ToString() : std::u16string(); };
  if (Variant::IsArray(result)) {
    // A script object may claim any "length".
    const int32_t count = std::min(result->GetLength(), kMaxResultValues);
    // A claimed length of 12000 reads the first 10000 elements; a negative one reads none.
    for (int32_t i = 0; i < count; ++i)
      out.values.push_back(text(result->GetElement(i)));
  } else if (result->GetType() == Variant::kObject) {
    std::vector<std::u16string> names;
    result->GetPropertyNames(names);
    for (const std::u16string& name : names)
      out.namedValues[name] = text(result->GetProperty(name));
  } else {
    out.values.push_back(result->ToString());
  }
  return out;
}

}  // namespace

// ---- JavaScriptPropertyGroupWrapper -----------------------------------------

void JavaScriptPropertyGroupWrapper::SetPropertyGroup(JavaScriptPropertyGroup* new_group) {
  // The old group is disconnected before the pointer is replaced, so a wrapper follows one group
  // at a time. Passing null detaches it for good or until another group is set.
  if (group)
    group->propertyChanged.disconnect(this);
  // Queued work was meant for the old group. Dropping the closures discards its events and,
  // through HeldInvocation, finishes its waiting method calls with no result.
  pending.clear();
  group = new_group;
  if (group)
    group->propertyChanged.connect(this, &JavaScriptPropertyGroupWrapper::OnPropertyChanged);
}

ObjectWrapperPtr JavaScriptPropertyGroupWrapper::GetScriptObject() {
  if (!scriptObject) {
    scriptObject = ObjectWrapper::Create();
    // Bound by plain pointer: the wrapper owns the service object.
    using Method = VariantPtr (JavaScriptPropertyGroupWrapper::*)(const VariantPtr&);
    const std::pair<const char16_t*, Method> methods[] = {
        {u"setProperty", &JavaScriptPropertyGroupWrapper::setProperty},
        {u"getProperty", &JavaScriptPropertyGroupWrapper::getProperty},
        {u"removeProperty", &JavaScriptPropertyGroupWrapper::removeProperty},
        {u"addEventListener", &JavaScriptPropertyGroupWrapper::addEventListener},
        {u"removeEventListener", &JavaScriptPropertyGroupWrapper::removeEventListener},
        {u"setCallMethodDelegate", &JavaScriptPropertyGroupWrapper::setCallMethodDelegate},
        {u"getParentPropertyGroup", &JavaScriptPropertyGroupWrapper::getParentPropertyGroup},
    };
    for (const auto& [name, method] : methods) {
      // An empty script array reads as a plain object; each method checks
      // the count and kinds it needs.
      scriptObject->AddMethod(name, [this, method = method](const VariantPtr& arguments) {
        // The methods dereference |arguments| without a test of their own, so a call that brings
        // no list is answered here.
        return arguments ? (this->*method)(arguments) : VariantPtr();
      });
    }
  }
  return scriptObject;
}

// The page is looked up anew on each call, because the page handler can outlive its page. Without
// a page handler the stub is requested for a null page.
VariantPtr JavaScriptPropertyGroupWrapper::StubOf(const ObjectWrapperPtr& wrapper) {
  return GetScriptStub(wrapper, pageHandler ? pageHandler->GetWebPage() : nullptr);
}

// Gives script the group's service through its "setPropertyGroup" member; a handler lacking that
// member stays in use, just unbound. Set pageHandler before calling, since StubOf takes the page
// from it.
void JavaScriptPropertyGroupWrapper::BindHandler() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!handler)
    return;
  VariantPtr bind = handler->GetProperty(u"setPropertyGroup");
  if (!bind)
    return;
  bind->Call(handler, {StubOf(GetScriptObject())});
}

// Tries the handler already held, then the live page handlers, and only then starts an off-screen
// load. False means the caller should queue its call in |pending|.
bool JavaScriptPropertyGroupWrapper::IsReady() {
  DCHECK_ON_APPLICATION_THREAD();
  if (handler)
    return true;
  std::shared_ptr<JavaScriptPageHandler> found;
  VariantPtr object;
  if (JavaScriptPageHandler::FindHandlerForPropertyGroupUrl(handlerUrl, found, object)) {
    handler = object;
    pageHandler = found;
    BindHandler();
    return true;
  }
  if (!handlerRequested) {
    // Allows one load per wrapper: ten changes arriving while the page loads start one load and
    // wait together. Later calls still search the live handlers first.
    handlerRequested = true;
    // The strong reference keeps the wrapper alive for the callback even if its group goes first;
    // it requires the wrapper to be owned by a shared_ptr, as both group constructors arrange.
    auto self = shared_from_this();
    JavaScriptPageHandler::LoadInBackground(
        handlerUrl, [self](const std::shared_ptr<JavaScriptPageHandler>& loaded) {
          self->OnPageHandlerLoaded(loaded);
        });
  }
  return false;
}

void JavaScriptPropertyGroupWrapper::OnPageHandlerLoaded(
    const std::shared_ptr<JavaScriptPageHandler>& loaded) {
  DCHECK_ON_APPLICATION_THREAD();
  VariantPtr object;
  if (!loaded || !loaded->PropertyGroupHandlerForUrl(handlerUrl, object))
    return;
  // Both members are set before binding and replay, because the replayed calls ask IsReady again
  // and must find the handler.
  handler = object;
  pageHandler = loaded;
  BindHandler();
  // Swapped out first, since a replayed call runs script that may change |pending| during the
  // loop. The calls run in the order they were queued.
  std::vector<std::function<void()>> ready;
  ready.swap(pending);
  for (const auto& call : ready)
    call();
}

// A null |value| means the property was removed, which the flag keeps apart from a property set to
// "". The text is copied because the event may wait in the queue longer than the pointer is valid.
void JavaScriptPropertyGroupWrapper::OnPropertyChanged(PropertyGroup* changed,
                                                       const std::u16string& key,
                                                       const std::u16string* value,
                                                       PropertyGroup::ChangeMode mode) {
  FirePropertyEvent(changed, key, value ? *value : std::u16string(), value == nullptr, mode);
}

void JavaScriptPropertyGroupWrapper::FirePropertyEvent(PropertyGroup* changed,
                                                       const std::u16string& key,
                                                       const std::u16string& value,
                                                       bool removed,
                                                       PropertyGroup::ChangeMode mode) {
  DCHECK_ON_APPLICATION_THREAD();
  // With neither a URL nor a handler there is nobody to tell. Copied changes are dropped while no
  // handler is held, so that copying properties does not by itself load a page.
  if ((handlerUrl.empty() && !handler) || (mode == PropertyGroup::kChangeCopied && !handler))
    return;
  if (!IsReady()) {
    // Weak, because the closure is stored in the wrapper's own list; a strong reference would keep
    // the wrapper alive through itself.
    std::weak_ptr<JavaScriptPropertyGroupWrapper> weak = weak_from_this();
    pending.push_back([weak, changed, key, value, removed, mode] {
      if (auto self = weak.lock())
        self->FirePropertyEvent(changed, key, value, removed, mode);
    });
    return;
  }
  // A queued event may name a group that has since been detached, so |changed| is only compared,
  // never dereferenced. Listeners are tested after IsReady, since binding can let script add its
  // first one.
  if (changed != group || listeners.empty())
    return;
  // Listeners receive the group's service, the key, the new value (empty when removed) and the
  // mode as a number.
  const VariantList arguments = {StubOf(GetScriptObject()), Variant::FromString(key),
                                 removed ? VariantPtr() : Variant::FromString(value),
                                 Variant::FromInt(mode)};
  // A copy: a listener may add or remove listeners.
  const std::vector<VariantPtr> called = listeners;
  for (const VariantPtr& listener : called)
    listener->Call(nullptr, arguments);
}

void JavaScriptPropertyGroupWrapper::CallMethod(MethodInvocation* invocation) {
  DCHECK_ON_APPLICATION_THREAD();
  // Ownership starts here, so every early return below finishes the invocation with no result. It
  // is shared because std::function needs copyable closures and HeldInvocation cannot be copied.
  auto held = std::make_shared<HeldInvocation>(invocation);
  if (handlerUrl.empty() && !handler)
    return;  // finished with no result as |held| goes
  if (!IsReady()) {
    std::weak_ptr<JavaScriptPropertyGroupWrapper> weak = weak_from_this();
    pending.push_back([weak, held] {
      if (auto self = weak.lock())
        self->CallMethod(held->Take());
    });
    return;
  }
  // Looked up by method name, and only after IsReady, because script may install its delegate
  // while being bound. A method the delegate lacks ends with no result.
  VariantPtr member =
      callMethodDelegate ? callMethodDelegate->GetProperty(invocation->method) : nullptr;
  if (!member)
    return;
  ObjectWrapperPtr done_service = ObjectWrapper::Create();
  std::weak_ptr<JavaScriptPropertyGroupWrapper> weak = weak_from_this();
  // The closure lives inside this service, so a strong reference to it would form a cycle.
  std::weak_ptr<ObjectWrapper> weak_service = done_service;
  // The first "done" finishes the call; later ones find nothing to finish.
  done_service->AddMethod(u"done", [held, weak, weak_service](const VariantPtr& arguments) {
    MethodInvocation* waiting = held->Take();
    if (!waiting)
      return VariantPtr();
    // done("x") yields "x", while done() and done("a", "b") finish the call with no result, as
    // only a single argument counts.
    VariantPtr result = Variant::IsArray(arguments) && arguments->GetLength() == 1
                            ? arguments->GetElement(0)
                            : nullptr;
    if (!result || result->GetType() == Variant::kEmpty) {
      waiting->Finish(nullptr);
    } else {
      const MethodArguments read = ReadMethodResult(result);
      waiting->Finish(&read);
    }
    // Let go of the service after this call into it has returned.
    ApplicationQueue()->Post([weak, weak_service] {
      if (auto self = weak.lock()) {
        std::erase_if(self->doneServices, [&weak_service](const ObjectWrapperPtr& service) {
          return service == weak_service.lock();
        });
      }
    });
    return VariantPtr();
  });
  // The page holds its services only weakly: the wrapper keeps each call's
  // until script answers it or the group goes.
  doneServices.push_back(done_service);
  VariantPtr stub = StubOf(done_service);
  VariantPtr done = stub ? stub->GetProperty(u"done") : nullptr;
  // The values are copied before script runs, because script may call "done" at once and so finish
  // the invocation. Values "a" and "b" reach the member as (a, b, done).
  VariantList arguments;
  for (const std::u16string& value : invocation->arguments.values)
    arguments.push_back(Variant::FromString(value));
  arguments.push_back(done);
  member->Call(callMethodDelegate, arguments);
}

// Script may keep the service after the group has gone, hence the test of |group| here and in the
// next two methods. Bad arguments are ignored without a sign to script.
VariantPtr JavaScriptPropertyGroupWrapper::setProperty(const VariantPtr& arguments) {
  std::u16string key, value;
  PropertyGroup::ChangeMode mode;
  if (!group || arguments->GetLength() < 2 || !StringArgument(arguments, 0, key) ||
      !StringArgument(arguments, 1, value) || !ModeArgument(arguments, 2, mode))
    return nullptr;
  group->Set(key, value, mode);
  return nullptr;
}

// A key that is not found gives an empty result, unlike a property holding "", which gives a
// string.
VariantPtr JavaScriptPropertyGroupWrapper::getProperty(const VariantPtr& arguments) {
  std::u16string key, value;
  if (!group || arguments->GetLength() != 1 || !StringArgument(arguments, 0, key) ||
      !group->Get(key, value))
    return nullptr;
  return Variant::FromString(value);
}

VariantPtr JavaScriptPropertyGroupWrapper::removeProperty(const VariantPtr& arguments) {
  std::u16string key;
  PropertyGroup::ChangeMode mode;
  // The mode is the second argument here, as there is no value before it.
  if (!group || arguments->GetLength() < 1 || !StringArgument(arguments, 0, key) ||
      !ModeArgument(arguments, 1, mode))
    return nullptr;
  group->Remove(key, mode);
  return nullptr;
}

// Duplicates are kept: a listener added twice is called twice and needs two removals. Empty ones
// are refused because FirePropertyEvent calls each entry without a null test.
VariantPtr JavaScriptPropertyGroupWrapper::addEventListener(const VariantPtr& arguments) {
  VariantPtr listener;
  if (OnlyArgument(arguments, listener) && listener && listener->GetType() != Variant::kEmpty)
    listeners.push_back(listener);
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::removeEventListener(const VariantPtr& arguments) {
  VariantPtr listener;
  if (!OnlyArgument(arguments, listener))
    return nullptr;
  // Compares the script objects rather than the Variant pointers, as one function can arrive in
  // different Variants. Only the first match is erased.
  auto it = std::find_if(listeners.begin(), listeners.end(), [&listener](const VariantPtr& added) {
    return Variant::IsSameObject(added, listener);
  });
  if (it != listeners.end())
    listeners.erase(it);
  return nullptr;
}

VariantPtr JavaScriptPropertyGroupWrapper::setCallMethodDelegate(const VariantPtr& arguments) {
  VariantPtr delegate;
  if (!OnlyArgument(arguments, delegate))
    return nullptr;
  // Passing null clears the delegate, after which method calls finish with no result; a wrong
  // argument count leaves the current one in place.
  callMethodDelegate = delegate && delegate->GetType() != Variant::kEmpty ? delegate : nullptr;
  return nullptr;
}

// The parent's service is stubbed for this wrapper's page, where the asking script runs, not for
// the parent's page.
VariantPtr JavaScriptPropertyGroupWrapper::getParentPropertyGroup(const VariantPtr&) {
  return parent ? StubOf(parent->GetScriptObject()) : nullptr;
}

// ---- JavaScriptPropertyGroup ------------------------------------------------

JavaScriptPropertyGroup::JavaScriptPropertyGroup(const std::u16string& handler_url,
                                                 JavaScriptPropertyGroup* parent)
    : wrapper(std::make_shared<JavaScriptPropertyGroupWrapper>()) {
  // Nothing is loaded at construction; the handler for the URL is sought at the first property
  // change or method call that needs it.
  wrapper->SetPropertyGroup(this);
  wrapper->handlerUrl = handler_url;
  if (parent)
    wrapper->parent = parent->wrapper;
}

// For a handler already at hand: the group is ready from the start and neither searches nor loads
// a page.
JavaScriptPropertyGroup::JavaScriptPropertyGroup(
    const VariantPtr& handler,
    const std::shared_ptr<JavaScriptPageHandler>& page_handler,
    JavaScriptPropertyGroup* parent)
    : wrapper(std::make_shared<JavaScriptPropertyGroupWrapper>()) {
  wrapper->SetPropertyGroup(this);
  wrapper->handler = handler;
  wrapper->pageHandler = page_handler;
  if (parent)
    wrapper->parent = parent->wrapper;
  // Last, because script can call straight back into the service while being bound, and then needs
  // the group, page handler and parent in place.
  wrapper->BindHandler();
}

JavaScriptPropertyGroup::~JavaScriptPropertyGroup() {
  // A pending off-screen load may keep the wrapper; it must not reach back.
  wrapper->SetPropertyGroup(nullptr);
}

// Ownership of a non-null invocation passes to the wrapper, which finishes it even when script
// gives no answer; the caller must not finish it too.
void JavaScriptPropertyGroup::InvokeMethod(MethodInvocation* invocation) {
  DCHECK_ON_APPLICATION_THREAD();
  if (invocation)
    wrapper->CallMethod(invocation);
}

}  // namespace lumetra
