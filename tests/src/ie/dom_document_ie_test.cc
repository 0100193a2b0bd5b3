/*
 * Checks the document and node wrappers against a live page that a local test server delivers. The
 * fixture loads the page and wraps its document; tests then read or change elements through the
 * wrappers and often confirm the effect by running script in the same page. Scripts added to the
 * page load later, so those tests run the page's pending tasks before looking at the result. The
 * last part uses fake sites and browsers to check how a document is found from the objects a host
 * provides.
 */
#include "src/ie/dom_document_ie.h"


#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/bstr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/variant.h"
#include "src/ie/dom_node_ie.h"
#include "tests/support/test_data.h"
#include "tests/support/test_http_server.h"

namespace lumetra {
namespace {

std::string ReadFixture(const std::string& name) {
  return ovtest::ReadTestData("browser/" + name);
}

class DomDocumentIETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routes must exist before the page is loaded, because Load fetches the page from this
    // server.
    server_.Route("/live.html",
                  ovtest::TestHttpServer::Response::Text(ReadFixture("live_page.html"),
                                                         "text/html"));
    server_.Route("/added.js",
                  ovtest::TestHttpServer::Response::Text("var added = 'ran';", "text/javascript"));
    std::string error;
    page_ = ovp::Page::Load(server_.Url("/live.html"), &error);
    ASSERT_TRUE(page_) << error;
    // The null second argument leaves the wrapper without a tab, which the screen bounds test
    // depends on.
    document_ = std::make_shared<DomDocumentIE>(page_->document_object(), nullptr);
  }
  // Runs script in the page and returns its value as text, so numbers come back as strings such as
  // "0". A script that fails is reported here, with its source.
  std::string Eval(const std::string& source) {
    std::string result;
    EXPECT_TRUE(page_->RunScript(source, &result)) << source;
    return result;
  }

  // Members are destroyed in reverse order: the wrapper first, then the page, and the server last,
  // so the page never outlives the server it was loaded from.
  ovtest::TestHttpServer server_;
  std::unique_ptr<ovp::Page> page_;
  std::shared_ptr<DomDocumentIE> document_;
};

TEST_F(DomDocumentIETest, FindsElementsAndReadsThem) {
  auto gallery = document_->GetElementById(u"gallery");
  ASSERT_TRUE(gallery);
  EXPECT_EQ(u"DIV", gallery->GetNodeName());
  EXPECT_FALSE(document_->GetElementById(u"nothing"));

  DomNodeList images;
  document_->GetElementsByTagName(u"img", images);
  ASSERT_EQ(2u, images.size());
  EXPECT_EQ(u"/img/2.jpg", images[1]->GetAttribute(u"src"));
  auto anchor = images[0]->GetParentNode();
  ASSERT_TRUE(anchor);
  EXPECT_EQ(u"A", anchor->GetNodeName());
  EXPECT_EQ(u"/photo/1", anchor->GetAttribute(u"href"));
  // The list is appended to, never cleared.
  document_->GetElementsByTagName(u"IMG", images);
  // Two from the first call and the same two again. The name was in capitals this time, so the
  // match ignores case.
  EXPECT_EQ(4u, images.size());

  DomNodeList below;
  gallery->GetElementsByTagName(u"img", below);
  EXPECT_EQ(2u, below.size()) << "all descendants, not only children";

  auto para = document_->GetElementById(u"para");
  EXPECT_EQ(u"Some text and one link in it.", para->GetText());
  DomNodeList children;
  para->GetChildNodes(children);
  ASSERT_EQ(1u, children.size()) << "text is no child node here";
  EXPECT_EQ(u"link", children[0]->GetAttribute(u"id"));

  auto root = document_->GetDocumentElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(u"HTML", root->GetNodeName());
  // The root reports no parent, so a walk up through GetParentNode ends at the HTML element and
  // does not reach the document.
  EXPECT_FALSE(root->GetParentNode());
  EXPECT_EQ(0, root->GetNodeType());
  // Position 0 means that the text starts with the root element, with nothing in front of it.
  EXPECT_EQ(0u, document_->GetXml().find(u"<html>"));
  EXPECT_EQ(u"", document_->GetUrl());
}

TEST_F(DomDocumentIETest, AttributesAsThePageHandlersReadThem) {
  auto gallery = document_->GetElementById(u"gallery");
  auto first = document_->GetElementById(u"first");
  struct Case {
    DomNodePtr node;
    const char16_t* name;
    const char16_t* value;
  } cases[] = {
      {gallery, u"class", u"photos wide"},
      {gallery, u"CLASS", u"photos wide"},
      {gallery, u"id", u"gallery"},
      {first, u"tabindex", u""},  // a number, not text
      {first, u"missing", u""},
      {first, u"SRC", u"/img/1.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_EQ(c.value, c.node->GetAttribute(c.name));
    // The expected text also decides the expected HasAttribute answer: an empty value means false.
    // So tabindex counts as absent even though the page has it, because its value is not text.
    EXPECT_EQ(*c.value != 0, c.node->HasAttribute(c.name));
  }
  first->SetAttribute(u"data-seen", u"yes");
  // Read back through script, to show that the change reached the page and not just the wrapper.
  EXPECT_EQ("yes", Eval("document.getElementById('first').getAttribute('data-seen')"));
  first->SetAttribute(u"class", u"marked");
  EXPECT_EQ("marked", Eval("document.getElementById('first').getAttribute('class')"));
}

TEST_F(DomDocumentIETest, ScreenBoundsWithoutATabStayInDocumentCoordinates) {
  auto first = document_->GetElementById(u"first");
  DomScreenRect bounds = first->GetScreenBounds();
  EXPECT_EQ(10, bounds.left);
  EXPECT_EQ(20, bounds.top);
  EXPECT_EQ(100, bounds.width);
  EXPECT_EQ(80, bounds.height);
  // A node with no element behind it must answer with empty values instead of failing.
  DomNodeIE empty(nullptr, nullptr);
  bounds = empty.GetScreenBounds();
  EXPECT_EQ(0, bounds.left + bounds.top + bounds.width + bounds.height);
  EXPECT_FALSE(empty.GetParentNode());
  EXPECT_EQ(u"", empty.GetAttribute(u"id"));
  EXPECT_FALSE(empty.GetScriptObject());
}

TEST_F(DomDocumentIETest, ScriptObjectIsTheElementThatScriptSees) {
  auto first = document_->GetElementById(u"first");
  VariantPtr element = first->GetScriptObject();
  ASSERT_TRUE(element);
  EXPECT_EQ(Variant::kObject, element->GetType());
  EXPECT_FALSE(element->Call(nullptr, {})) << "no page document: no calls";

  ovp::ComPtr<IHTMLWindow2> window;
  ASSERT_EQ(S_OK, page_->document_object()->get_parentWindow(window.Put()));
  // Reaches an element through a variable that the page's own script set, so the two variants
  // compared below come from different routes to the same element.
  VariantPtr from_script =
      Variant::FromDispatch(window.Get(), page_->document_object())->GetProperty(u"fromScript");
  ASSERT_TRUE(from_script);
  EXPECT_TRUE(Variant::IsSameObject(element, from_script));
  // A different element, to show that the comparison does not simply accept any two objects.
  EXPECT_FALSE(Variant::IsSameObject(element, document_->GetElementById(u"para")->GetScriptObject()));
}

TEST_F(DomDocumentIETest, AddScriptLoadsAfterTheCurrentTask) {
  auto script = document_->AddScript(Utf8ToWideString(server_.Url("/added.js")));
  ASSERT_TRUE(script);
  EXPECT_EQ(u"SCRIPT", script->GetNodeName());
  EXPECT_EQ(u"text/javascript", script->GetAttribute(u"type"));
  EXPECT_EQ(u"HEAD", script->GetParentNode()->GetNodeName());
  // The element is in the head already, but its file has not run. Only the pending tasks load it,
  // so a caller cannot use the script's variables straight after AddScript.
  EXPECT_EQ("undefined", Eval("typeof added"));
  page_->RunPendingTasks();
  EXPECT_EQ("ran", Eval("added"));
  EXPECT_EQ(1u, server_.RequestsFor("/added.js").size());
}

TEST_F(DomDocumentIETest, AddScriptWithoutAHeadAddsNothing) {
  // AddScript puts its element in the head, so without one it has nowhere to insert and returns
  // null.
  Eval("document.documentElement.removeChild(document.head)");
  EXPECT_FALSE(document_->AddScript(Utf8ToWideString(server_.Url("/added.js"))));
  page_->RunPendingTasks();
  // One script of the page itself remains after the head is gone; taking it away must leave 0, or
  // AddScript put its element somewhere else.
  EXPECT_EQ("0", Eval("document.getElementsByTagName('script').length - 1"));
  EXPECT_TRUE(server_.RequestsFor("/added.js").empty());
}

// A site that offers services the way hosts do.
class FakeSite final : public ovp::ComObject<IServiceProvider> {
 public:
  // The three services the site can offer. One left empty is answered with E_NOINTERFACE, and this
  // is how a test chooses the kind of host it imitates.
  ovp::ComPtr<IUnknown> host_document;
  ovp::ComPtr<IServiceProvider> top_level;
  ovp::ComPtr<IWebBrowser2> browser;
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    *out = nullptr;
    IUnknown* answer = nullptr;
    if (service == SID_SHostDocument)
      answer = host_document.Get();
    else if (service == SID_STopLevelBrowser)
      answer = top_level.Get();
    else if (service == SID_SWebBrowserApp)
      answer = browser.Get();
    // QueryInterface adds the reference that the caller receives, so the pointer held in answer
    // needs none of its own.
    return answer ? answer->QueryInterface(iid, out) : E_NOINTERFACE;
  }
};

class FakeBrowser final : public ovp::ComObject<IWebBrowser2> {
 public:
  // The page this browser shows. The other members fail, so a lookup can rely on nothing but
  // get_Document.
  ovp::ComPtr<IDispatch> document;
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_LocationURL(BSTR* url) override {
    *url = nullptr;
    return E_NOTIMPL;
  }
  HRESULT get_Document(IDispatch** out) override { return document.CopyTo(out); }
  HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override {
    return E_NOTIMPL;
  }
};

TEST_F(DomDocumentIETest, LookupsFindTheDocumentFromSitesBrowsersAndElements) {
  IHTMLDocument2* live = page_->document_object();
  ovp::ComPtr<IHTMLElement> element;
  ovp::ScopedBstr id(u"first");
  ovp::ComPtr<IHTMLDocument3> document3;
  ASSERT_EQ(S_OK, ovp::ComPtr<IHTMLDocument2>(live).As(&document3));
  ASSERT_EQ(S_OK, document3->getElementById(id.Get(), element.Put()));
  ovp::ComPtr<IHTMLDocument2> found;
  // The first route starts at an element. The result is compared by pointer, so it has to be the
  // page's own document and not a copy or a wrapper.
  ASSERT_EQ(S_OK, GetDocumentOfElement(element.Get(), found.Put()));
  EXPECT_EQ(live, found.Get());

  // A background page: no browser, the document as a service of its own.
  auto background = ovp::MakeComObject<FakeSite>();
  background->host_document = ovp::ComPtr<IUnknown>(static_cast<IHTMLDocument2*>(live));
  ASSERT_EQ(S_OK, GetDocumentOfSite(background.Get(), found.Put()));
  EXPECT_EQ(live, found.Get());
  ovp::ComPtr<IWebBrowser2> browser;
  // This site offers neither a top-level provider nor a browser, so the browser lookup must fail
  // even though the document lookup succeeded.
  EXPECT_TRUE(FAILED(GetWebBrowserOfSite(background.Get(), browser.Put())));

  // A tab: the top-level provider gives the browser that shows the page.
  auto tab_browser = ovp::MakeComObject<FakeBrowser>();
  tab_browser->document = ovp::ComPtr<IDispatch>(static_cast<IHTMLDocument2*>(live));
  auto top = ovp::MakeComObject<FakeSite>();
  top->browser = ovp::ComPtr<IWebBrowser2>(tab_browser.Get());
  auto tab = ovp::MakeComObject<FakeSite>();
  // The path to follow is tab, then its top-level provider, then the browser there, then that
  // browser's document.
  tab->top_level = ovp::ComPtr<IServiceProvider>(top.Get());
  tab->browser = ovp::ComPtr<IWebBrowser2>(tab_browser.Get());
  ASSERT_EQ(S_OK, GetWebBrowserOfSite(tab.Get(), browser.Put()));
  EXPECT_EQ(static_cast<IWebBrowser2*>(tab_browser.Get()), browser.Get());
  ASSERT_EQ(S_OK, GetDocumentOfSite(tab.Get(), found.Put()));
  EXPECT_EQ(live, found.Get());
  ASSERT_EQ(S_OK, GetWebBrowserOfObject(tab.Get(), browser.Put()));
  tab_browser->document = nullptr;
  // A browser that has no document to give must produce a failure, not success with a null
  // document.
  EXPECT_TRUE(FAILED(GetDocumentOfBrowser(tab_browser.Get(), found.Put())));
  tab->top_level = nullptr;
  top->browser = nullptr;
}

}  // namespace
}  // namespace lumetra
