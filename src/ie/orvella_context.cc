/*
 * Gives page script its entry points into the client and carries each call from the page's thread
 * to the application thread. A method copies its text arguments, since the caller's strings need
 * not outlive a posted task, and either returns once the task is queued or waits for an answer
 * held in shared storage. The service methods go through CallService, which moves the document,
 * objects and interface results between threads as global interface table cookies. On the
 * application thread itself the service, login and configuration calls run directly. The login and
 * configuration methods act only when the page's document address is on a trusted host.
 */
#include "src/ie/orvella_context.h"

#include "platform/com/bstr.h"
#include "platform/com/class_registry.h"
#include "platform/com/marshal.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/trust.h"
#include "src/core/app/url.h"
#include "src/core/feeds/web_page.h"
#include "src/ie/cross_thread_wait.h"
#include "src/ie/dom_document_ie.h"
#include "src/ie/plugin.h"
#include "src/ie/plugin_ie.h"
#include "src/ie/thread_queue_ie.h"
#include "src/ie/variant_ie.h"

namespace lumetra {

namespace {

// A null BSTR counts as an empty string, so callers that must tell the two apart test the pointer
// first.
std::u16string TextOf(BSTR text) {
  return text ? std::u16string(ovp::BstrView(text)) : std::u16string();
}

bool OnApplicationThread() {
  return ThreadQueueIE::Instance()->IsOwningThread();
}

// Directly on the application thread (a hidden page's script), else as a
// task there.
void RunOnApplicationThread(std::function<void()> task) {
  if (OnApplicationThread())
    task();
  else
    ThreadQueueIE::Instance()->Post(std::move(task));
}

// The page whose live document is |document| (any of its interfaces).
WebPage* FindPageOf(IHTMLDocument2* document) {
  if (!document)
    return nullptr;
  // COM promises one IUnknown pointer per object, while its other interface pointers may differ,
  // so both sides are reduced to IUnknown before they are compared.
  ovp::ComPtr<IUnknown> identity;
  document->QueryInterface(IID_IUnknown, identity.PutVoid());
  for (WebPage* candidate : WebPage::GetPages()) {
    auto* live = dynamic_cast<DomDocumentIE*>(candidate->document.get());
    // Pages with no live document, or with a document of another kind, cannot match and are passed
    // over.
    if (!live || !live->document())
      continue;
    ovp::ComPtr<IUnknown> other;
    live->document()->QueryInterface(IID_IUnknown, other.PutVoid());
    if (other.Get() == identity.Get())
      return candidate;
  }
  return nullptr;
}

// The native service whose stub on |page| is |object|, if any.
ObjectWrapperPtr FindWrapper(WebPage* page, IDispatch* object, IHTMLDocument2* document) {
  if (!page || !object)
    return nullptr;
  return page->FindObjectWrapper(Variant::FromDispatch(object, document));
}

// Null arguments stay a null VariantPtr, which is what the called method then receives.
VariantPtr WrapArgs(IDispatch* args, IHTMLDocument2* document) {
  return args ? Variant::FromDispatch(args, document) : nullptr;
}

// One service call carried from a tab thread: the cookies of what crosses,
// and the answer, whose interface crosses back as a cookie too.
struct ServiceCall : CrossThreadAnswer {
  // Runs when the last holder lets go, either the waiting caller or the task. Cookies already used
  // were set to 0, so only those nobody consumed are revoked here, such as an answer that came
  // after the caller had stopped waiting.
  ~ServiceCall() {
    if (git) {
      for (DWORD cookie : cookies)
        if (cookie)
          git->RevokeInterfaceFromGlobal(cookie);
      if (answer_cookie)
        git->RevokeInterfaceFromGlobal(answer_cookie);
    }
    VariantClear(&answer);
  }

  ovp::ComPtr<IGlobalInterfaceTable> git;
  DWORD document_cookie = 0;
  std::vector<DWORD> cookies;  // the document's first, then the arguments'
  VARIANT answer{};
  DWORD answer_cookie = 0;
};

}  // namespace

OrvellaContext::OrvellaContext() : DualDispatchObj(IID_IOrvellaContext) {
  // If the table cannot be made, git_ stays null and CallService fails with E_FAIL off the
  // application thread; direct calls there do not need it.
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                   IID_IGlobalInterfaceTable, git_.PutVoid());
}

OrvellaContext::~OrvellaContext() = default;

void OrvellaContext::OnSiteSet() {
  // Handing the context a site starts the plug-in for the page.
  PluginIE::Instance();
}

bool OrvellaContext::IsSiteAllowed() {
  return true;
}

// Looked up on first use and then kept. While there is no site or the lookup yields nothing, the
// result is null and the next call tries again. The pointer is borrowed from document_, so callers
// must not release it.
IHTMLDocument2* OrvellaContext::Document() {
  if (!document_ && site())
    GetDocumentOfSite(site(), document_.Put());
  return document_.Get();
}

HRESULT OrvellaContext::GetDocumentUrl(std::u16string* url) {
  IHTMLDocument2* document = Document();
  if (!document)
    return E_FAIL;
  ovp::ScopedBstr text;
  HRESULT hr = document->get_URL(text.Receive());
  if (FAILED(hr))
    return hr;
  *url = text.ToU16String();
  return S_OK;
}

// A document whose address cannot be read counts as untrusted.
bool OrvellaContext::IsTrustedDocument() {
  std::u16string url;
  return SUCCEEDED(GetDocumentUrl(&url)) && IsTrustedHost(url);
}

HRESULT OrvellaContext::get_version(BSTR* version) {
  return GetClientVersionBstr(version);
}

HRESULT OrvellaContext::launch(BSTR feedUrl, BSTR itemKey, BSTR itemValue) {
  std::u16string feed;
  std::u16string document_url;
  // A relative feed address is resolved against the page's own. If none was given, or the page's
  // address cannot be read, feed stays empty and the task launches from the active page instead,
  // ignoring the key and value.
  if (!TextOf(feedUrl).empty() && SUCCEEDED(GetDocumentUrl(&document_url)))
    feed = ResolveUrl(document_url, TextOf(feedUrl));
  ThreadQueueIE::Instance()->Post(
      [feed, key = TextOf(itemKey), value = TextOf(itemValue)] {
        Plugin* plugin = Plugin::Current();
        if (!plugin)
          return;
        if (!feed.empty()) {
          plugin->LaunchFeed(feed, key, value);
          return;
        }
        if (WebPage* page = plugin->GetActivePage())
          plugin->LaunchFromToolbar(page);
      });
  return S_OK;
}

HRESULT OrvellaContext::login(BSTR user_id, BSTR session_key, BSTR secret_key) {
  // An untrusted page also gets S_OK, and a trusted one gets it without learning how the login
  // went.
  if (!IsTrustedDocument())
    return S_OK;
  RunOnApplicationThread(
      [user = TextOf(user_id), session = TextOf(session_key), secret = TextOf(secret_key)] {
        LoginManager::Instance().LoginFromScript(user, session, secret);
      });
  return S_OK;
}

HRESULT OrvellaContext::getConfigProperty(BSTR property_name, BSTR* property_value) {
  if (!property_value)
    return E_POINTER;
  // An untrusted page's out value is left as it passed it.
  if (!property_name || !IsTrustedDocument())
    return S_OK;
  struct Answer : CrossThreadAnswer {
    // Starts zeroed, so a read that writes nothing gives an empty string.
    char value[kScriptConfigValueRoom] = {};
  };
  // Shared with the task, because a wait that times out returns while the task may still be about
  // to write its value.
  auto answer = std::make_shared<Answer>();
  auto read = [answer, name = WideToUtf8String(TextOf(property_name))] {
    GetScriptConfigProperty(name.c_str(), answer->value);
    answer->Signal();
  };
  // Waiting here for a task queued to this same thread would hold up the very thread that must run
  // it.
  if (OnApplicationThread()) {
    read();
  } else {
    ThreadQueueIE::Instance()->Post(read);
    if (!WaitForAnswer(*answer, nullptr))
      return RPC_E_TIMEOUT;
  }
  *property_value = ovp::AllocBstr(Utf8ToWideString(answer->value));
  return *property_value ? S_OK : E_OUTOFMEMORY;
}

HRESULT OrvellaContext::setConfigProperty(BSTR property_name, BSTR property_value) {
  // A missing name or value changes nothing; an empty text would be stored.
  if (!property_name || !property_value || !IsTrustedDocument())
    return S_OK;
  RunOnApplicationThread([name = WideToUtf8String(TextOf(property_name)),
                          value = WideToUtf8String(TextOf(property_value))] {
    SetScriptConfigProperty(name.c_str(), value.c_str());
  });
  return S_OK;
}

HRESULT OrvellaContext::CallService(const std::vector<IDispatch*>& objects, bool wait,
                                    VARIANT* answer, ServiceWork work) {
  IHTMLDocument2* document = Document();
  // The wait flag has no effect on this path: the work is done before the call returns, even for
  // invokeAsync. The answer may be null here, as registerService and invokeAsync pass none and
  // their work ignores it.
  if (OnApplicationThread()) {
    std::vector<ovp::ComPtr<IDispatch>> held(objects.begin(), objects.end());
    work(document, held, answer);
    return S_OK;
  }
  if (!git_)
    return E_FAIL;
  auto call = std::make_shared<ServiceCall>();
  call->git = git_;
  if (document)
    git_->RegisterInterfaceInGlobal(document, IID_IHTMLDocument2, &call->document_cookie);
  for (IDispatch* object : objects) {
    DWORD cookie = 0;
    if (object)
      git_->RegisterInterfaceInGlobal(object, IID_IDispatch, &cookie);
    // A null object still takes a place, as cookie 0, so positions match the caller's list. For
    // invoke with no args the cookies are {n, 0}, and the work finds the object at objects[0] and
    // null at objects[1].
    call->cookies.push_back(cookie);
  }
  auto task = [call, work = std::move(work), wait] {
    IGlobalInterfaceTable* git = call->git.Get();
    ovp::ComPtr<IHTMLDocument2> page_document;
    if (call->document_cookie) {
      git->GetInterfaceFromGlobal(call->document_cookie, IID_IHTMLDocument2,
                                  page_document.PutVoid());
      // The fetched pointer holds its own reference, so the table entry can go at once; zeroing
      // the cookie marks it as used.
      git->RevokeInterfaceFromGlobal(call->document_cookie);
      call->document_cookie = 0;
    }
    std::vector<ovp::ComPtr<IDispatch>> held;
    for (DWORD& cookie : call->cookies) {
      ovp::ComPtr<IDispatch> object;
      if (cookie) {
        git->GetInterfaceFromGlobal(cookie, IID_IDispatch, object.PutVoid());
        git->RevokeInterfaceFromGlobal(cookie);
        cookie = 0;
      }
      held.push_back(object);
    }
    VARIANT result;
    VariantInit(&result);
    work(page_document.Get(), held, &result);
    // An interface answer crosses back through the table as well.
    if ((result.vt == VT_DISPATCH || result.vt == VT_UNKNOWN) && result.punkVal) {
      // The table takes its own reference, so the local one is dropped here, on the thread that
      // produced it. The kind is put back afterwards to tell the waiting side to look for a cookie
      // instead of a plain value.
      git->RegisterInterfaceInGlobal(result.punkVal,
                                     result.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                     &call->answer_cookie);
      const VARTYPE kind = result.vt;
      VariantClear(&result);
      result.vt = kind;
    }
    // Must be stored before the signal, as the waiting thread reads it as soon as it wakes.
    call->answer = result;
    if (wait)
      call->Signal();
  };
  if (!wait) {
    ThreadQueueIE::Instance()->Post(std::move(task));
    return S_OK;
  }
  ThreadQueueIE::Instance()->PostAndSignal(std::move(task));
  // Giving up does not cancel the task: it keeps its own hold on the call and may still carry out
  // the work later.
  if (!WaitForAnswer(*call, nullptr))
    return RPC_E_TIMEOUT;
  if (!answer)
    return S_OK;
  // Clearing needs an initialised variant, which is why queryService and invoke call VariantInit
  // on theirs first.
  VariantClear(answer);
  if ((call->answer.vt == VT_DISPATCH || call->answer.vt == VT_UNKNOWN)) {
    ovp::ComPtr<IDispatch> object;
    if (call->answer_cookie) {
      git_->GetInterfaceFromGlobal(call->answer_cookie, IID_IDispatch, object.PutVoid());
      git_->RevokeInterfaceFromGlobal(call->answer_cookie);
      call->answer_cookie = 0;
    }
    // An IUnknown answer is handed on as VT_DISPATCH too, having been asked for IDispatch above;
    // with no cookie the pointer is null.
    answer->vt = VT_DISPATCH;
    answer->pdispVal = object.Detach();
    call->answer.vt = VT_EMPTY;
    return S_OK;
  }
  *answer = call->answer;
  // The plain copy moved ownership of any string to the caller, so the carried variant is emptied
  // to keep the destructor from freeing it as well.
  VariantInit(&call->answer);
  return S_OK;
}

HRESULT OrvellaContext::queryService(BSTR service_name, VARIANT* retval) {
  if (!retval)
    return E_POINTER;
  VariantInit(retval);
  return CallService({}, true, retval,
                     [name = TextOf(service_name)](
                         IHTMLDocument2* document, const std::vector<ovp::ComPtr<IDispatch>>&,
                         VARIANT* answer) {
                       WebPage* page = FindPageOf(document);
                       Plugin* plugin = Plugin::Current();
                       VariantPtr service =
                           page && plugin ? plugin->GetPageService(page, name) : nullptr;
                       // An unknown page or service name leaves the result empty, and the call
                       // still returns S_OK.
                       if (service)
                         ToComVariant(answer, service, document);
                     });
}

HRESULT OrvellaContext::registerService(BSTR service_name, IDispatch* object) {
  // Waits although there is no answer, so that on S_OK the registration step has already run when
  // script goes on. A null object or unknown page registers nothing.
  return CallService({object}, true, nullptr,
                     [name = TextOf(service_name)](
                         IHTMLDocument2* document,
                         const std::vector<ovp::ComPtr<IDispatch>>& objects, VARIANT*) {
                       WebPage* page = FindPageOf(document);
                       if (page && objects[0])
                         page->RegisterService(
                             name, Variant::FromDispatch(objects[0].Get(), document));
                     });
}

HRESULT OrvellaContext::invoke(IDispatch* object, BSTR method_name, IDispatch* args,
                               VARIANT* retval) {
  if (!retval)
    return E_POINTER;
  VariantInit(retval);
  return CallService(
      {object, args}, true, retval,
      [name = TextOf(method_name)](IHTMLDocument2* document,
                                   const std::vector<ovp::ComPtr<IDispatch>>& objects,
                                   VARIANT* answer) {
        ObjectWrapperPtr wrapper = FindWrapper(FindPageOf(document), objects[0].Get(), document);
        ObjectWrapper::Method method = wrapper ? wrapper->GetMethod(name) : nullptr;
        // A missing wrapper or method, like a null result below, leaves retval empty with S_OK, so
        // script cannot tell these cases apart.
        if (!method)
          return;
        if (VariantPtr result = method(WrapArgs(objects[1].Get(), document)))
          ToComVariant(answer, result, document);
      });
}

HRESULT OrvellaContext::invokeAsync(IDispatch* object, BSTR method_name, IDispatch* args) {
  // From a tab thread this returns once the task is queued, so a method that is not found goes
  // unreported. Only names that GetAsyncMethod knows are reached this way.
  return CallService({object, args}, false, nullptr,
                     [name = TextOf(method_name)](
                         IHTMLDocument2* document,
                         const std::vector<ovp::ComPtr<IDispatch>>& objects, VARIANT*) {
                       ObjectWrapperPtr wrapper =
                           FindWrapper(FindPageOf(document), objects[0].Get(), document);
                       ObjectWrapper::AsyncMethod method =
                           wrapper ? wrapper->GetAsyncMethod(name) : nullptr;
                       if (method)
                         method(WrapArgs(objects[1].Get(), document));
                     });
}

}  // namespace lumetra
