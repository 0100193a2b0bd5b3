/*
 * Checks the bridge between page script and native COM objects by running script against a
 * hand-written IDispatch object. Each test defines that object as a global of a page, and script
 * then reaches its members through GetIDsOfNames and Invoke. Results come back as text through
 * Eval, while the native object's own fields show what script wrote or passed in. The cases cover
 * calls, property access, errors, object identity in both directions and UTF-16 text.
 */
#include "platform/browser/script_bridge.h"

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/bstr.h"

namespace ovp {
namespace {

// A native object as the plug-in's scriptable objects are: members by name,
// calls through Invoke.
class Calculator final : public ComObject<IDispatch> {
 public:
  enum : DISPID { kAdd = 1, kName = 2, kCallBack = 3, kKeep = 4 };
  std::u16string name = u"calc";
  ComPtr<IDispatch> kept;

  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Looks up the first name and ignores the rest. The failure for an unknown name is what lets
  // script see calc.nothing as undefined and find no such member with the in operator.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
    const std::u16string wanted = names[0];
    ids[0] = wanted == u"add"        ? kAdd
             : wanted == u"name"     ? kName
             : wanted == u"callBack" ? kCallBack
             : wanted == u"keep"     ? kKeep
                                     : DISPID_UNKNOWN;
    return ids[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    if (id == kName) {
      if (flags & DISPATCH_PROPERTYPUT) {
        if (params->rgvarg[0].vt != VT_BSTR)
          return DISP_E_TYPEMISMATCH;
        name = BstrToU16String(params->rgvarg[0].bstrVal);
        return S_OK;
      }
      result->vt = VT_BSTR;
      // The string in the result passes to the caller, who must free it.
      result->bstrVal = AllocBstr(name);
      return S_OK;
    }
    if (!(flags & DISPATCH_METHOD))
      return DISP_E_MEMBERNOTFOUND;
    if (id == kAdd) {
      if (params->cArgs != 2)
        return DISP_E_BADPARAMCOUNT;
      VARIANT a, b;
      VariantInit(&a);
      VariantInit(&b);
      // DISPPARAMS holds arguments last first, so rgvarg[1] is the left operand. Converting to
      // VT_R8 accepts text too: add(0.5, '1') becomes 0.5 + 1.0 = 1.5.
      if (FAILED(VariantChangeType(&a, &params->rgvarg[1], 0, VT_R8)) ||
          FAILED(VariantChangeType(&b, &params->rgvarg[0], 0, VT_R8)))
        return DISP_E_TYPEMISMATCH;
      result->vt = VT_R8;
      result->dblVal = a.dblVal + b.dblVal;
      return S_OK;
    }
    if (id == kCallBack) {
      if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH)
        return DISP_E_TYPEMISMATCH;
      VARIANT argument;
      VariantInit(&argument);
      argument.vt = VT_BSTR;
      argument.bstrVal = AllocBstr(u"hi");
      DISPPARAMS call{&argument, nullptr, 1, 0};
      // DISPID_VALUE calls the function object itself. Its return value goes straight into this
      // call's result, so script gets 'hi!' back from callBack.
      HRESULT hr = params->rgvarg[0].pdispVal->Invoke(DISPID_VALUE, IID_IDispatch, 0,
                                                       DISPATCH_METHOD, &call, result, nullptr,
                                                       nullptr);
      // The caller of Invoke still owns its arguments, so the string is freed here whether or not
      // the call succeeded.
      VariantClear(&argument);
      return hr;
    }
    if (id == kKeep) {
      // Anything but a single object argument clears kept.
      kept = params->cArgs == 1 && params->rgvarg[0].vt == VT_DISPATCH
                 ? params->rgvarg[0].pdispVal
                 : nullptr;
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
};

std::string Eval(Page& page, const std::string& source) {
  std::string result;
  EXPECT_TRUE(page.RunScript(source, &result)) << source;
  return result;
}

TEST(ScriptBridge, PageScriptCallsANativeObject) {
  auto calculator = MakeComObject<Calculator>();
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  page->DefineGlobalObject("calc", calculator.Get());
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {
      {"calc.add(2, 3)", "5"},
      {"calc.add(0.5, '1')", "1.5"},
      {"calc.name", "calc"},
      {"calc.name = 'renamed'; calc.name", "renamed"},
      {"calc.callBack(function (s) { return s + '!'; })", "hi!"},
      {"'add' in calc && !('nothing' in calc)", "true"},
      {"typeof calc.nothing", "undefined"},
      {"calc.expando = 4; calc.expando", "4"},
      {"calc === window.calc", "true"},
  };
  // The cases share one page and run in order, so the rename stays in force and is checked on the
  // native object afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(c.result, Eval(*page, c.script));
  }
  EXPECT_EQ(u"renamed", calculator->name);
  EXPECT_TRUE(page->script_errors().empty());

  // A failing call is a script error that script may catch.
  EXPECT_EQ("caught", Eval(*page, "try { calc.add(1); 'no' } catch (e) { 'caught' }"));
  // The caught error above left no entry, so this uncaught one is the first. One argument gives
  // DISP_E_BADPARAMCOUNT, whose value 0x8002000E must appear in the message.
  EXPECT_FALSE(page->RunScript("calc.add(1)"));
  ASSERT_EQ(1u, page->script_errors().size());
  EXPECT_NE(std::string::npos, page->script_errors()[0].message.find("0x8002000E"));
}

TEST(ScriptBridge, NativeObjectsKeepTheirIdentityBothWays) {
  auto calculator = MakeComObject<Calculator>();
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  page->DefineGlobalObject("calc", calculator.Get());
  page->DefineGlobalObject("again", calculator.Get());
  EXPECT_EQ("true", Eval(*page, "calc === again"));
  // Handed back, script gets the very object, not a wrapper of a wrapper.
  Eval(*page, "calc.keep(calc)");
  EXPECT_EQ(static_cast<IDispatch*>(calculator.Get()), calculator->kept.Get());
  // A script object handed out and back is the same script object.
  Eval(*page, "var mine = {}; calc.keep(mine);");
  page->DefineGlobalObject("back", calculator->kept.Get());
  EXPECT_EQ("true", Eval(*page, "back === mine"));
  // The page is destroyed before calculator, so the script object is let go here while its page
  // still exists.
  calculator->kept = nullptr;
}

TEST(ScriptBridge, TextCrossesAsUtf16) {
  struct Case {
    std::u16string text;
  } cases[] = {{u""}, {u"plain"}, {u"caf\u00e9"}, {u"\u4e2d\u6587"}, {u"pair \U0001F600"}};
  auto page = Page::FromMarkup("", "http://127.0.0.1/");
  for (const auto& c : cases) {
    std::string bytes = U16ToScriptText(c.text);
    EXPECT_EQ(c.text, ScriptTextToU16(bytes.data(), bytes.size()));
  }
  // A character outside the basic plane is two characters to script.
  auto calculator = MakeComObject<Calculator>();
  calculator->name = u"\U0001F600";
  page->DefineGlobalObject("calc", calculator.Get());
  // U+1F600 is the surrogate pair D83D DE00, hence length 2.
  EXPECT_EQ("2", Eval(*page, "calc.name.length"));
  Eval(*page, "calc.name = calc.name + 'x'");
  EXPECT_EQ(u"\U0001F600x", calculator->name);
  // Broken input does not break the reader.
  const char broken[] = "a\xC3";
  // C3 opens a two-byte UTF-8 sequence that never continues, so it turns into the replacement
  // character U+FFFD.
  EXPECT_EQ(u"a\xFFFD", ScriptTextToU16(broken, 2));
}

}  // namespace
}  // namespace ovp
