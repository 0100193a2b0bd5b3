// Script calls into our objects by name: GetIDsOfNames then Invoke through
// the code-declared type description, against the direct vtable call the
// description ends in. Reports calls per second for both.

#include <benchmark/benchmark.h>

#include "platform/com/bstr.h"
#include "src/ie/orvella_context.h"

namespace lumetra {
namespace {

void BM_DirectVersionCall(benchmark::State& state) {
  ovp::ComPtr<OrvellaContext> context(new OrvellaContext);
  for (auto _ : state) {
    BSTR version = nullptr;
    context->get_version(&version);
    benchmark::DoNotOptimize(version);
    SysFreeString(version);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectVersionCall);

void BM_ScriptVersionCall(benchmark::State& state) {
  ovp::ComPtr<OrvellaContext> context(new OrvellaContext);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"version")};
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (auto _ : state) {
    DISPID id;
    context->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    VARIANT result;
    VariantInit(&result);
    context->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                    &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(result.bstrVal);
    VariantClear(&result);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptVersionCall);

// Three text arguments converted from numbers on the way in.
void BM_ScriptCallWithConversions(benchmark::State& state) {
  ovp::ComPtr<OrvellaContext> context(new OrvellaContext);
  VARIANT args[3];
  for (VARIANT& a : args) {
    VariantInit(&a);
    a.vt = VT_R8;
    a.dblVal = 2.5;
  }
  DISPPARAMS params = {args, nullptr, 3, 0};
  for (auto _ : state) {
    HRESULT hr = context->Invoke(2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                 nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(hr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScriptCallWithConversions);

}  // namespace
}  // namespace lumetra
