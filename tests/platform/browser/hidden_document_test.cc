/*
 * Exercises a document that loads web pages off screen, driven through COM as a host would drive
 * it. Make creates the document, connects a LoadSink for window events and attaches a Site, which
 * the document asks for download flags and services. Load starts a load and returns before it is
 * done; WaitForLoad then runs the message loop until the sink has counted a load event. Close
 * undoes the connections, so that TearDown finds as many live COM objects as SetUp did.
 */
#include "platform/browser/hidden_document.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/browser/browser_events.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/object_site.h"
#include "platform/win32/user.h"
#include "tests/support/test_http_server.h"
#include "tests/support/wait_deadline.h"

namespace ovp {
namespace {

using ovtest::TestHttpServer;

// {2C7B9E14-5D3A-4F61-8E20-9A4C1B7D6E53}: a service only the site offers.
constexpr GUID kSiteService = {
    0x2c7b9e14, 0x5d3a, 0x4f61, {0x8e, 0x20, 0x9a, 0x4c, 0x1b, 0x7d, 0x6e, 0x53}};

// The document's client site: its download-control ambient and one service.
class Site final : public ComObject<IDispatch, IServiceProvider> {
 public:
  explicit Site(LONG download_control) : download_control_(download_control) {}
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    if (!result)
      return E_POINTER;
    // Any other ambient property gets DISP_E_MEMBERNOTFOUND, the usual reply for one that a site
    // does not have.
    if (id != DISPID_AMBIENT_DLCONTROL)
      return DISP_E_MEMBERNOTFOUND;
    ++asked;
    result->vt = VT_I4;
    result->lVal = download_control_;
    return S_OK;
  }
  // For the one known service the site hands out itself, with a reference that the caller must
  // release. For any other service the out pointer is left null.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    return service == kSiteService ? QueryInterface(iid, out) : E_NOINTERFACE;
  }
  // Counts answered requests for the download flags, so a test can tell that the document
  // consulted its site.
  int asked = 0;

 private:
  LONG download_control_;
};

// Counts the window's load events.
class LoadSink final : public ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Accepts any window event but counts only onload, so the number shows both that a page finished
  // and that it did not finish twice.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (id == DISPID_HTMLWINDOWEVENTS2_ONLOAD)
      ++loads;
    return S_OK;
  }
  int loads = 0;
};

class HiddenDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before a test creates its objects, so a reference that is never released shows up as a
    // difference in TearDown.
    live_before_ = LiveComObjectCount();
    server_.Route("/page.html",
                  TestHttpServer::Response::Text(
                      "<html><head><title>Off screen</title><script src='/page.js'></script>"
                      "</head><body><img src='/picture.jpg'></body></html>",
                      "text/html"));
    // The script adds a paragraph and an image: the id "made" shows whether scripts ran, and
    // requests for /b.jpg show whether an image added by script is fetched.
    server_.Route("/page.js", TestHttpServer::Response::Text(
                                  "var p = document.createElement('p'); p.id = 'made';"
                                  "document.body.appendChild(p);"
                                  "var i = document.createElement('img'); i.src = '/b.jpg';"
                                  "document.body.appendChild(i);",
                                  "text/javascript"));
  }
  void TearDown() override { EXPECT_EQ(LiveComObjectCount(), live_before_); }

  // A document with what is attached to it. The cookie identifies the sink's connection to
  // Unadvise. Dropping this without Close would release the pointers but neither end that
  // connection nor clear the site.
  struct Loaded {
    ComPtr<IOvpHiddenDocument> document;
    ComPtr<Site> site;
    ComPtr<LoadSink> sink;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
  };
  Loaded Make(LONG download_control) {
    Loaded made;
    EXPECT_EQ(CreateHiddenDocument(made.document.Put()), S_OK);
    made.site = MakeComObject<Site>(download_control);
    made.sink = MakeComObject<LoadSink>();
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(made.document->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()),
              S_OK);
    EXPECT_EQ(container->FindConnectionPoint(DIID_HTMLWindowEvents2, made.point.Put()), S_OK);
    EXPECT_EQ(made.point->Advise(static_cast<IDispatch*>(made.sink.Get()), &made.cookie), S_OK);
    // Site has two interface bases, each with its own IUnknown, so the cast names the one to pass.
    made.document->SetClientSite(static_cast<IDispatch*>(made.site.Get()));
    // Announces the download flags before any load starts, since they decide whether scripts and
    // images are requested at all.
    made.document->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    return made;
  }
  // The sink is disconnected while the connection point is still held, then the site is cleared,
  // and the document goes last. The site and the sink stay in the struct and are released with it.
  void Close(Loaded& made) {
    made.point->Unadvise(made.cookie);
    made.point.Reset();
    made.document->SetClientSite(nullptr);
    made.document.Reset();
  }
  HRESULT Load(IOvpHiddenDocument* document, const std::string& url) {
    // Widens each byte to one UTF-16 unit, which is right for the ASCII addresses used here. The
    // string still belongs to this function after the call and is freed whatever the result.
    BSTR address = AllocBstr(std::u16string(url.begin(), url.end()));
    const HRESULT hr = document->LoadUrl(address);
    SysFreeString(address);
    return hr;
  }
  // Stops at the first load event, or gives up when kWaitMs has passed.
  bool WaitForLoad(const Loaded& made) {
    return RunModalLoop([&] { return made.sink->loads > 0; }, ovtest::kWaitMs);
  }
  // Gives false when there is no document yet as well as when the id is not found. The lookup can
  // succeed without an element, so both the result and the pointer are checked.
  static bool HasElement(IOvpHiddenDocument* document, const char16_t* id) {
    ComPtr<IHTMLDocument2> loaded;
    if (FAILED(document->GetDocument(loaded.Put())))
      return false;
    ComPtr<IHTMLDocument3> three;
    loaded->QueryInterface(IID_IHTMLDocument3, three.PutVoid());
    ComPtr<IHTMLElement> element;
    BSTR name = AllocBstr(id);
    const bool found = three && SUCCEEDED(three->getElementById(name, element.Put())) && element;
    SysFreeString(name);
    return found;
  }

  TestHttpServer server_;
  long live_before_ = 0;
};

TEST_F(HiddenDocumentTest, OnlyWebAddressesAreLoaded) {
  Loaded made = Make(DLCTL_SILENT);
  for (const char* url : {"file:///etc/passwd", "data:text/html,<p>x</p>", "javascript:1", "",
                          "page.html"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Load(made.document.Get(), url), E_INVALIDARG);
  }
  ComPtr<IHTMLDocument2> none;
  // Refused addresses leave the object without a page and cause no request to the server.
  EXPECT_EQ(made.document->GetDocument(none.Put()), E_UNEXPECTED);
  EXPECT_TRUE(server_.Requests().empty());
  Close(made);
}

TEST_F(HiddenDocumentTest, APageRunsItsScriptFetchesNoImagesAndLoadsOnce) {
  Loaded made = Make(DLCTL_SILENT);
  ASSERT_EQ(Load(made.document.Get(), server_.Url("/page.html")), S_OK);
  // One load at a time.
  EXPECT_EQ(Load(made.document.Get(), server_.Url("/page.html")), E_FAIL);
  ASSERT_TRUE(WaitForLoad(made));
  // Enters the loop once more, with a condition already met and no waiting time, before the count
  // must still be exactly one.
  RunModalLoop([] { return true; }, 0);
  EXPECT_EQ(made.sink->loads, 1);
  EXPECT_GE(made.site->asked, 1);
  EXPECT_TRUE(HasElement(made.document.Get(), u"made"));
  EXPECT_EQ(server_.RequestsFor("/page.html").size(), 1u);
  EXPECT_EQ(server_.RequestsFor("/page.js").size(), 1u);
  // DLCTL_SILENT does not include DLCTL_DLIMAGES, so neither the image in the markup nor the one
  // added by script is requested.
  EXPECT_TRUE(server_.RequestsFor("/picture.jpg").empty());
  EXPECT_TRUE(server_.RequestsFor("/b.jpg").empty());
  // What the page hosts asks the document for services; it asks the site.
  ComPtr<IHTMLDocument2> loaded;
  ASSERT_EQ(made.document->GetDocument(loaded.Put()), S_OK);
  ComPtr<IServiceProvider> services;
  ASSERT_EQ(loaded->QueryInterface(IID_IServiceProvider, services.PutVoid()), S_OK);
  ComPtr<IDispatch> offered;
  EXPECT_EQ(services->QueryService(kSiteService, IID_IDispatch, offered.PutVoid()), S_OK);
  // The service is the site itself, so the two IDispatch pointers must be equal, not merely both
  // valid.
  EXPECT_EQ(offered.Get(), static_cast<IDispatch*>(made.site.Get()));
  // Gives the reference back first, so that the next query starts from an empty pointer.
  offered.Reset();
  // Without its site the document offers nothing more.
  made.document->SetClientSite(nullptr);
  EXPECT_EQ(services->QueryService(kSiteService, IID_IDispatch, offered.PutVoid()),
            E_NOINTERFACE);
  services.Reset();
  loaded.Reset();
  Close(made);
}

TEST_F(HiddenDocumentTest, ASiteThatForbidsScriptsGetsAPageWithoutThem) {
  // With DLCTL_NO_SCRIPTS the script file is not even requested, so the element "made" cannot
  // appear, yet the load event still comes.
  Loaded made = Make(DLCTL_SILENT | DLCTL_NO_SCRIPTS);
  ASSERT_EQ(Load(made.document.Get(), server_.Url("/page.html")), S_OK);
  ASSERT_TRUE(WaitForLoad(made));
  EXPECT_FALSE(HasElement(made.document.Get(), u"made"));
  EXPECT_TRUE(server_.RequestsFor("/page.js").empty());
  Close(made);
}

TEST_F(HiddenDocumentTest, ADocumentLetGoWhileItLoadsNeverReportsIt) {
  // The delay keeps the answer outstanding while the document is closed below.
  server_.Route("/slow.html", TestHttpServer::Response::Delayed(
                                  TestHttpServer::Response::Text("<html></html>", "text/html"), 200));
  Loaded gone = Make(DLCTL_SILENT);
  ASSERT_EQ(Load(gone.document.Get(), server_.Url("/slow.html")), S_OK);
  ComPtr<LoadSink> gone_sink = gone.sink;
  Close(gone);
  // Another document's load shows the loop ran while the answer came.
  Loaded later = Make(DLCTL_SILENT);
  ASSERT_EQ(Load(later.document.Get(), server_.Url("/page.html")), S_OK);
  ASSERT_TRUE(WaitForLoad(later));
  ovtest::WaitDeadline deadline("the slow answer");
  // No recorded request means the server has not seen the page yet, and a count in flight means it
  // is still answering. A late load event can only be ruled out once both are past.
  while (server_.RequestsFor("/slow.html").empty() || server_.InFlight() > 0) {
    ASSERT_FALSE(deadline.expired());
    RunModalLoop([] { return false; }, 10);
  }
  // Leaves 50 ms for an answer that has left the server to be handled. The condition is never
  // true, so the loop runs for the full time.
  RunModalLoop([] { return false; }, 50);
  EXPECT_EQ(gone_sink->loads, 0);
  Close(later);
}

}  // namespace
}  // namespace ovp
