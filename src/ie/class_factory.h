#pragma once

// The class factories of the four served classes. A new factory is made for
// every DllGetClassObject call and starts at zero references; each shares
// every operation but CreateInstance. No class supports aggregation.

#include <atomic>
#include <new>

#include "platform/com/com_object.h"
#include "platform/com/unknown.h"

namespace lumetra {

class ClassFactory : public IClassFactory {
 public:
  ClassFactory() = default;
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;
  virtual ~ClassFactory() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT LockServer(BOOL lock) override;

 protected:
  // Creates T at zero references and hands out its answer to |iid|; an
  // object that does not answer is destroyed.
  template <typename T>
  static HRESULT CreateObject(IUnknown* outer, REFIID iid, void** out) {
    if (!out)
      return E_POINTER;
    *out = nullptr;
    if (outer)
      return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T;
    if (!object)
      return E_OUTOFMEMORY;
    object->AddRef();  // held across the query, so a failed one destroys it
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
  }

 private:
  std::atomic<LONG> refs_{0};
  ovp::LiveComObject live_;
};

class CLumetraBhoFactory : public ClassFactory {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
};

class OrvellaContextFactory : public ClassFactory {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
};

class CLaunchButtonHandlerFactory : public ClassFactory {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
};

class OrvellaActiveXFactory : public ClassFactory {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
};

}  // namespace lumetra
