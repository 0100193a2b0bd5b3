#pragma once

// The IDispatch part of an interface proxy, shared by every proxy of an
// interface that derives from IDispatch. Interface values among the
// arguments and in the result cross apartments as ObjRefs.

#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/marshal.h"

namespace ovp {

template <typename I>
class DispatchProxy : public InterfaceProxy<I> {
 public:
  using InterfaceProxy<I>::InterfaceProxy;

  HRESULT GetTypeInfoCount(UINT* count) override {
    return this->Remote([&](I* remote) { return remote->GetTypeInfoCount(count); });
  }
  // Type descriptions are not marshalled.
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** out) override {
    if (out)
      *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                        DISPID* ids) override {
    return this->Remote(
        [&](I* remote) { return remote->GetIDsOfNames(iid, names, count, lcid, ids); });
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* arg_error) override {
    return RemoteInvoke(id, flags, params, result, [&](I* remote, DISPPARAMS* args, VARIANT* out) {
      return remote->Invoke(id, iid, lcid, flags, args, out, exception, arg_error);
    });
  }

 protected:
  // Runs |invoke| on the object's thread with the arguments and the result
  // as seen there. Arguments passed by reference are not supported.
  template <typename F>
  HRESULT RemoteInvoke(DISPID, WORD, DISPPARAMS* params, VARIANT* result, F&& invoke) {
    const UINT count = params ? params->cArgs : 0;
    std::vector<VARIANT> copies(count);
    std::vector<ObjRef> objects(count);
    for (UINT i = 0; i < count; ++i) {
      const VARIANT& arg = params->rgvarg[i];
      if (arg.vt & VT_BYREF)
        return DISP_E_BADVARTYPE;
      copies[i] = arg;  // shallow: the caller keeps ownership
      if (arg.vt == VT_DISPATCH || arg.vt == VT_UNKNOWN)
        objects[i] = ObjRef::Export(arg.punkVal);
    }
    VariantCarrier answer;
    HRESULT hr = this->Remote([&](I* remote) {
      std::vector<ComPtr<IUnknown>> held(count);
      for (UINT i = 0; i < count; ++i) {
        if (objects[i]) {
          objects[i].Import(copies[i].vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                            held[i].PutVoid());
          copies[i].punkVal = held[i].Get();
        }
      }
      DISPPARAMS local{copies.data(), params ? params->rgdispidNamedArgs : nullptr, count,
                       params ? params->cNamedArgs : 0};
      VARIANT out;
      VariantInit(&out);
      HRESULT invoked = invoke(remote, &local, result ? &out : nullptr);
      if (result)
        answer.Export(&out);
      return invoked;
    });
    if (result) {
      HRESULT imported = answer.Import(result);
      if (FAILED(imported) && SUCCEEDED(hr))
        hr = imported;
    }
    return hr;
  }
};

}  // namespace ovp
