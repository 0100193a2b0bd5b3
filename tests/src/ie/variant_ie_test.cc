/*
 * Checks how COM and script values behave once wrapped as Variant. Tables cover the conversions of
 * plain values and the recognition of XML nodes, using values built without a page document. The
 * remaining tests load a small page, wrap its window object together with its document, and reach
 * arrays, objects and functions by looking up properties on that window. The document pointer is
 * borrowed from the page, so the page has to outlive the values taken from it.
 */
#include "src/ie/variant_ie.h"

#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "platform/browser/page.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/variant.h"
#include "platform/com/xml_dom.h"
#include "src/core/app/xml_document.h"
#include "src/ie/flash_browser_objects.h"
#include "src/win/xml_dom_node_object.h"

namespace lumetra {
namespace {

// Builds a value with no page document. The setter has to fill the union member that belongs to
// the given type. The local VARIANT is not cleared, which suits the callers here because their
// types own no memory.
VariantPtr Make(VARTYPE type, auto set) {
  VARIANT value;
  VariantInit(&value);
  value.vt = type;
  set(value);
  return Variant::FromComVariant(nullptr, &value);
}

TEST(VariantIE, ConvertsAsTheConversionTableSays) {
  struct Case {
    const char* name;
    VariantPtr value;
    // VT_EMPTY and VT_NULL share one kind, so after wrapping they can no longer be told apart by
    // type.
    int32_t type;
    // Booleans give "True" and "False" with a capital, large doubles the exponent form "1E+19",
    // and an array gives empty text.
    std::u16string text;
    // Doubles are rounded here: 3.7 becomes 4. Values out of range give 0, as 1e19 does, but the
    // largest unsigned value keeps its bits and reads as -1.
    int32_t i32;
    // The integer -1 wraps to 0xFFFFFFFF, whereas the negative double -2.5 gives 0.
    uint32_t u32;
    // Unlike the 32-bit conversions, this one cuts the fraction off, so 3.7 gives 3 here and 4
    // there.
    int64_t i64;
    // 1e19 would fit below 2^64, about 1.8e19, and is still expected to give 0.
    uint64_t u64;
    double d;
    // Text counts as true by its number: "42" is true, "abc" is false. An array is false even with
    // an element in it.
    bool b;
  } cases[] = {
      {"int -1", Make(VT_I4, [](VARIANT& v) { v.lVal = -1; }), Variant::kInt32, u"-1", -1,
       0xFFFFFFFFu, -1, UINT64_MAX, -1, true},
      {"double 3.7", Make(VT_R8, [](VARIANT& v) { v.dblVal = 3.7; }), Variant::kDouble, u"3.7", 4,
       4, 3, 3, 3.7, true},
      {"double 1e19", Make(VT_R8, [](VARIANT& v) { v.dblVal = 1e19; }), Variant::kDouble,
       u"1E+19", 0, 0, 0, 0, 1e19, true},
      {"double -2.5", Make(VT_R8, [](VARIANT& v) { v.dblVal = -2.5; }), Variant::kDouble, u"-2.5",
       -2, 0, -2, 0, -2.5, true},
      {"uint max", Make(VT_UI4, [](VARIANT& v) { v.ulVal = 0xFFFFFFFFu; }), Variant::kUInt32,
       u"4294967295", -1, 0xFFFFFFFFu, 4294967295LL, 4294967295ULL, 4294967295.0, true},
      {"int64", Make(VT_I8, [](VARIANT& v) { v.llVal = 1LL << 40; }), Variant::kInt64,
       u"1099511627776", 0, 0, 1LL << 40, 1ULL << 40, 1099511627776.0, true},
      {"text 42", Variant::FromString(u"42"), Variant::kString, u"42", 42, 42, 42, 42, 42, true},
      {"text abc", Variant::FromString(u"abc"), Variant::kString, u"abc", 0, 0, 0, 0, 0, false},
      {"true", Make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), Variant::kBool,
       u"True", -1, 0xFFFFFFFFu, -1, UINT64_MAX, -1, true},
      {"false", Make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }), Variant::kBool,
       u"False", 0, 0, 0, 0, 0, false},
      {"empty", Make(VT_EMPTY, [](VARIANT&) {}), Variant::kEmpty, u"", 0, 0, 0, 0, 0, false},
      {"null", Make(VT_NULL, [](VARIANT&) {}), Variant::kEmpty, u"", 0, 0, 0, 0, 0, false},
      {"int from FromInt", Variant::FromInt(7), Variant::kInt32, u"7", 7, 7, 7, 7, 7, true},
      {"array form", Variant::FromArray({Variant::FromInt(1)}), Variant::kArray, u"", 0, 0, 0, 0,
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.type, c.value->GetType());
    EXPECT_EQ(c.text, c.value->ToString());
    EXPECT_EQ(c.i32, c.value->ToInt32());
    EXPECT_EQ(c.u32, c.value->ToUInt32());
    EXPECT_EQ(c.i64, c.value->ToInt64());
    EXPECT_EQ(c.u64, c.value->ToUInt64());
    EXPECT_DOUBLE_EQ(c.d, c.value->ToDouble());
    EXPECT_EQ(c.b, c.value->ToBool());
  }
}

// An object that answers only the XML DOM node face, as another XML
// engine's node would: it becomes a node read from its markup.
class ForeignXmlNode final : public NoScriptDispatch<IXMLDOMNode> {
 public:
  explicit ForeignXmlNode(std::u16string markup) : markup_(std::move(markup)) {}
  // The name does not depend on the markup. The string is newly allocated and belongs to the
  // caller, as is usual for COM out parameters.
  HRESULT get_nodeName(BSTR* name) override {
    *name = ovp::AllocBstr(u"item");
    return S_OK;
  }
  // Hands the markup out as it was given, so broken text such as "<item" reaches the code that
  // parses it.
  HRESULT get_xml(BSTR* markup) override {
    *markup = ovp::AllocBstr(markup_);
    return S_OK;
  }

 private:
  std::u16string markup_;
};

// A plain automation object, no XML node.
class ForeignDispatch final : public NoScriptDispatch<IDispatch> {};

TEST(VariantIE, XmlNodesAreKindElevenAndComeBackAsNodes) {
  DomDocumentPtr document =
      LoadXmlDocumentFromBytes("<feed><item id=\"a\"><title>First</title></item></feed>");
  ASSERT_TRUE(document);
  DomNodePtr item = document->GetDocumentElement()->GetFirstChildElement();
  ASSERT_TRUE(item);
  ovp::ComPtr<IXMLDOMNode> ours = MakeXmlDomNodeObject(item);
  ASSERT_TRUE(ours);
  BSTR name = nullptr;
  ASSERT_EQ(ours->get_nodeName(&name), S_OK);
  EXPECT_EQ(ovp::BstrToU16String(name), u"item");
  // get_nodeName allocated this string for the caller, so it has to be freed here.
  SysFreeString(name);

  struct Case {
    const char* name;
    VariantPtr value;
    // The kind follows from the interface the object answers, not from its content: a node with
    // unparsable markup is still kXmlNode, though it yields no node, and a string that looks like
    // markup stays a string.
    int32_t kind;
    const char16_t* node_name;  // null: no node
    const char16_t* id;
  } cases[] = {
      {"a node of ours", Variant::FromDispatch(ours.Get(), nullptr), Variant::kXmlNode, u"item",
       u"a"},
      {"another engine's node",
       Variant::FromDispatch(ovp::MakeComObject<ForeignXmlNode>(
                                 u"<item id='b'><title>Second</title></item>")
                                 .Get(),
                             nullptr),
       Variant::kXmlNode, u"item", u"b"},
      {"markup that does not parse",
       Variant::FromDispatch(ovp::MakeComObject<ForeignXmlNode>(u"<item").Get(), nullptr),
       Variant::kXmlNode, nullptr, nullptr},
      {"a plain object", Variant::FromDispatch(ovp::MakeComObject<ForeignDispatch>().Get(), nullptr),
       Variant::kObject, nullptr, nullptr},
      {"a string", Variant::FromString(u"<item/>"), Variant::kString, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value->GetType(), c.kind);
    DomNodePtr node = c.value->ToDomNode();
    if (!c.node_name) {
      EXPECT_FALSE(node);
      continue;
    }
    // Asserted because the next two lines go through the pointer.
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetNodeName(), c.node_name);
    EXPECT_EQ(node->GetAttribute(u"id"), c.id);
  }
  // Ours is the very node, not a copy.
  EXPECT_EQ(Variant::FromDispatch(ours.Get(), nullptr)->ToDomNode(), item);
}

TEST(VariantIE, TextStopsAtItsFirstZeroAndStringsAreRecognised) {
  // The length is given because a plain literal would already end at the zero; this way all five
  // characters reach FromString and the cut happens inside Variant.
  auto text = Variant::FromString(std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(u"ab", text->ToString());
  // The starting text shows that a failed call leaves the output as it was, both for a number and
  // for a null value.
  std::u16string out = u"unchanged";
  EXPECT_FALSE(GetVariantString(Variant::FromInt(1), out));
  EXPECT_FALSE(GetVariantString(nullptr, out));
  EXPECT_EQ(u"unchanged", out);
  EXPECT_TRUE(GetVariantString(Variant::FromString(u"x"), out));
  EXPECT_EQ(u"x", out);
  // What counts is the type, not the content: the text "1" is no number, while a boolean is one.
  EXPECT_TRUE(Variant::IsNumber(Variant::FromString(u"1")) == false);
  EXPECT_TRUE(Variant::IsNumber(Make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; })));
  // Equal text does not make two strings the same object, and a null on one side gives false
  // instead of failing.
  EXPECT_FALSE(Variant::IsSameObject(Variant::FromString(u"x"), Variant::FromString(u"x")));
  EXPECT_FALSE(Variant::IsSameObject(Variant::FromInt(1), nullptr));
}

// Script values of a real page, reached as the scripting context reaches them:
// through the page's window object.
class VariantPageTest : public ::testing::Test {
 protected:
  // Top-level variables and functions of a script become properties of the window, which is how
  // the tests find them by name.
  void SetUp() override {
    page_ = ovp::Page::FromMarkup(
        "<script>"
        "var numbers = [10, 20, 30];"
        "var none = [];"
        "var record = {title: 'T', size: 3, gone: undefined, nested: {deep: true}};"
        "var seen = null;"
        "function greet(a, b) { seen = [this.name, a, b]; return this.name + ':' + a + b; }"
        "function shape(x) { return [Array.isArray(x), x.length, Array.isArray(x[1]),"
        "                           x[1].length, x[1][0], typeof x[0]].join(); }"
        "var owner = {name: 'owner'};"
        "</script>",
        "http://127.0.0.1/page");
    document_ = page_->document_object();
    ovp::ComPtr<IHTMLWindow2> window;
    ASSERT_EQ(S_OK, document_->get_parentWindow(window.Put()));
    // The document is passed along because a function needs it to be called; without one, Call
    // gives null.
    window_ = Variant::FromDispatch(window.Get(), document_);
  }
  // Looks the name up anew each time, so it sees what the script has changed since.
  VariantPtr Global(const char16_t* name) { return window_->GetProperty(name); }

  // Declared before window_ and therefore destroyed after it, so the page is still there when the
  // wrapped window is released.
  std::unique_ptr<ovp::Page> page_;
  IHTMLDocument2* document_ = nullptr;
  VariantPtr window_;
};

TEST_F(VariantPageTest, ArraysObjectsAndFunctionsHaveTheirKinds) {
  auto numbers = Global(u"numbers");
  ASSERT_TRUE(numbers);
  EXPECT_EQ(Variant::kArray, numbers->GetType());
  EXPECT_EQ(3, numbers->GetLength());
  ASSERT_TRUE(numbers->GetElement(1));
  EXPECT_EQ(20, numbers->GetElement(1)->ToInt32());
  // An index past the end gives null, not a value of the empty kind.
  EXPECT_FALSE(numbers->GetElement(7));
  EXPECT_EQ(Variant::kObject, Global(u"none")->GetType()) << "an empty array has no length";
  EXPECT_EQ(Variant::kFunction, Global(u"greet")->GetType());
  auto record = Global(u"record");
  EXPECT_EQ(Variant::kObject, record->GetType());
  EXPECT_EQ(0, record->GetLength());
  EXPECT_EQ(u"T", record->GetProperty(u"title")->ToString());
  EXPECT_FALSE(record->GetProperty(u"missing"));
  // A property that exists but is undefined gives a value of the empty kind, whereas the missing
  // one above gives null.
  ASSERT_TRUE(record->GetProperty(u"gone"));
  EXPECT_EQ(Variant::kEmpty, record->GetProperty(u"gone")->GetType());
  EXPECT_TRUE(record->GetProperty(u"nested")->GetProperty(u"deep")->ToBool());
  std::vector<std::u16string> names;
  record->GetPropertyNames(names);
  // The names come in the order they were written in the script, including the one whose value is
  // undefined.
  EXPECT_EQ((std::vector<std::u16string>{u"title", u"size", u"gone", u"nested"}), names);
  EXPECT_FALSE(Variant::FromString(u"x")->GetProperty(u"length"));
}

TEST_F(VariantPageTest, CallsPageFunctionsWithThisAndArguments) {
  auto greet = Global(u"greet");
  // The first argument becomes "this", so this.name is "owner" and the result is "owner" + ":" +
  // "a" + "b".
  auto result = greet->Call(Global(u"owner"), {Variant::FromString(u"a"), Variant::FromString(u"b")});
  ASSERT_TRUE(result);
  EXPECT_EQ(u"owner:ab", result->ToString());
  // Has to be read after the call, since greet() assigns it; before that it is null.
  auto seen = Global(u"seen");
  EXPECT_EQ(3, seen->GetLength());
  EXPECT_EQ(u"b", seen->GetElement(2)->ToString());
  // No arguments: none reach the function.
  EXPECT_EQ(u"owner:undefinedundefined", greet->Call(Global(u"owner"), {})->ToString());

  // A value without a page document cannot call.
  ovp::ComPtr<IDispatch> function(greet->GetType() == Variant::kFunction
                                      ? static_cast<VariantIE*>(greet.get())->value().pdispVal
                                      : nullptr);
  EXPECT_FALSE(Variant::FromDispatch(function.Get(), nullptr)->Call(nullptr, {}));
  EXPECT_FALSE(Global(u"record")->Call(nullptr, {})) << "no apply on a plain object";
}

TEST_F(VariantPageTest, NestedListsArriveAsNestedScriptArrays) {
  auto list = Variant::FromArray(
      {Variant::FromInt(1),
       Variant::FromArray({Variant::FromString(u"inner"), Variant::FromInt(2)})});
  // The braces make the list one single argument; its elements are not spread over the parameters.
  auto result = Global(u"shape")->Call(nullptr, {list});
  ASSERT_TRUE(result);
  // In order: the outer list is an array of 2, its second element is an array of 2 that starts
  // with "inner", and the first element, 1, is a number.
  EXPECT_EQ(u"true,2,true,2,inner,number", result->ToString());
}

TEST_F(VariantPageTest, TheSameScriptObjectReachedTwiceIsTheSameObject) {
  auto first = Global(u"record");
  auto second = Global(u"record");
  // Each lookup makes a new wrapper, so the two pointers differ; sameness is decided by the script
  // object behind them.
  EXPECT_NE(first, second);
  EXPECT_TRUE(Variant::IsSameObject(first, second));
  EXPECT_TRUE(Variant::IsSameObject(first, first));
  EXPECT_FALSE(Variant::IsSameObject(first, Global(u"owner")));
  // Holds one level down as well, with the nested object reached through two separate wrappers.
  EXPECT_TRUE(Variant::IsSameObject(first->GetProperty(u"nested"),
                                    second->GetProperty(u"nested")));
}

}  // namespace
}  // namespace lumetra
