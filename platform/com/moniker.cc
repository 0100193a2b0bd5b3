/*
 * Wraps a URL in a moniker object and supplies the allocator its name is returned in.
 * CreateURLMonikerEx copies the address into the object, and GetDisplayName copies it again into a
 * buffer the caller owns and frees with CoTaskMemFree.
 */
#include "platform/com/moniker.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/com_object.h"

namespace ovp {
namespace {

class UrlMoniker final : public ComObject<IMoniker> {
 public:
  explicit UrlMoniker(std::u16string url) : url_(std::move(url)) {}

  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
    if (!name)
      return E_POINTER;
    // The extra OLECHAR is for the terminator: a two-character name takes three.
    const size_t bytes = (url_.size() + 1) * sizeof(OLECHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*name)
      return E_OUTOFMEMORY;
    std::memcpy(*name, url_.c_str(), bytes);
    return S_OK;
  }

 private:
  ~UrlMoniker() override = default;

  std::u16string url_;
};

}  // namespace
}  // namespace ovp

HRESULT CreateURLMonikerEx(IMoniker* context, LPCWSTR url, IMoniker** out, DWORD flags) {
  if (!out)
    return E_POINTER;
  *out = nullptr;
  if (context || !url || !*url || (flags != URL_MK_LEGACY && flags != URL_MK_UNIFORM))
    return E_INVALIDARG;
  *out = ovp::MakeComObject<ovp::UrlMoniker>(std::u16string(url)).Detach();
  return S_OK;
}

void* CoTaskMemAlloc(size_t size) {
  // malloc(0) may answer null, which GetDisplayName's kind of check would take for lack of memory.
  return std::malloc(size ? size : 1);
}

void CoTaskMemFree(void* memory) {
  std::free(memory);
}
