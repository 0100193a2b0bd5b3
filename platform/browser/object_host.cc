/*
 * Turns an element's class id into a live COM control and keeps one Embedded record for it from
 * creation to teardown. EmbedObject builds the record, connects site, script and events, and posts
 * Activate, which gives the control its window. PlaceOf computes the size for both Activate and
 * Refit, so first placement and later resizing agree. TearDown undoes the connections in a fixed
 * order and replaces the alive_ token that posted activations check. The records belong to
 * objects_, but a control may hold its ObjectSite or EventSink longer, so both are cut off from
 * the page explicitly.
 */
#include "platform/browser/object_host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/browser/script_bridge.h"
#include "platform/browser/web_browser.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/com_object.h"
#include "platform/com/connection_point.h"
#include "platform/com/guid.h"
#include "platform/com/object_site.h"
#include "platform/com/ole_object.h"
#include "platform/com/type_info.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

constexpr char16_t kObjectWindowClass[] = u"OvpObjectWindow";
constexpr char kClassIdPrefix[] = "clsid:";

// "clsid:XXXXXXXX-XXXX-..." (braces optional, any letter case).
std::optional<GUID> ClassIdOf(const HtmlNode& element) {
  std::string text = element.AttributeOr("classid");
  if (text.size() < sizeof kClassIdPrefix - 1)
    return std::nullopt;
  // sizeof counts the terminating zero, so the prefix is sizeof - 1 = 6 characters and the loop
  // compares indexes 0 to 5. Only the attribute's side is lowered; the constant must therefore
  // stay in lower case.
  for (size_t i = 0; i + 1 < sizeof kClassIdPrefix; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kClassIdPrefix[i])
      return std::nullopt;
  }
  text = text.substr(sizeof kClassIdPrefix - 1);
  // ParseGuid gets the braced form either way. An empty remainder becomes "{}" and is left to it
  // to judge.
  if (text.empty() || text.front() != '{')
    text = "{" + text + "}";
  return ParseGuid(text);
}

// A size attribute in pixels; a percentage or nothing gives |whole|.
int SizeOf(const HtmlNode& element, const char* name, int whole, int fallback) {
  const std::string text = element.AttributeOr(name);
  if (text.empty())
    return fallback;
  char* end = nullptr;
  // strtol stops at the first character that is no digit: "50%" leaves |end| at the percent sign,
  // "300px" gives 300. With |whole| 1200, "50%" gives 600, and "150%" is clamped to the full 1200.
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end && *end == '%')
    return static_cast<int>(static_cast<long>(whole) * std::clamp(value, 0L, 100L) / 100);
  // Text without a number parses as 0 and so takes |fallback|, as do negative values and those
  // from 100000 up.
  return value > 0 && value < 100'000 ? static_cast<int>(value) : fallback;
}

// The client site of one embedded object: the tab's browser and the page's
// document are its services.
class ObjectSite final : public ComObject<IOleClientSite, IServiceProvider> {
 public:
  ObjectSite(IWebBrowser2* browser, IDispatch* document) : browser_(browser), document_(document) {}
  // Once detached, QueryService finds neither browser nor document and answers E_NOINTERFACE, so a
  // control that keeps its site past teardown no longer reaches the tab through it.
  void Detach() {
    browser_.Reset();
    document_.Reset();
  }

  HRESULT SaveObject() override { return E_NOTIMPL; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker)
      *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetContainer(IOleContainer** container) override {
    if (container)
      *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if ((service == SID_SWebBrowserApp || service == SID_STopLevelBrowser) && browser_) {
      // The top-level browser answers for the browser too, as the tab's does.
      if (service == SID_STopLevelBrowser) {
        // A browser without IServiceProvider is no failure here: control falls through to asking
        // the browser itself for |iid|.
        ComPtr<IServiceProvider> top;
        if (SUCCEEDED(browser_->QueryInterface(IID_IServiceProvider, top.PutVoid())))
          return top->QueryService(service, iid, out);
      }
      return browser_->QueryInterface(iid, out);
    }
    // While the page loads the browser shows no document yet: the site
    // serves the page's own.
    if (service == SID_SHostDocument && document_)
      return document_->QueryInterface(iid, out);
    return E_NOINTERFACE;
  }

 private:
  ComPtr<IWebBrowser2> browser_;
  ComPtr<IDispatch> document_;
};

// Hears an embedded object's events and hands them to the page's script by
// the names the object's type information gives them.
class EventSink final : public ComObject<IDispatch> {
 public:
  EventSink(IID events, ComPtr<ITypeInfo> names) : events_(events), names_(std::move(names)) {}
  // |page_| is a plain pointer and does not keep the page alive. TearDown binds null, after which
  // Invoke ignores whatever still arrives.
  void Bind(Page* page, std::shared_ptr<HtmlNode> element) {
    page_ = page;
    element_ = std::move(element);
  }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    // A connection point may ask the sink for the event interface's own id instead of IDispatch.
    // Events arrive through Invoke in both cases, so the same pointer serves.
    if (iid == events_ && out) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return ComObject::QueryInterface(iid, out);
  }
  HRESULT GetTypeInfoCount(UINT* count) override { return NoTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override { return NoTypeInfo(out); }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    // The source is told S_OK even when nobody is bound or no names are known; an unheard event is
    // not an error to the control.
    if (!page_ || !names_)
      return S_OK;
    ScopedBstr name;
    if (FAILED(names_->GetDocumentation(id, name.Receive(), nullptr, nullptr, nullptr)) ||
        !name.Get())
      return S_OK;  // an event the type describes not: nobody listens for it
    DispatchEmbeddedObjectEvent(&page_->script(), element_, name.ToU16String(), params);
    return S_OK;
  }

 private:
  IID events_;
  ComPtr<ITypeInfo> names_;
  Page* page_ = nullptr;
  std::shared_ptr<HtmlNode> element_;
};

// The description of |object|'s default event interface, and its id.
bool FindEvents(IUnknown* object, IID* events, ComPtr<ITypeInfo>* names) {
  ComPtr<IProvideClassInfo2> info;
  if (FAILED(object->QueryInterface(IID_IProvideClassInfo2, info.PutVoid())) ||
      FAILED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, events)))
    return false;
  ComPtr<ITypeInfo> coclass;
  ComPtr<ITypeLib> library;
  UINT index = 0;
  // The class description leads to its type library, and the library is searched for the event
  // interface by id.
  if (SUCCEEDED(info->GetClassInfo(coclass.Put())) && coclass &&
      SUCCEEDED(coclass->GetContainingTypeLib(library.Put(), &index)) && library)
    library->GetTypeInfoOfGuid(*events, names->Put());
  // Knowing the id is enough for true. If the type library could not be reached, |names| stays
  // empty and EventSink::Invoke drops the events.
  return true;
}

void RegisterObjectWindowClass() {
  static std::once_flag registered;
  // A window class is registered once per process, while hosts may live on several threads;
  // call_once lets exactly one of them register it.
  std::call_once(registered, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = kObjectWindowClass;
    RegisterClassExW(&wc);
  });
}

}  // namespace

// What one control needs for its teardown. At most one of |ole| and |with_site| is set, since the
// second is only tried when the first is not offered. |cookie| means something only while |point|
// is set, and |window| stays null until Activate succeeds.
struct ObjectHost::Embedded {
  Page* page = nullptr;
  std::shared_ptr<HtmlNode> element;
  ComPtr<IUnknown> object;
  ComPtr<IOleObject> ole;
  ComPtr<IObjectWithSite> with_site;
  ComPtr<ObjectSite> site;
  ComPtr<EventSink> sink;
  ComPtr<IConnectionPoint> point;
  DWORD cookie = 0;
  HWND window = nullptr;
  bool scripted = false;
};

ObjectHost::ObjectHost(Hooks hooks) : hooks_(std::move(hooks)) {}

ObjectHost::~ObjectHost() {
  TearDown();
}

void ObjectHost::EmbedObject(Page& page, const std::shared_ptr<HtmlNode>& element) {
  const std::optional<GUID> clsid = ClassIdOf(*element);
  if (!clsid || objects_.size() >= kMaxObjects)
    return;
  // Noted before the control is created, so that the address is already right if the control asks
  // for it while starting up.
  if (hooks_.note_location)
    hooks_.note_location(page.url());
  auto embedded = std::make_unique<Embedded>();
  embedded->page = &page;
  embedded->element = element;
  HRESULT hr = CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                embedded->object.PutVoid());
  // The plug-in's own entry is tried only after the registry failed. If it yields no factory, |hr|
  // keeps the first failure and the check below gives up.
  if (FAILED(hr) && hooks_.get_class_object) {
    ComPtr<IClassFactory> factory;
    if (SUCCEEDED(hooks_.get_class_object(*clsid, IID_IClassFactory, factory.PutVoid())) &&
        factory)
      hr = factory->CreateInstance(nullptr, IID_IUnknown, embedded->object.PutVoid());
  }
  if (FAILED(hr) || !embedded->object)
    return;  // no such class: the element stays an empty box
  embedded->site = MakeComObject<ObjectSite>(
      hooks_.browser, static_cast<IHTMLDocument2*>(page.document_object()));
  IUnknown* object = embedded->object.Get();
  // The site comes first: the control reads its page through it.
  if (SUCCEEDED(object->QueryInterface(IID_IOleObject, embedded->ole.PutVoid())))
    embedded->ole->SetClientSite(embedded->site.Get());
  else if (SUCCEEDED(object->QueryInterface(IID_IObjectWithSite, embedded->with_site.PutVoid())))
    embedded->with_site->SetSite(static_cast<IOleClientSite*>(embedded->site.Get()));

  // Script reaches only an object that declares itself safe for untrusted
  // callers and data.
  constexpr DWORD kSafe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  // All three steps must succeed: the object knows IObjectSafety, accepts both safety options for
  // IDispatch, and offers IDispatch. Events are connected only inside this block, so an unscripted
  // object has no sink either.
  ComPtr<IObjectSafety> safety;
  ComPtr<IDispatch> dispatch;
  if (SUCCEEDED(object->QueryInterface(IID_IObjectSafety, safety.PutVoid())) &&
      SUCCEEDED(safety->SetInterfaceSafetyOptions(IID_IDispatch, kSafe, kSafe)) &&
      SUCCEEDED(object->QueryInterface(IID_IDispatch, dispatch.PutVoid()))) {
    embedded->scripted = true;
    AttachEmbeddedObject(&page.script(), element, dispatch.Get());
    IID events{};
    ComPtr<ITypeInfo> names;
    ComPtr<IConnectionPointContainer> container;
    if (FindEvents(object, &events, &names) &&
        SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(events, embedded->point.Put()))) {
      embedded->sink = MakeComObject<EventSink>(events, names);
      // Bound before Advise, so an event fired during Advise already finds its page and element.
      embedded->sink->Bind(&page, element);
      // Without a connection there is nothing to Unadvise; dropping |point| keeps TearDown from
      // using a cookie that was never given out.
      if (FAILED(embedded->point->Advise(static_cast<IDispatch*>(embedded->sink.Get()),
                                         &embedded->cookie)))
        embedded->point.Reset();
    }
  }
  // The record lives on the heap, so this pointer stays good after the move and when the vector
  // grows.
  Embedded* placed = embedded.get();
  objects_.push_back(std::move(embedded));
  if (placed->ole && hooks_.post) {
    // In place once the page is shown, as the platform activates controls
    // when they become visible.
    std::weak_ptr<bool> alive = alive_;
    // The token is checked before |this| is touched, because the host may be gone by then. The
    // search through objects_ then confirms that the record is still there before |placed| is
    // used.
    hooks_.post([this, alive, placed] {
      if (!alive.lock())
        return;
      for (const auto& o : objects_)
        if (o.get() == placed)
          Activate(placed);
    });
  }
}

// With a client area of 1200 by 600, width "50%" and no height give {0, 0, 600, 700}. The origin
// is fixed at 0,0, so callers read right and bottom as width and height. Without a content window,
// percentages come out as 0.
RECT ObjectHost::PlaceOf(const Embedded& object) const {
  const HWND parent = hooks_.content_window ? hooks_.content_window() : nullptr;
  RECT area{};
  if (parent)
    GetClientRect(parent, &area);
  const int width = SizeOf(*object.element, "width", area.right - area.left, kDefaultWidth);
  const int height = SizeOf(*object.element, "height", area.bottom - area.top, kDefaultHeight);
  return RECT{0, 0, width, height};
}

void ObjectHost::Activate(Embedded* object) {
  // An existing window means the object was activated before. Objects without IOleObject have no
  // verb to run and never get a window.
  if (object->window || !object->ole)
    return;
  const HWND parent = hooks_.content_window ? hooks_.content_window() : nullptr;
  if (!parent)
    return;
  const RECT position = PlaceOf(*object);
  RegisterObjectWindowClass();
  object->window = CreateWindowExW(0, kObjectWindowClass, u"", WS_CHILD | WS_VISIBLE, 0, 0,
                                   position.right, position.bottom, parent, nullptr, nullptr,
                                   nullptr);
  if (!object->window)
    return;
  object->ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, object->site.Get(), 0, object->window,
                      &position);
}

void ObjectHost::Refit() {
  for (const auto& object : objects_) {
    if (!object->window || !object->ole)
      continue;
    const RECT position = PlaceOf(*object);
    RECT now{};
    GetClientRect(object->window, &now);
    // Comparing sizes suffices because the origin never moves. When the content window shrinks
    // from 1200 to 1000, a "50%" width goes from 600 to 500, while a fixed 300 is skipped here.
    if (now.right == position.right && now.bottom == position.bottom)
      continue;
    // The window is resized first, so the rectangle given to the control matches the window that
    // holds it.
    MoveWindow(object->window, 0, 0, position.right, position.bottom, TRUE);
    object->ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, object->site.Get(), 0, object->window,
                        &position);
  }
}

void ObjectHost::TearDown() {
  alive_ = std::make_shared<bool>(true);  // activations still posted do nothing
  // Each record leaves objects_ before its control is called. The wait below runs messages, and a
  // Refit or lookup arriving then must not find a half-dismantled object.
  while (!objects_.empty()) {
    std::unique_ptr<Embedded> object = std::move(objects_.back());
    objects_.pop_back();
    if (object->scripted)
      AttachEmbeddedObject(&object->page->script(), object->element, nullptr);
    // Unbound before Unadvise, so an event sent while the connection is being closed no longer
    // reaches the page.
    if (object->sink)
      object->sink->Bind(nullptr, nullptr);
    if (object->point)
      object->point->Unadvise(object->cookie);
    object->point.Reset();
    object->sink.Reset();
    // A control may keep itself alive across its teardown on other
    // threads; it hands those references back here through this thread's
    // messages. Whatever else holds it is none of the host's business.
    IUnknown* identity = object->object.Get();
    // AddRef followed by Release changes nothing overall, but Release returns the current
    // reference count.
    auto count = [identity] {
      identity->AddRef();
      return identity->Release();
    };
    // The baseline is taken after script and events have let go and before the control is closed.
    // If it is 3 and closing raises the count to 5, the wait ends at 3 or less, or at the
    // deadline.
    const ULONG before = count();
    if (object->ole) {
      // Close comes first, while the control still has its site to talk to; only then is the site
      // taken away.
      object->ole->Close(0);
      object->ole->SetClientSite(nullptr);
    } else if (object->with_site) {
      object->with_site->SetSite(nullptr);
    }
    object->site->Detach();
    // |identity| is a plain pointer, so the host's own reference in |object| must last until this
    // wait is over.
    RunModalLoop([&] { return count() <= before; }, kTeardownWaitMs);
    object->ole.Reset();
    object->with_site.Reset();
    object->object.Reset();
    // The window goes last, after the host has released the control that was activated in it.
    if (object->window)
      DestroyWindow(object->window);
  }
}

// Elements are matched by identity, not by content. Null means either that nothing was embedded
// for the element or that its object has no window yet.
HWND ObjectHost::WindowOf(const std::shared_ptr<HtmlNode>& element) const {
  for (const auto& object : objects_)
    if (object->element == element)
      return object->window;
  return nullptr;
}

}  // namespace ovp

namespace ovp {

// The pointer is borrowed from the record; a caller that keeps it beyond TearDown needs a
// reference of its own.
IUnknown* ObjectHost::ObjectOf(const std::shared_ptr<HtmlNode>& element) const {
  for (const auto& object : objects_)
    if (object->element == element)
      return object->object.Get();
  return nullptr;
}

}  // namespace ovp
