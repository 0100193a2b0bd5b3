/*
 * Exercises the COM objects through which C++ code reaches a page: document, window, elements,
 * collections and script objects. The helpers go in by interface, while RunScript prepares or
 * reads the same state from inside the page, so a test can compare both sides. Identity matters,
 * since a node or script object has to keep one COM object, and so does lifetime, since objects
 * may outlive their page. References and strings received belong to the caller, which is why the
 * tests hold them in Var, ComPtr and ScopedBstr.
 */
#include "platform/browser/html_com.h"

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/bstr.h"

namespace ovp {
namespace {

// Owns a VARIANT: it starts empty, and the string or object it ends up with is released at the end
// of the scope. Copying the inner v does not add a reference.
struct Var {
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  VARIANT v;
};

// Takes over the string and frees it, so it suits a BSTR that a method has returned. The bstrVal
// of a Var must not go through here, as it would be freed twice.
std::u16string Text(BSTR text) {
  std::u16string out = BstrToU16String(text);
  SysFreeString(text);
  return out;
}

// Goes through IHTMLDocument3, because getElementById is not a member of IHTMLDocument2. Only the
// results are checked here, so the element may be null.
ComPtr<IHTMLElement> ById(Page& page, const char16_t* id) {
  ComPtr<IHTMLDocument3> document;
  EXPECT_EQ(S_OK, ComPtr<IHTMLDocument2>(page.document_object()).As(&document));
  ComPtr<IHTMLElement> element;
  ScopedBstr name(id);
  EXPECT_EQ(S_OK, document->getElementById(name.Get(), element.Put()));
  return element;
}

// Gives the window as IDispatchEx, where the page's script globals can be looked up as members by
// name.
ComPtr<IDispatchEx> Window(Page& page) {
  ComPtr<IHTMLWindow2> window;
  EXPECT_EQ(S_OK, page.document_object()->get_parentWindow(window.Put()));
  ComPtr<IDispatchEx> ex;
  EXPECT_EQ(S_OK, window.As(&ex));
  return ex;
}

// Reads a property in two steps, from name to DISPID and then to the value. An unknown name
// returns the lookup's error and leaves out untouched. Without fdexNameEnsure the lookup creates
// no member.
HRESULT Get(IDispatchEx* object, const char16_t* name, VARIANT* out) {
  ScopedBstr member(name);
  DISPID id = 0;
  HRESULT hr = object->GetDispID(member.Get(), fdexNameCaseSensitive, &id);
  if (FAILED(hr))
    return hr;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return object->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, out, nullptr,
                          nullptr);
}

// COM promises a stable pointer per object for IUnknown only. Other interface pointers to one
// object may differ, so both sides are asked for IUnknown before they are compared.
bool SameObject(IUnknown* a, IUnknown* b) {
  ComPtr<IUnknown> ia, ib;
  a->QueryInterface(IID_IUnknown, ia.PutVoid());
  b->QueryInterface(IID_IUnknown, ib.PutVoid());
  return ia.Get() == ib.Get();
}

const char kPage[] =
    "<head><title>T</title></head><body>"
    "<div id=gallery class='photos wide'><img id=first tabindex=3 data-rect='5,6,10,20'>"
    "<p id=caption>Two <a href=/x>links</a></p></div></body>";

TEST(HtmlCom, ElementsAnswerThePartsMembers) {
  auto page = Page::FromMarkup(kPage, "http://127.0.0.1/page");
  auto gallery = ById(*page, u"gallery");
  ASSERT_TRUE(gallery);
  BSTR text = nullptr;
  ASSERT_EQ(S_OK, gallery->get_tagName(&text));
  EXPECT_EQ(u"DIV", Text(text));

  // CLASS and ID in capitals still find their attributes. A missing attribute is a success with
  // VT_NULL, not an error, and tabIndex comes back as a number. The text is null where only the
  // type is checked.
  struct Case {
    const char16_t* element;
    const char16_t* name;
    VARTYPE type;
    const char16_t* text;
  } cases[] = {
      {u"gallery", u"className", VT_BSTR, u"photos wide"},
      {u"gallery", u"CLASS", VT_BSTR, u"photos wide"},
      {u"gallery", u"ID", VT_BSTR, u"gallery"},
      {u"gallery", u"missing", VT_NULL, nullptr},
      {u"first", u"tabIndex", VT_I4, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    Var value;
    ScopedBstr name(c.name);
    ASSERT_EQ(S_OK, ById(*page, c.element)->getAttribute(name.Get(), 0, &value.v));
    EXPECT_EQ(c.type, value.v.vt);
    if (c.text) {
      EXPECT_EQ(c.text, BstrToU16String(value.v.bstrVal));
    }
  }

  ComPtr<IHTMLElement> caption = ById(*page, u"caption");
  ASSERT_EQ(S_OK, caption->get_innerText(&text));
  EXPECT_EQ(u"Two links", Text(text));
  ComPtr<IHTMLElement> parent;
  ASSERT_EQ(S_OK, caption->get_parentElement(parent.Put()));
  EXPECT_EQ(gallery.Get(), parent.Get()) << "one element object per node";

  ComPtr<IHTMLElement2> first;
  ASSERT_EQ(S_OK, ById(*page, u"first").As(&first));
  ComPtr<IHTMLRect> rect;
  ASSERT_EQ(S_OK, first->getBoundingClientRect(rect.Put()));
  LONG left = 0, top = 0, right = 0, bottom = 0;
  rect->get_left(&left);
  rect->get_top(&top);
  rect->get_right(&right);
  rect->get_bottom(&bottom);
  // The data-rect attribute holds left, top, width and height, while the interface answers with
  // edges: right is 5 + 10 = 15 and bottom is 6 + 20 = 26.
  EXPECT_EQ((std::vector<LONG>{5, 6, 15, 26}), (std::vector<LONG>{left, top, right, bottom}));
}

TEST(HtmlCom, CollectionsEnumerateElementsInDocumentOrder) {
  auto page = Page::FromMarkup(kPage, "http://127.0.0.1/page");
  ComPtr<IHTMLDocument3> document;
  ASSERT_EQ(S_OK, ComPtr<IHTMLDocument2>(page->document_object()).As(&document));
  ComPtr<IHTMLElementCollection> all;
  ScopedBstr star(u"*");
  ASSERT_EQ(S_OK, document->getElementsByTagName(star.Get(), all.Put()));
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(S_OK, all->get__newEnum(unknown.Put()));
  ComPtr<IEnumVARIANT> items;
  ASSERT_EQ(S_OK, unknown.As(&items));
  std::u16string tags;
  Var item;
  while (items->Next(1, &item.v, nullptr) == S_OK) {
    ComPtr<IHTMLElement> element;
    ASSERT_EQ(S_OK, item.v.pdispVal->QueryInterface(IID_IHTMLElement, element.PutVoid()));
    BSTR tag = nullptr;
    element->get_tagName(&tag);
    tags += Text(tag) + u" ";
    // Next writes into the variant without releasing what it held, so the element has to be given
    // back before the next round.
    VariantClear(&item.v);
  }
  // HTML is listed although the markup has no such tag, because the parser adds the root element.
  // Text nodes do not appear.
  EXPECT_EQ(u"HTML HEAD TITLE BODY DIV IMG P A ", tags);

  ComPtr<IDispatch> children;
  ASSERT_EQ(S_OK, ById(*page, u"caption")->get_children(children.Put()));
  ComPtr<IHTMLElementCollection> list;
  ASSERT_EQ(S_OK, children.As(&list));
  LONG length = 0;
  list->get_length(&length);
  EXPECT_EQ(1, length) << "text is no child element";
}

TEST(HtmlCom, ScriptElementsAreAddedThroughTheNodeInterfaces) {
  auto page = Page::FromMarkup("<head></head><body><div id=d></div></body>", "http://127.0.0.1/");
  ComPtr<IHTMLElement> script;
  ScopedBstr tag(u"script");
  ASSERT_EQ(S_OK, page->document_object()->createElement(tag.Get(), script.Put()));
  ComPtr<IHTMLScriptElement> as_script;
  ASSERT_EQ(S_OK, script.As(&as_script));
  ComPtr<IHTMLScriptElement> not_script;
  // Only a script element offers IHTMLScriptElement; a div has to refuse it.
  EXPECT_EQ(E_NOINTERFACE, ById(*page, u"d").As(&not_script));
  ScopedBstr source(u"var added = 'yes';");
  // The text is set while the element is still outside the tree. It runs when appendChild below
  // puts the element into the body, and that is what defines the global "added".
  as_script->put_text(source.Get());

  ComPtr<IHTMLElement> body;
  ASSERT_EQ(S_OK, page->document_object()->get_body(body.Put()));
  ComPtr<IHTMLDOMNode> body_node, script_node, appended;
  ASSERT_EQ(S_OK, body.As(&body_node));
  ASSERT_EQ(S_OK, script.As(&script_node));
  ASSERT_EQ(S_OK, body_node->appendChild(script_node.Get(), appended.Put()));
  // The node returned is the one passed in, but the two pointers are of different interfaces, so
  // they cannot be compared directly.
  EXPECT_TRUE(SameObject(appended.Get(), script.Get()));
  std::string result;
  ASSERT_TRUE(page->RunScript("added", &result));
  EXPECT_EQ("yes", result);
  // A node cannot become its own child, as that would close the tree into a loop.
  EXPECT_EQ(E_INVALIDARG, body_node->appendChild(body_node.Get(), appended.Put()));
}

TEST(HtmlCom, ScriptObjectsAsDispatchEx) {
  auto page = Page::FromMarkup(
      "<img id=i><script>"
      "var data = {b: 1, a: 'two', u: undefined};"
      "var list = [10, 20, 30];"
      "function join(x, y) { return this.prefix + x + y; }"
      "var el = document.getElementById('i');"
      "</script>",
      "http://127.0.0.1/");
  auto window = Window(*page);
  Var data;
  ASSERT_EQ(S_OK, Get(window.Get(), u"data", &data.v));
  ASSERT_EQ(VT_DISPATCH, data.v.vt);
  ComPtr<IDispatchEx> object;
  ASSERT_EQ(S_OK, data.v.pdispVal->QueryInterface(IID_IDispatchEx, object.PutVoid()));

  // Looking a member up does not make it.
  DISPID id = 0;
  ScopedBstr missing(u"missing");
  EXPECT_EQ(DISP_E_UNKNOWNNAME, object->GetDispID(missing.Get(), fdexNameCaseSensitive, &id));
  EXPECT_EQ(DISPID_UNKNOWN, id);
  std::string result;
  page->RunScript("'missing' in data", &result);
  EXPECT_EQ("false", result);
  // The object has a member b, and with the case-sensitive flag B does not match it.
  ScopedBstr upper(u"B");
  EXPECT_EQ(DISP_E_UNKNOWNNAME, object->GetDispID(upper.Get(), fdexNameCaseSensitive, &id));

  Var undefined_member;
  ASSERT_EQ(S_OK, Get(object.Get(), u"u", &undefined_member.v));
  // A member that holds undefined exists, so reading it succeeds with VT_EMPTY, unlike the missing
  // name above, whose lookup fails.
  EXPECT_EQ(VT_EMPTY, undefined_member.v.vt);
  Var number;
  ASSERT_EQ(S_OK, Get(object.Get(), u"b", &number.v));
  EXPECT_EQ(VT_I4, number.v.vt);

  // Members in the engine's order.
  std::u16string names;
  DISPID at = DISPID_STARTENUM;
  // DISPID_STARTENUM begins the walk, and each call turns the last id into the next one until the
  // result is no longer S_OK. The names come in the order in which the members were written, not
  // in alphabetical order.
  while (object->GetNextDispID(fdexEnumAll, at, &at) == S_OK) {
    BSTR name = nullptr;
    ASSERT_EQ(S_OK, object->GetMemberName(at, &name));
    names += Text(name) + u",";
  }
  EXPECT_EQ(u"b,a,u,", names);

  // The same script object is the same COM object each time.
  Var again;
  ASSERT_EQ(S_OK, Get(window.Get(), u"data", &again.v));
  EXPECT_TRUE(SameObject(data.v.pdispVal, again.v.pdispVal));

  // An element from script is the element object of the document.
  Var el;
  ASSERT_EQ(S_OK, Get(window.Get(), u"el", &el.v));
  ASSERT_EQ(VT_DISPATCH, el.v.vt);
  EXPECT_TRUE(SameObject(el.v.pdispVal, ById(*page, u"i").Get()));

  // A function through its "apply", with a this value and an argument array.
  Var join, self, args;
  ASSERT_EQ(S_OK, Get(window.Get(), u"join", &join.v));
  ComPtr<IDispatchEx> function;
  ASSERT_EQ(S_OK, join.v.pdispVal->QueryInterface(IID_IDispatchEx, function.PutVoid()));
  ScopedBstr apply(u"apply");
  DISPID apply_id = 0;
  ASSERT_EQ(S_OK, function->GetDispID(apply.Get(), fdexNameCaseSensitive, &apply_id));
  // Globals declared with var become members of the window, so Get finds them as soon as the
  // script has run.
  page->RunScript("var self = {prefix: '>'}; var args = ['a', 'b'];");
  ASSERT_EQ(S_OK, Get(window.Get(), u"self", &self.v));
  ASSERT_EQ(S_OK, Get(window.Get(), u"args", &args.v));
  // DISPPARAMS lists arguments in reverse, so this is apply(self, args) in script terms. The
  // entries are plain copies without references of their own: args and self still own the values,
  // and this array must not be cleared.
  VARIANT call_args[2] = {args.v, self.v};  // last first
  DISPPARAMS params{call_args, nullptr, 2, 0};
  Var joined;
  ASSERT_EQ(S_OK, function->InvokeEx(apply_id, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                     &joined.v, nullptr, nullptr));
  ASSERT_EQ(VT_BSTR, joined.v.vt);
  // The this value supplies the prefix ">", and the array is spread over the parameters as x = "a"
  // and y = "b".
  EXPECT_EQ(u">ab", BstrToU16String(joined.v.bstrVal));
}

TEST(HtmlCom, ThrowingScriptGivesAnExceptionResultAndIsReported) {
  auto page = Page::FromMarkup("<script>function bad() { throw new Error('no'); }</script>",
                               "http://127.0.0.1/");
  auto window = Window(*page);
  ScopedBstr name(u"bad");
  DISPID id = 0;
  ASSERT_EQ(S_OK, window->GetDispID(name.Get(), fdexNameCaseSensitive, &id));
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Var result;
  // Starts zeroed, so the strings can be freed below even if the call fills in nothing;
  // SysFreeString accepts null.
  EXCEPINFO exception{};
  EXPECT_EQ(DISP_E_EXCEPTION, window->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                               &result.v, &exception, nullptr));
  EXPECT_NE(std::u16string::npos, BstrToU16String(exception.bstrDescription).find(u"no"));
  // Strings returned in an EXCEPINFO belong to the caller.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  // The error goes to the caller as a result and is also recorded on the page, once.
  EXPECT_EQ(1u, page->script_errors().size());
}

TEST(HtmlCom, ObjectsOutlivingThePageAnswerFromTheTreeOnly) {
  ComPtr<IHTMLElement> kept;
  ComPtr<IDispatchEx> kept_script;
  {
    // The page lives only inside this block, so the element and the script object kept outside are
    // used after it is gone.
    auto page = Page::FromMarkup("<p id=p>text</p><script>var o = {};</script>",
                                 "http://127.0.0.1/");
    kept = ById(*page, u"p");
    Var o;
    ASSERT_EQ(S_OK, Get(Window(*page).Get(), u"o", &o.v));
    o.v.pdispVal->QueryInterface(IID_IDispatchEx, kept_script.PutVoid());
  }
  BSTR text = nullptr;
  // Reading the text needs only the tree, which the element still reaches. The calls below depend
  // on the script side and answer E_UNEXPECTED.
  ASSERT_EQ(S_OK, kept->get_innerText(&text));
  EXPECT_EQ(u"text", Text(text));
  ScopedBstr name(u"x");
  DISPID id = 0;
  EXPECT_EQ(E_UNEXPECTED, kept_script->GetDispID(name.Get(), 0, &id));
  EXPECT_EQ(E_UNEXPECTED, ComPtr<IDispatch>(kept.Get())->GetIDsOfNames(
                              IID_IDispatch, nullptr, 0, 0, &id));
}

TEST(HtmlCom, EveryObjectIsGivenBack) {
  // Counted outside the block, so the value, the window and the page, released in that order, are
  // all gone when the count is taken again.
  const long before = LiveComObjectCount();
  {
    auto page = Page::FromMarkup(kPage, "http://127.0.0.1/");
    auto window = Window(*page);
    Var value;
    page->RunScript("var x = {y: [1, 2]};");
    Get(window.Get(), u"x", &value.v);
    ById(*page, u"first");
  }
  EXPECT_EQ(before, LiveComObjectCount());
}

}  // namespace
}  // namespace ovp

namespace ovp {
namespace {

// With no room left in its heap the page may refuse script, but calls from
// the plug-in and events never take the process down.
TEST(HtmlCom, AFullHeapRefusesScriptButNotTheCaller) {
  // The handler raises hits first and then allocates a thousand objects, so under a tight limit it
  // can start but has no room to finish.
  auto page = Page::FromMarkup(
      "<img id=i><p id=fresh1></p><p id=fresh2></p><p id=fresh3></p><script>var hits = 0; document.getElementById('i').onclick = function () {"
      "  hits++; var big = []; for (var k = 0; k < 1000; ++k) big.push({k: k}); };</script>",
      "http://127.0.0.1/");
  // Sets the limit to what the heap already holds, which leaves no room for it to grow.
  page->script().set_heap_limit_bytes(page->script().heap_bytes());
  // Elements script never touched: their script objects are made now.
  for (const char16_t* fresh : {u"fresh1", u"fresh2", u"fresh3"}) {
    auto element = ById(*page, fresh);
    ASSERT_TRUE(element);
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"tagName")};
    // The result is not checked, because a refusal is allowed here. The call only has to return.
    ComPtr<IDispatch>(element.Get())->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id);
  }
  auto window = Window(*page);
  Var value;
  Get(window.Get(), u"hits", &value.v);
  for (int i = 0; i < 3; ++i)
    page->script().DispatchEvent(page->document()->GetElementById("i"), "click");
  // Growing an array to 100000 entries cannot fit either, so this script is expected to fail and
  // its result is not checked.
  page->RunScript("var more = []; for (var k = 0; k < 100000; ++k) more.push(k);");
  // At least one of the scripts above must have met the limit and been reported. Which ones did is
  // left open.
  EXPECT_FALSE(page->script_errors().empty());

  // With the default limit back, the same page has to run script again, so the failed allocations
  // must not have left the engine unusable.
  page->script().set_heap_limit_bytes(ScriptContext::kDefaultHeapLimitBytes);
  std::string result;
  ASSERT_TRUE(page->RunScript("document.getElementById('i').tagName", &result));
  EXPECT_EQ("IMG", result);
}

}  // namespace
}  // namespace ovp
