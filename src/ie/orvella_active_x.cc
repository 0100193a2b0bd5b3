#include "src/ie/orvella_active_x.h"

#include <functional>
#include <mutex>

#include "common/class_ids.h"
#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/win32/sync.h"
#include "platform/win32/user.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/thread_queue_worker.h"
#include "src/core/app/url.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/launch_scope_grant.h"
#include "src/ie/plugin.h"
#include "src/ie/thread_queue_ie.h"

namespace lumetra {

namespace {

std::u16string TextOf(BSTR text) {
  return text ? std::u16string(ovp::BstrView(text)) : std::u16string();
}

HRESULT NewBstr(const std::u16string& text, BSTR* out) {
  if (!out)
    return E_POINTER;
  // A BSTR that cannot be made leaves the answer null; the call still
  // succeeds, as script then reads an empty value.
  *out = ovp::AllocBstr(text);
  return S_OK;
}

}  // namespace

// What the application thread keeps for one control. The link back to the
// control (its tab queue and the control itself) is cleared by the
// control's destructor under |lock|; tasks for the tab thread go through it.
struct OrvellaActiveX::ViewState : has_slots, std::enable_shared_from_this<ViewState> {
  // Application thread.
  void OnUIOpenedOrClosed(UIController* ui);
  void OnFeedEvent(FeedController* feeds, FeedController::FeedEvent event);
  // Any thread: runs |work| with the control on its tab thread, if both
  // are still there when the task comes up.
  void PostToTab(std::function<void(OrvellaActiveX&)> work);
  std::u16string Fragment() const {
    return controller && controller->GetFeedController()
               ? controller->GetFeedController()->GetEmbedFragmentForFeed()
               : std::u16string();
  }

  UIController* controller = nullptr;  // application thread
  std::atomic<bool> suppress_feed_changed{false};
  // The tab page's address and what its launch let it read (application
  // thread): handed back when the control goes, so that the person's Back
  // to this page finds its grant again.
  std::u16string launch_url;
  LocalReadScope launch_scope;

  // The answer of the fetch being waited for (application thread writes,
  // the tab thread reads once it was signalled).
  std::u16string answer_text;
  void* answer_window = nullptr;

  std::mutex lock;
  ThreadQueueWorker* tab_queue = nullptr;  // under lock
  OrvellaActiveX* control = nullptr;       // under lock; read on the tab thread
  std::u16string tab_page_url;             // under lock
};

void OrvellaActiveX::ViewState::PostToTab(std::function<void(OrvellaActiveX&)> work) {
  std::lock_guard<std::mutex> hold(lock);
  if (!tab_queue)
    return;
  tab_queue->Post([self = shared_from_this(), work = std::move(work)] {
    OrvellaActiveX* target;
    {
      std::lock_guard<std::mutex> hold(self->lock);
      target = self->control;
    }
    if (target)
      work(*target);
  });
}

void OrvellaActiveX::ViewState::OnUIOpenedOrClosed(UIController* ui) {
  Window* window = ui ? ui->GetWindow() : nullptr;
  if (!window || !window->IsShown())
    return;
  PostToTab([](OrvellaActiveX& control) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    control.CDispatchEventObj::FireEvent(DISPID_ONEMBEDINITIALIZED, &none);
  });
}

void OrvellaActiveX::ViewState::OnFeedEvent(FeedController* feeds,
                                            FeedController::FeedEvent event) {
  DISPID dispid;
  std::u16string text;
  switch (event) {
    case FeedController::kFeedChanged:
      if (suppress_feed_changed.exchange(false))
        return;
      dispid = DISPID_ONFEEDCHANGED;
      text = feeds->GetEmbedFragmentForFeed();
      break;
    case FeedController::kFeedUpdated:
      dispid = DISPID_ONFEEDUPDATED;
      text = feeds->GetEmbedFragmentForFeed();
      break;
    case FeedController::kFeedRedirected:
      dispid = DISPID_ONFEEDREDIRECTED;
      text = feeds->GetEmbedFragmentForFeed();
      break;
    case FeedController::kSelectionChanged:
      dispid = DISPID_ONSELECTEDITEMCHANGED;
      if (ContentItemPtr item = feeds->GetSelectedItem())
        text = item->guid;
      break;
    default:
      return;
  }
  PostToTab([dispid, text](OrvellaActiveX& control) { control.FireStringEvent(dispid, text); });
}

OrvellaActiveX::OrvellaActiveX()
    : DualDispatchObj(IID_IOrvellaObject, CLSID_OrvellaControl, DIID_DOrvellaEvents),
      view_(std::make_shared<ViewState>()) {
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                   IID_IGlobalInterfaceTable, git_.PutVoid());
  tab_queue_ = new ThreadQueueWorker();
  {
    std::lock_guard<std::mutex> hold(view_->lock);
    view_->tab_queue = tab_queue_;
    view_->control = this;
  }
  ThreadQueueIE::Instance()->Post([view = view_] {
    SharedServiceMgr::Instance().EnsureInitialized();
    {
      std::lock_guard<std::mutex> hold(view->lock);
      view->tab_page_url = Plugin::LaunchPageUrl();
    }
    view->controller = UIController::Create();
    if (!view->controller)
      return;
    view->controller->openedOrClosed.connect(view.get(), &ViewState::OnUIOpenedOrClosed);
    if (FeedController* feeds = view->controller->GetFeedController())
      feeds->changed.connect(view.get(), &ViewState::OnFeedEvent);
  });
}

OrvellaActiveX::~OrvellaActiveX() {
  {
    std::lock_guard<std::mutex> hold(view_->lock);
    view_->tab_queue = nullptr;
    view_->control = nullptr;
  }
  // Released without a teardown: the wall still goes, on its own thread.
  ThreadQueueIE::Instance()->Post([view = view_] {
    view->disconnect_all();
    if (UIController* ui = view->controller) {
      view->controller = nullptr;
      ui->close();
      ui->DeleteLater();
    }
  });
  // Tasks still queued for the tab find no control any more: the queue
  // goes at once when this is its thread, as it is for every release but
  // a host's that broke the rules.
  if (tab_queue_->IsOwningThread())
    delete tab_queue_;
  else
    ThreadQueueWorker::DestroyLater(tab_queue_);
  ReleaseCatcher();
}

HRESULT OrvellaActiveX::QueryInterface(REFIID iid, void** out) {
  if (!out)
    return E_POINTER;
  void* part = nullptr;
  if (iid == IID_IUnknown || iid == IID_IOleObject)
    part = static_cast<IOleObject*>(this);
  else if (iid == IID_IOleControl)
    part = static_cast<IOleControl*>(this);
  else if (iid == IID_IOleCommandTarget)
    part = static_cast<IOleCommandTarget*>(this);
  else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceActiveObject)
    part = static_cast<IOleInPlaceActiveObject*>(this);
  else if (iid == IID_IOleInPlaceObject || iid == IID_IOleInPlaceObjectWindowless)
    part = static_cast<IOleInPlaceObjectWindowless*>(this);
  else if (iid == IID_IViewObject || iid == IID_IViewObject2 || iid == IID_IViewObjectEx)
    part = static_cast<IViewObjectEx*>(this);
  else if (iid == IID_IPersist || iid == IID_IPersistStorage)
    part = static_cast<IPersistStorage*>(this);
  else if (iid == IID_IDispatch || iid == IID_IOrvellaObject)
    part = static_cast<IOrvellaObject*>(this);
  else if (iid == IID_IInputObject)
    part = static_cast<IInputObject*>(this);
  if (!part)
    return DualDispatchObj::QueryInterface(iid, out);
  *out = part;
  AddRef();
  return S_OK;
}

bool OrvellaActiveX::FetchFromView(void (*fetch)(ViewState& view)) {
  auto answer = std::make_shared<CrossThreadAnswer>();
  ThreadQueueIE::Instance()->Post([view = view_, answer, fetch] {
    fetch(*view);
    answer->Signal();
  });
  return WaitForAnswer(*answer, tab_queue_);
}

HRESULT OrvellaActiveX::get_feed(BSTR* feed) {
  if (!feed)
    return E_POINTER;
  if (feed_stale_ && FetchFromView([](ViewState& view) {
        if (view.controller)
          view.answer_text = view.Fragment();
      })) {
    feed_ = view_->answer_text;
    feed_stale_ = false;
  }
  return NewBstr(feed_, feed);
}

HRESULT OrvellaActiveX::put_feed(BSTR feed) {
  feed_ = TextOf(feed);
  // The page's own address: a launch may have granted its fragment a scope.
  GetPageUrl();
  ThreadQueueIE::Instance()->Post(
      [view = view_, fragment = feed_, page = std::u16string(page_url())] {
        FeedController* feeds = view->controller ? view->controller->GetFeedController() : nullptr;
        if (!feeds)
          return;
        const LocalReadScope local = TakeLaunchScope(page, fragment);
        if (local.AllowsAny()) {
          view->launch_url = page;
          view->launch_scope = local;
          feeds->SetFeedFromLaunchFragment(fragment, local);
        } else
          feeds->SetFeedFromEmbedFragment(fragment);
      });
  return S_OK;
}

HRESULT OrvellaActiveX::get_feedTitle(BSTR* title) {
  if (!title)
    return E_POINTER;
  if (title_stale_ && FetchFromView([](ViewState& view) {
        if (view.controller && view.controller->GetFeedController())
          view.answer_text = view.controller->GetFeedController()->GetEmbedTitleForFeed();
      })) {
    feed_title_ = view_->answer_text;
    title_stale_ = false;
  }
  return NewBstr(feed_title_, title);
}

HRESULT OrvellaActiveX::get_version(BSTR* version) {
  return GetClientVersionBstr(version);
}

HRESULT OrvellaActiveX::registerServices() {
  ovp::ComPtr<IHTMLDocument2> document;
  if (!client_site_ || FAILED(GetDocumentOfSite(client_site_.Get(), document.Put())) || !document)
    return S_OK;
  DWORD cookie = 0;
  if (git_)
    git_->RegisterInterfaceInGlobal(document.Get(), IID_IHTMLDocument2, &cookie);
  auto answer = std::make_shared<CrossThreadAnswer>();
  ThreadQueueIE::Instance()->Post([git = git_, cookie, answer] {
    // What services the page should get is not settled: the document is
    // taken over and let go.
    if (git && cookie) {
      ovp::ComPtr<IHTMLDocument2> page;
      git->GetInterfaceFromGlobal(cookie, IID_IHTMLDocument2, page.PutVoid());
      git->RevokeInterfaceFromGlobal(cookie);
    }
    answer->Signal();
  });
  WaitForAnswer(*answer, tab_queue_);
  return S_OK;
}

HRESULT OrvellaActiveX::SetClientSite(IOleClientSite* site) {
  if (site) {
    client_site_ = site;
    ovp::ComPtr<IWebBrowser2> browser;
    if (SUCCEEDED(GetWebBrowserOfSite(site, browser.Put())) && browser) {
      // A new site subscribes anew; the earlier subscription goes first.
      ReleaseCatcher();
      if (SUCCEEDED(CBrowserEventCatcher::Create(catcher_.Put(), this)))
        AdviseCatcher(browser.Get(), DIID_DWebBrowserEvents2, true, catcher_.Get());
    }
    return S_OK;
  }
  client_site_.Reset();
  // Kept alive until the application thread has let go of the wall; the
  // matching release comes back on this thread.
  AddRef();
  ReleaseCatcher();
  view_created_ = false;
  ThreadQueueIE::Instance()->Post([view = view_] {
    if (view->launch_scope.AllowsAny()) {
      GrantLaunchScope(view->launch_url, view->launch_scope);
      view->launch_scope = LocalReadScope();
    }
    if (UIController* ui = view->controller) {
      if (StatsLog* log = ui->GetStatsLog()) {
        log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
        log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseXButton);
      }
      view->disconnect_all();
      view->controller = nullptr;
      ui->close();
      ui->DeleteLater();
    }
    // After the wall's window and controller are gone (their deletions
    // were posted just now), so the host may let the window they lived in
    // go once the control is released.
    ThreadQueueIE::Instance()->Post([view] {
      view->PostToTab([](OrvellaActiveX& control) { control.Release(); });
    });
  });
  return S_OK;
}

void OrvellaActiveX::ReleaseCatcher() {
  if (!catcher_)
    return;
  catcher_->DisconnectBrowserList();
  catcher_->SetBrowserConnection(nullptr);
  catcher_->Detach();
  catcher_.Reset();
}

HRESULT OrvellaActiveX::GetClientSite(IOleClientSite** site) {
  if (!site)
    return E_POINTER;
  *site = client_site_.Get();
  if (!*site)
    return E_FAIL;
  (*site)->AddRef();
  return S_OK;
}

HRESULT OrvellaActiveX::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND parent,
                               const RECT* position) {
  if (verb != OLEIVERB_INPLACEACTIVATE)
    return verb == OLEIVERB_HIDE ? S_OK : E_FAIL;
  if (!position || position->right <= position->left || position->bottom <= position->top)
    return S_OK;
  const LmRect bounds{static_cast<float>(position->left), static_cast<float>(position->top),
                      static_cast<float>(position->right - position->left),
                      static_cast<float>(position->bottom - position->top)};
  if (!view_created_) {
    view_created_ = true;
    GetPageUrl();  // the site lock reads it from now on
    ThreadQueueIE::Instance()->Post([view = view_, parent, bounds] {
      UIController* ui = view->controller;
      if (!ui)
        return;
      if (StatsLog* log = ui->GetStatsLog())
        log->RecordStartMode(UserActivityLog_StartFeedEvent_StartFeedMode_kStartBrowser);
      ui->SetupUI(parent, bounds);
    });
    return S_OK;
  }
  // Queued after the view's making, so a move that comes before the wall
  // has opened still reaches its window.
  ThreadQueueIE::Instance()->Post([view = view_, bounds] {
    Window* window = view->controller ? view->controller->GetWindow() : nullptr;
    if (window && window->placement_mode == UIController::kEmbeddedPlacement)
      window->SetBounds(bounds);
  });
  return S_OK;
}

HRESULT OrvellaActiveX::SetExtent(DWORD, SIZEL* size) {
  if (!size)
    return E_POINTER;
  extent_ = *size;
  return S_OK;
}

HRESULT OrvellaActiveX::GetExtent(DWORD, SIZEL* size) {
  if (!size)
    return E_POINTER;
  *size = extent_;
  return S_OK;
}

HRESULT OrvellaActiveX::GetMiscStatus(DWORD aspect, DWORD* status) {
  if (!status)
    return E_POINTER;
  *status = aspect == DVASPECT_CONTENT ? kMiscStatus : 0;
  return S_OK;
}

HRESULT OrvellaActiveX::GetControlInfo(CONTROLINFO* info) {
  if (!info)
    return E_POINTER;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = CTRLINFO_EATS_RETURN | CTRLINFO_EATS_ESCAPE;
  return S_OK;
}

HRESULT OrvellaActiveX::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT*) {
  if (group)
    return OLECMDERR_E_UNKNOWNGROUP;
  return command == kCommandStop || command == kCommandEnableInteraction
             ? S_OK
             : OLECMDERR_E_NOTSUPPORTED;
}

HRESULT OrvellaActiveX::GetWindow(HWND* window) {
  if (!window)
    return E_POINTER;
  Plugin* plugin = Plugin::Current();
  *window = plugin ? plugin->GetTopLevelWindow() : nullptr;
  return S_OK;
}

HRESULT OrvellaActiveX::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink) {
  if (!(aspects & DVASPECT_CONTENT))
    return OLE_E_ADVISENOTSUPPORTED;
  view_sink_ = sink;
  return S_OK;
}

HRESULT OrvellaActiveX::GetAdvise(DWORD*, DWORD*, IAdviseSink** sink) {
  if (!sink)
    return OLE_E_ADVISENOTSUPPORTED;
  *sink = view_sink_.Get();
  if (*sink)
    (*sink)->AddRef();
  return S_OK;
}

HRESULT OrvellaActiveX::GetViewStatus(DWORD* status) {
  if (!status)
    return E_POINTER;
  *status = VIEWSTATUS_OPAQUE;
  return S_OK;
}

HRESULT OrvellaActiveX::QueryHitPoint(DWORD aspect, const RECT*, POINT, LONG, DWORD* result) {
  if (aspect != DVASPECT_CONTENT)
    return E_FAIL;
  if (!result)
    return E_POINTER;
  *result = HITRESULT_HIT;
  return S_OK;
}

HRESULT OrvellaActiveX::GetClassID(CLSID* clsid) {
  if (!clsid)
    return E_POINTER;
  *clsid = CLSID_OrvellaActiveX;
  return S_OK;
}

HRESULT OrvellaActiveX::HasFocusIO() {
  if (!FetchFromView([](ViewState& view) {
        Window* window = view.controller ? view.controller->GetWindow() : nullptr;
        view.answer_window = window ? window->GetNativeHandle() : nullptr;
      }))
    return S_FALSE;
  HWND wall = static_cast<HWND>(view_->answer_window);
  if (!wall)
    return S_FALSE;
  HWND focus = GetFocus();
  return focus && (focus == wall || IsChild(wall, focus)) ? S_OK : S_FALSE;
}

void OrvellaActiveX::BeforeNavigate2(IDispatch*, const std::u16string& url, bool* cancel) {
  if (cancel)
    *cancel = false;
  std::u16string tab_page;
  {
    std::lock_guard<std::mutex> hold(view_->lock);
    tab_page = view_->tab_page_url;
  }
  const Url address(url);
  if (tab_page.empty() || address.GetBase() != tab_page)
    return;
  const std::u16string fragment = address.fragment();
  if (fragment.empty() || feed_.empty() || fragment == feed_)
    return;
  view_->suppress_feed_changed = true;
  ovp::ScopedBstr text(fragment);
  put_feed(text.Get());
}

void OrvellaActiveX::FireEvent(DISPID dispid, DISPPARAMS* arguments) {
  if (std::this_thread::get_id() == creating_thread()) {
    CDispatchEventObj::FireEvent(dispid, arguments);
    return;
  }
  // Only argument-free events come this way.
  view_->PostToTab([dispid](OrvellaActiveX& control) {
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    control.CDispatchEventObj::FireEvent(dispid, &none);
  });
}

void OrvellaActiveX::FireStringEvent(DISPID dispid, const std::u16string& text) {
  ovp::ScopedBstr value(text);
  if (!value.Get())
    return;
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = value.Get();
  DISPPARAMS arguments = {&argument, nullptr, 1, 0};
  feed_stale_ = true;
  title_stale_ = true;
  CDispatchEventObj::FireEvent(dispid, &arguments);
}

HRESULT OrvellaActiveX::GetPageUrl() {
  // The page is the OLE client site's, not the IObjectWithSite site's.
  return GetPageUrlOf(client_site_.Get());
}

}  // namespace lumetra
