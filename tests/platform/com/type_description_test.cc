/*
 * Drives a type library that is described in C++ through the standard ITypeLib and ITypeInfo
 * calls. CalcFixture registers the CalcLibrary description for the module holding these tests,
 * loads it back by that module's path, and keeps the vtable side of ICalc. Its Call helper then
 * invokes Calc by member ID, so the tests see the argument conversion that happens between a
 * VARIANT array and a plain C++ method. The event interface takes the other route and ends in
 * Calc's own Invoke.
 */
#include "platform/com/type_description.h"

#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "platform/win32/module.h"
#include "tests/support/variant_values.h"

namespace {

// {5B0F6A2E-77C4-4B1D-9E0A-3C9F1D2E4A01}
constexpr IID IID_ICalc = {
    0x5b0f6a2e, 0x77c4, 0x4b1d, {0x9e, 0x0a, 0x3c, 0x9f, 0x1d, 0x2e, 0x4a, 0x01}};
// {5B0F6A2E-77C4-4B1D-9E0A-3C9F1D2E4A02}
constexpr IID DIID_DCalcEvents = {
    0x5b0f6a2e, 0x77c4, 0x4b1d, {0x9e, 0x0a, 0x3c, 0x9f, 0x1d, 0x2e, 0x4a, 0x02}};
// {5B0F6A2E-77C4-4B1D-9E0A-3C9F1D2E4A03}
constexpr GUID kCalcLib = {
    0x5b0f6a2e, 0x77c4, 0x4b1d, {0x9e, 0x0a, 0x3c, 0x9f, 0x1d, 0x2e, 0x4a, 0x03}};

struct ICalc : IDispatch {
  using Base = IDispatch;
  static constexpr const IID& kIid = IID_ICalc;
  virtual HRESULT Scale(LONG value, double factor, VARIANT_BOOL round, VARIANT* result) = 0;
  virtual HRESULT Describe(VARIANT anything, BSTR* text) = 0;
};

class Calc : public ovp::ComObject<ICalc> {
 public:
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Events arrive here when the pure dispinterface's description dispatches.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    last_event = id;
    return S_OK;
  }
  // The round flag also picks the result type. For 3 and 2.5 the product is 7.5, and adding 0.5
  // and truncating gives 8 as VT_I4. The old content of result is overwritten without being
  // cleared, so it must own nothing.
  HRESULT Scale(LONG value, double factor, VARIANT_BOOL round, VARIANT* result) override {
    double product = value * factor;
    result->vt = round ? VT_I4 : VT_R8;
    if (round)
      result->lVal = static_cast<LONG>(product + 0.5);
    else
      result->dblVal = product;
    return S_OK;
  }
  // The string made by the conversion is handed to the caller through text, which is why s is not
  // cleared. If the conversion fails, text is left unwritten.
  HRESULT Describe(VARIANT anything, BSTR* text) override {
    VARIANT s;
    VariantInit(&s);
    HRESULT hr = VariantChangeType(&s, &anything, VARIANT_ALPHABOOL, VT_BSTR);
    if (FAILED(hr))
      return hr;
    *text = s.bstrVal;
    return S_OK;
  }
  // Starts at 0, which is no declared member ID, so a 1 here proves that the event arrived.
  DISPID last_event = 0;
};

const ovp::TypeLibraryDescription& CalcLibrary() {
  // Allocated once and never freed, so the pointer given to RegisterTypeLibrary stays valid
  // whatever the order of shutdown. The names listed for a dual member include the returned
  // parameter: scale has four names, though callers pass three arguments.
  static const auto* lib = new ovp::TypeLibraryDescription{
      u"calc", kCalcLib, 2, 0, 0x409, u"Calculator",
      {{u"ICalc",
        TKIND_DISPATCH,
        IID_ICalc,
        TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE,
        {ovp::DualMember<&ICalc::Scale>(7, u"scale", INVOKE_FUNC,
                                        {u"value", u"factor", u"round", u"result"}),
         ovp::DualMember<&ICalc::Describe>(8, u"describe", INVOKE_FUNC, {u"anything", u"text"})},
        {}},
       {u"DCalcEvents",
        TKIND_DISPATCH,
        DIID_DCalcEvents,
        TYPEFLAG_FDISPATCHABLE,
        {{1, u"done", INVOKE_FUNC, {}, VT_VOID, nullptr}},
        {}}}};
  return *lib;
}

struct CalcFixture : ::testing::Test {
  void SetUp() override {
    // The address of a function in this binary identifies the module to register for.
    module = ovp::ModuleFromAddress(reinterpret_cast<const void*>(&CalcLibrary));
    // Registration has to come before LoadTypeLib, which is given only the module's path.
    ovp::RegisterTypeLibrary(module, &CalcLibrary());
    OLECHAR path[4096];
    DWORD n = GetModuleFileNameW(module, path, 4096);
    ASSERT_GT(n, 0u);
    ASSERT_EQ(LoadTypeLib(path, lib.Put()), S_OK);
    ovp::ComPtr<ITypeInfo> dispatch;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ICalc, dispatch.Put()), S_OK);
    HREFTYPE ref;
    // Index -1 asks a dual dispinterface for its vtable counterpart. The tests need that one
    // because Calc::Invoke merely records an ID and would never reach Scale or Describe.
    ASSERT_EQ(dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref), S_OK);
    ASSERT_EQ(dispatch->GetRefTypeInfo(ref, vtable.Put()), S_OK);
  }
  // Runs even when an assertion in SetUp failed. The lib and vtable pointers are still held at
  // this point, as members are released only when the fixture is destroyed.
  void TearDown() override { ovp::UnregisterTypeLibrary(module); }

  // Arguments are given last first, the order DISPPARAMS requires. Call takes over whatever they
  // own and clears them after the invocation, so callers can pass temporaries.
  HRESULT Call(DISPID id, std::vector<VARIANT> last_first, VARIANT* result,
               UINT* arg_error = nullptr) {
    DISPPARAMS params{last_first.data(), nullptr, static_cast<UINT>(last_first.size()), 0};
    // Invoke takes the instance as an untyped pointer, so it must be cast to exactly the interface
    // whose vtable is described.
    HRESULT hr = vtable->Invoke(static_cast<ICalc*>(calc.Get()), id, DISPATCH_METHOD, &params,
                                result, nullptr, arg_error);
    for (VARIANT& v : last_first)
      VariantClear(&v);
    return hr;
  }

  HMODULE module = nullptr;
  ovp::ComPtr<ITypeLib> lib;
  ovp::ComPtr<ITypeInfo> vtable;
  ovp::ComPtr<Calc> calc = ovp::MakeComObject<Calc>();
};

// Builds an argument of the wanted type by converting a double, so Of(VT_BOOL, 1) holds
// VARIANT_TRUE. The conversion result is not checked, so use only values that fit the type.
VARIANT Of(VARTYPE vt, double value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = value;
  VARIANT out;
  VariantInit(&out);
  VariantChangeType(&out, &v, 0, vt);
  return out;
}

using ovtest::Text;

TEST_F(CalcFixture, ArgumentsAreConvertedToTheDeclaredTypes) {
  VARIANT result;
  VariantInit(&result);
  // scale(value, factor, round): "3" -> 3, 2.5 as text -> 2.5, 1 -> true.
  ASSERT_EQ(Call(7, {Of(VT_I4, 1), Text(u"2.5"), Text(u"3")}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_I4);
  EXPECT_EQ(result.lVal, 8);
  // With round false the product 1.5 stays a double, and the 16-bit 3 is widened to the declared
  // LONG.
  ASSERT_EQ(Call(7, {Of(VT_BOOL, 0), Of(VT_R8, 0.5), Of(VT_I2, 3)}, &result), S_OK);
  EXPECT_EQ(result.vt, VT_R8);
  EXPECT_DOUBLE_EQ(result.dblVal, 1.5);
}

// If the boolean had been turned into text on the way in, it would read -1. Describe can only
// produce "True" because it receives the VT_BOOL itself.
TEST_F(CalcFixture, VariantParametersArriveUnconverted) {
  VARIANT result;
  VariantInit(&result);
  ASSERT_EQ(Call(8, {Of(VT_BOOL, 1)}, &result), S_OK);
  EXPECT_EQ(ovp::BstrToU16String(result.bstrVal), u"True");
  VariantClear(&result);
}

TEST_F(CalcFixture, ConversionFailuresNameTheArgument) {
  VARIANT result;
  VariantInit(&result);
  // 99 is no valid argument index, so the first check shows that Invoke wrote the value.
  UINT arg_error = 99;
  // value is the first argument, so the last in the array.
  EXPECT_EQ(Call(7, {Of(VT_BOOL, 0), Of(VT_R8, 1), Text(u"many")}, &result, &arg_error),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_error, 2u);
  // 1e12 is a number but exceeds the LONG range, so the error is overflow and not a type mismatch.
  EXPECT_EQ(Call(7, {Of(VT_BOOL, 0), Of(VT_R8, 1), Of(VT_R8, 1e12)}, &result, &arg_error),
            DISP_E_OVERFLOW);
  EXPECT_EQ(arg_error, 2u);
  // Here the bad argument is round, the last parameter and therefore index 0.
  EXPECT_EQ(Call(7, {Text(u"maybe"), Of(VT_R8, 1), Of(VT_I4, 1)}, &result, &arg_error),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(arg_error, 0u);
  EXPECT_EQ(Call(7, {Of(VT_I4, 1)}, &result, &arg_error), DISP_E_BADPARAMCOUNT);
}

TEST_F(CalcFixture, APureDispinterfaceDispatchesToTheObject) {
  ovp::ComPtr<ITypeInfo> events;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(DIID_DCalcEvents, events.Put()), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // With no vtable behind this interface, the call goes to the object's IDispatch, so that is the
  // pointer to pass.
  EXPECT_EQ(events->Invoke(static_cast<IDispatch*>(calc.Get()), 1, DISPATCH_METHOD, &none,
                           nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(calc->last_event, 1);
}

TEST_F(CalcFixture, DescribesTheDeclaredParameters) {
  ovp::ComPtr<ITypeInfo> dispatch;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(IID_ICalc, dispatch.Put()), S_OK);
  // Relies on ICalc being the first type and scale its first member in CalcLibrary. The parameter
  // types and flags are not written there; they follow from the C++ signature of Scale.
  const ovp::MemberDescription& scale = CalcLibrary().types[0].members[0];
  ASSERT_EQ(scale.params.size(), 4u);
  EXPECT_EQ(scale.params[0].type, VT_I4);
  EXPECT_EQ(scale.params[1].type, VT_R8);
  EXPECT_EQ(scale.params[2].type, VT_BOOL);
  EXPECT_EQ(scale.params[3].type, VT_VARIANT);
  EXPECT_EQ(scale.params[3].flags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
  EXPECT_EQ(scale.params[0].flags, PARAMFLAG_FIN);
}

}  // namespace
