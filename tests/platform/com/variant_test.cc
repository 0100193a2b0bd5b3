/*
 * Checks the VARIANT functions for conversion, copying and clearing against the behaviour expected
 * of the Windows platform. A large table covers scalar and text conversions: each row is converted
 * into a fresh target, whose type and value are then compared as one string. Smaller tests cover
 * what a table shows badly, such as in-place conversion, references, objects with a default value,
 * and who owns a string or an object reference after a copy. Reference counts are read from the
 * return value of AddRef, with a Release to undo it.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"

namespace {

// Owns a VARIANT for the test's lifetime.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  // A member-wise copy would share the string or object pointer, and both destructors would then
  // release it.
  Var(const Var&) = delete;
};

// Sets only the type tag. The caller must fill in the matching union member before the value is
// read, except for VT_EMPTY and VT_NULL, which carry none.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT I4(LONG x) { VARIANT v = Make(VT_I4); v.lVal = x; return v; }
VARIANT UI4(ULONG x) { VARIANT v = Make(VT_UI4); v.ulVal = x; return v; }
VARIANT I8(LONGLONG x) { VARIANT v = Make(VT_I8); v.llVal = x; return v; }
VARIANT UI8(ULONGLONG x) { VARIANT v = Make(VT_UI8); v.ullVal = x; return v; }
VARIANT R8(double x) { VARIANT v = Make(VT_R8); v.dblVal = x; return v; }
VARIANT R4(float x) { VARIANT v = Make(VT_R4); v.fltVal = x; return v; }
VARIANT Bool(bool x) { VARIANT v = Make(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT I2(SHORT x) { VARIANT v = Make(VT_I2); v.iVal = x; return v; }
VARIANT UI1(BYTE x) { VARIANT v = Make(VT_UI1); v.bVal = x; return v; }
// Text as a test-owned BSTR; the case table frees it.
VARIANT Str(const char16_t* x) {
  VARIANT v = Make(VT_BSTR);
  v.bstrVal = SysAllocString(x);
  return v;
}

// The converted value as text, for comparing with the table.
std::string Describe(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    // Whether plain char is signed depends on the platform, so the cast makes negative values
    // print as negative everywhere.
    case VT_I1: return "i1:" + std::to_string(static_cast<signed char>(v.cVal));
    case VT_I2: return "i2:" + std::to_string(v.iVal);
    case VT_I4: return "i4:" + std::to_string(v.lVal);
    case VT_I8: return "i8:" + std::to_string(v.llVal);
    case VT_UI1: return "ui1:" + std::to_string(v.bVal);
    case VT_UI2: return "ui2:" + std::to_string(v.uiVal);
    case VT_UI4: return "ui4:" + std::to_string(v.ulVal);
    case VT_UI8: return "ui8:" + std::to_string(v.ullVal);
    // Nine significant digits tell any two floats apart, and seventeen do the same for doubles
    // below, so the text hides no rounding error.
    case VT_R4: { char b[40]; std::snprintf(b, sizeof b, "r4:%.9g", v.fltVal); return b; }
    case VT_R8: { char b[40]; std::snprintf(b, sizeof b, "r8:%.17g", v.dblVal); return b; }
    // Only the exact values -1 and 0 are accepted. A true stored as 1 would print "bool:?" and
    // fail its row.
    case VT_BOOL: return v.boolVal == VARIANT_TRUE ? "bool:true" : v.boolVal == 0 ? "bool:false" : "bool:?";
    case VT_BSTR: {
      std::u16string s = ovp::BstrToU16String(v.bstrVal);
      // Narrows each UTF-16 unit to one char, which is faithful only for ASCII. Expected strings
      // in the table must keep to that.
      return "str:" + std::string(s.begin(), s.end());
    }
  }
  // Types without a case show their number, so a VT_DISPATCH result reads "vt:9".
  return "vt:" + std::to_string(v.vt);
}

// The rows show that the range is checked after rounding. For VT_I4, -2147483648.5 is a tie that
// rounds to the even -2147483648 and fits, while 2147483647.5 rounds up to 2147483648 and
// overflows. Likewise -0.4 becomes 0 for an unsigned target, but -0.6 becomes -1 and is refused.
TEST(Variant, ChangeTypeFollowsThePlatformsRules) {
  struct Case {
    const char* name;
    // A row owns its source, including any string from Str, until the loop clears it.
    VARIANT src;
    // A boolean source is special for unsigned targets: true is -1 and keeps all its bits, giving
    // 255 as VT_UI1, whereas the integer -1 overflows.
    VARTYPE to;
    // VARIANT_ALPHABOOL turns the text of a boolean from "-1" and "0" into "True" and "False".
    USHORT flags;
    // A number that does not fit gives DISP_E_OVERFLOW. Text that is no number, and pairs with no
    // conversion, give DISP_E_TYPEMISMATCH.
    HRESULT hr;
    // Doubles become text with at most 15 significant digits, so 0.1 + 0.2 reads 0.3. In the other
    // direction the 64-bit limits must be parsed exactly, because a detour through double would
    // round 9223372036854775807 up to a value out of range.
    const char* want;  // Describe() of the result when hr succeeds
  } cases[] = {
      // Doubles round half to even.
      {"3.7 to i4", R8(3.7), VT_I4, 0, S_OK, "i4:4"},
      {"2.5 to i4", R8(2.5), VT_I4, 0, S_OK, "i4:2"},
      {"3.5 to i4", R8(3.5), VT_I4, 0, S_OK, "i4:4"},
      {"-2.5 to i4", R8(-2.5), VT_I4, 0, S_OK, "i4:-2"},
      {"-3.5 to i4", R8(-3.5), VT_I4, 0, S_OK, "i4:-4"},
      {"0.5 to ui1", R8(0.5), VT_UI1, 0, S_OK, "ui1:0"},
      {"-0.4 to ui4", R8(-0.4), VT_UI4, 0, S_OK, "ui4:0"},
      {"3.7f to i2", R4(3.7f), VT_I2, 0, S_OK, "i2:4"},
      // Overflow.
      {"2147483647.5 to i4", R8(2147483647.5), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"-2147483648.5 to i4", R8(-2147483648.5), VT_I4, 0, S_OK, "i4:-2147483648"},
      {"-2147483648.6 to i4", R8(-2147483648.6), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"1e19 to i8", R8(1e19), VT_I8, 0, DISP_E_OVERFLOW, ""},
      {"1e19 to ui8", R8(1e19), VT_UI8, 0, S_OK, "ui8:10000000000000000000"},
      {"nan to i4", R8(std::nan("")), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"-1 to ui4", I4(-1), VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {"-0.6 to ui4", R8(-0.6), VT_UI4, 0, DISP_E_OVERFLOW, ""},
      {"ui4 max to i4", UI4(0xffffffffu), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"ui4 max to i8", UI4(0xffffffffu), VT_I8, 0, S_OK, "i8:4294967295"},
      {"256 to ui1", I4(256), VT_UI1, 0, DISP_E_OVERFLOW, ""},
      {"32768 to i2", I4(32768), VT_I2, 0, DISP_E_OVERFLOW, ""},
      {"-32768 to i2", I4(-32768), VT_I2, 0, S_OK, "i2:-32768"},
      {"ui8 max to i8", UI8(~0ull), VT_I8, 0, DISP_E_OVERFLOW, ""},
      {"i8 min to r8", I8(std::numeric_limits<LONGLONG>::min()), VT_R8, 0, S_OK,
       "r8:-9.2233720368547758e+18"},
      {"1e300 to r4", R8(1e300), VT_R4, 0, DISP_E_OVERFLOW, ""},
      // Booleans.
      {"true to text", Bool(true), VT_BSTR, 0, S_OK, "str:-1"},
      {"false to text", Bool(false), VT_BSTR, 0, S_OK, "str:0"},
      {"true to words", Bool(true), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "str:True"},
      {"false to words", Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "str:False"},
      {"true to i4", Bool(true), VT_I4, 0, S_OK, "i4:-1"},
      {"true to ui1", Bool(true), VT_UI1, 0, S_OK, "ui1:255"},
      {"true to ui4", Bool(true), VT_UI4, 0, S_OK, "ui4:4294967295"},
      {"true to r8", Bool(true), VT_R8, 0, S_OK, "r8:-1"},
      {"2 to bool", I4(2), VT_BOOL, 0, S_OK, "bool:true"},
      {"0.0 to bool", R8(0.0), VT_BOOL, 0, S_OK, "bool:false"},
      {"text true to bool", Str(u" TRUE "), VT_BOOL, 0, S_OK, "bool:true"},
      {"text false to bool", Str(u"false"), VT_BOOL, 0, S_OK, "bool:false"},
      {"text 0 to bool", Str(u"0"), VT_BOOL, 0, S_OK, "bool:false"},
      {"text yes to bool", Str(u"yes"), VT_BOOL, 0, DISP_E_TYPEMISMATCH, ""},
      // Numbers to text.
      {"i4 to text", I4(-42), VT_BSTR, 0, S_OK, "str:-42"},
      {"ui8 to text", UI8(~0ull), VT_BSTR, 0, S_OK, "str:18446744073709551615"},
      {"3.7 to text", R8(3.7), VT_BSTR, 0, S_OK, "str:3.7"},
      {"0.1+0.2 to text", R8(0.1 + 0.2), VT_BSTR, 0, S_OK, "str:0.3"},
      {"1/3 to text", R8(1.0 / 3), VT_BSTR, 0, S_OK, "str:0.333333333333333"},
      {"1e20 to text", R8(1e20), VT_BSTR, 0, S_OK, "str:1E+20"},
      {"1e-5 to text", R8(1e-5), VT_BSTR, 0, S_OK, "str:1E-05"},
      {"0.1f to text", R4(0.1f), VT_BSTR, 0, S_OK, "str:0.1"},
      {"-0.0 to text", R8(-0.0), VT_BSTR, 0, S_OK, "str:0"},
      // Text to numbers.
      {"text 42 to i4", Str(u"42"), VT_I4, 0, S_OK, "i4:42"},
      {"text spaced", Str(u"  -17 "), VT_I4, 0, S_OK, "i4:-17"},
      {"text 2.5 to i4", Str(u"2.5"), VT_I4, 0, S_OK, "i4:2"},
      {"text 1e3 to i4", Str(u"1e3"), VT_I4, 0, S_OK, "i4:1000"},
      {"text thousands", Str(u"1,000"), VT_I4, 0, S_OK, "i4:1000"},
      {"text hex", Str(u"&HFF"), VT_I4, 0, S_OK, "i4:255"},
      {"text i8 max", Str(u"9223372036854775807"), VT_I8, 0, S_OK, "i8:9223372036854775807"},
      {"text i8 min", Str(u"-9223372036854775808"), VT_I8, 0, S_OK, "i8:-9223372036854775808"},
      {"text too big for i4", Str(u"3000000000"), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"text to r8", Str(u".5"), VT_R8, 0, S_OK, "r8:0.5"},
      {"empty text to i4", Str(u""), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"word to i4", Str(u"abc"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"trailing junk", Str(u"12px"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"bare exponent", Str(u"1e"), VT_R8, 0, DISP_E_TYPEMISMATCH, ""},
      {"non-ascii digits", Str(u"\u0661"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      // Empty and null.
      {"empty to i4", Make(VT_EMPTY), VT_I4, 0, S_OK, "i4:0"},
      {"empty to text", Make(VT_EMPTY), VT_BSTR, 0, S_OK, "str:"},
      {"empty to bool", Make(VT_EMPTY), VT_BOOL, 0, S_OK, "bool:false"},
      {"null to i4", Make(VT_NULL), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"null to text", Make(VT_NULL), VT_BSTR, 0, DISP_E_TYPEMISMATCH, ""},
      {"i4 to dispatch", I4(1), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, ""},
      {"empty to dispatch", Make(VT_EMPTY), VT_DISPATCH, 0, S_OK, "vt:9"},
      // Same type copies.
      {"i2 to i2", I2(7), VT_I2, 0, S_OK, "i2:7"},
      {"ui1 to i4", UI1(200), VT_I4, 0, S_OK, "i4:200"},
      {"text to text", Str(u"same"), VT_BSTR, 0, S_OK, "str:same"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each row starts as VT_EMPTY, which the failure branch relies on to see that
    // nothing was written.
    Var out;
    EXPECT_EQ(VariantChangeType(&out.v, &c.src, c.flags, c.to), c.hr);
    if (SUCCEEDED(c.hr))
      EXPECT_EQ(Describe(out.v), c.want);
    else
      EXPECT_EQ(out.v.vt, VT_EMPTY) << "a failed conversion leaves the target alone";
    // The target must hold its own copy of any text by now, since both this call and the
    // destructor of out free a string in the "text to text" row.
    VariantClear(&c.src);
  }
}

TEST(Variant, ChangeTypeInPlaceAndThroughReferences) {
  Var v;
  v.v = R8(41.5);
  // Source and target are the same VARIANT, so the old value has to be read completely before it
  // is replaced.
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v.v), "str:41.5");
  // The text "41.5" is parsed and then rounded half to even, which gives 42. The string it came
  // from is released on the way.
  ASSERT_EQ(VariantChangeType(&v.v, &v.v, 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(v.v), "i4:42");

  LONG target = 9;
  // Points at a local variable and owns nothing, so it needs no VariantClear.
  VARIANT ref = Make(VT_I4 | VT_BYREF);
  ref.plVal = &target;
  Var text;
  ASSERT_EQ(VariantChangeType(&text.v, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(text.v), "str:9");

  Var inner;
  inner.v = Str(u"12");
  // Two steps are needed here: follow the pointer to the inner VARIANT, then parse its text. The
  // inner Var keeps ownership of the string.
  VARIANT vref = Make(VT_VARIANT | VT_BYREF);
  vref.pvarVal = &inner.v;
  Var number;
  ASSERT_EQ(VariantChangeType(&number.v, &vref, 0, VT_UI2), S_OK);
  EXPECT_EQ(Describe(number.v), "ui2:12");
}

// 0x77 is not a defined type. It must be reported as such, and not as a mismatch, whether it is
// the source type, the target type or the type of a value being cleared.
TEST(Variant, BadTypesAreRefused) {
  Var out;
  VARIANT bad = Make(0x77);
  EXPECT_EQ(VariantChangeType(&out.v, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
  VARIANT i = I4(1);
  EXPECT_EQ(VariantChangeType(&out.v, &i, 0, 0x77), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

// An object whose default value is a number, and which counts its references.
class Valued : public ovp::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override { *count = 0; return S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO*, UINT*) override {
    // Answers only a property read of the default member without arguments, so a conversion that
    // asks in another way fails.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0)
      return DISP_E_MEMBERNOTFOUND;
    *result = R8(6.5);
    return S_OK;
  }
};

TEST(Variant, ObjectsConvertThroughTheirDefaultValue) {
  ovp::ComPtr<Valued> object = ovp::MakeComObject<Valued>();
  VARIANT v = Make(VT_DISPATCH);
  // Borrows the pointer without AddRef. For that reason v is a plain VARIANT that is never
  // cleared, and it does not show in the count checked below.
  v.pdispVal = object.Get();
  Var out;
  ASSERT_EQ(VariantChangeType(&out.v, &v, 0, VT_I4), S_OK);
  // The default value 6.5 is a tie and rounds to the even 6.
  EXPECT_EQ(Describe(out.v), "i4:6");
  // The flag forbids asking the object for its default value, which leaves nothing to convert.
  EXPECT_EQ(VariantChangeType(&out.v, &v, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // Going to another interface type keeps the object itself and does not read its default value.
  // The result holds a reference of its own.
  ASSERT_EQ(VariantChangeType(&out.v, &v, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(out.v.vt, VT_UNKNOWN);
  EXPECT_EQ(object->AddRef(), 3u);  // ours, the VT_UNKNOWN copy, this one
  object->Release();
}

TEST(Variant, CopyDuplicatesTextAndCountsObjects) {
  // Taken before the inner block, so that everything created there is gone when the count is
  // compared again at the end.
  long before = ovp::LiveComObjectCount();
  {
    ovp::ComPtr<Valued> object = ovp::MakeComObject<Valued>();
    Var a, b, c;
    a.v = Make(VT_DISPATCH);
    a.v.pdispVal = object.Get();
    // The destructor of a will release this pointer, so a needs its own reference.
    object->AddRef();
    ASSERT_EQ(VariantCopy(&b.v, &a.v), S_OK);
    EXPECT_EQ(b.v.pdispVal, object.Get());
    // Four references: object, a, the copy in b, and the one this call adds.
    EXPECT_EQ(object->AddRef(), 4u);
    object->Release();

    VARIANT text = Make(VT_BSTR);
    // The text has a zero in the middle, so its length must be passed explicitly and the copy must
    // go by the stored length. Stopping at the zero would give 1 instead of 3.
    const char16_t zeros[] = u"a\0b";
    text.bstrVal = SysAllocStringLen(zeros, 3);
    ASSERT_EQ(VariantCopy(&c.v, &text), S_OK);
    // Separate buffers are essential, because c and text are each freed on their own.
    EXPECT_NE(c.v.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringLen(c.v.bstrVal), 3u);
    // Copying over a value frees what it held.
    ASSERT_EQ(VariantCopy(&b.v, &c.v), S_OK);
    // One fewer than before: b gave up its reference when the text was copied over it, leaving
    // object, a and this call's.
    EXPECT_EQ(object->AddRef(), 3u);
    object->Release();
    // A plain VARIANT has no destructor to free its string.
    VariantClear(&text);
  }
  EXPECT_EQ(ovp::LiveComObjectCount(), before);
}

TEST(Variant, CopyIndReplacesAReferenceWithItsValue) {
  BSTR held = SysAllocString(u"ref");
  VARIANT ref = Make(VT_BSTR | VT_BYREF);
  ref.pbstrVal = &held;
  Var shallow, deep;
  // A plain copy duplicates only the reference, so shallow still points at held and does not own
  // the string.
  ASSERT_EQ(VariantCopy(&shallow.v, &ref), S_OK);
  EXPECT_EQ(shallow.v.vt, VT_BSTR | VT_BYREF);
  // VariantCopyInd follows the reference and allocates a new string, which deep then owns.
  ASSERT_EQ(VariantCopyInd(&deep.v, &ref), S_OK);
  EXPECT_EQ(deep.v.vt, VT_BSTR);
  EXPECT_NE(deep.v.bstrVal, held);
  EXPECT_EQ(ovp::BstrToU16String(deep.v.bstrVal), u"ref");
  // Frees the original exactly once. Clearing shallow afterwards only resets it, since
  // VariantClear does not free what a by-reference value points to.
  SysFreeString(held);
}

}  // namespace
