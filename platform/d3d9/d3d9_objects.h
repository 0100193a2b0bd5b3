#pragma once

// The objects of the Direct3D stand-in (internal to platform/d3d9): the
// reference count every one of them has, surfaces and textures in memory,
// buffers, declarations and built-in shaders.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/swr/surface.h"

namespace ovd3d9 {

void CountObject(int delta);

template <typename Interface>
class RefCounted : public Interface {
 public:
  RefCounted() { CountObject(1); }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out)
      return E_POINTER;
    if (iid == IID_IUnknown) {
      AddRef();
      *out = static_cast<IUnknown*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG n = --refs_;
    if (n == 0)
      delete this;
    return n;
  }

 protected:
  virtual ~RefCounted() { CountObject(-1); }

 private:
  std::atomic<ULONG> refs_{1};
};

// Draws a device has queued and not yet filled.
class PendingDraws {
 public:
  virtual void FlushDraws() = 0;

 protected:
  ~PendingDraws() = default;
};

// 32-bit pixels (or one byte per pixel for L8), locked in place.
class PixelStore {
 public:
  PixelStore(UINT width, UINT height, D3DFORMAT format);
  // Settles first: what the caller reads or writes through the lock comes
  // after every draw it made before.
  HRESULT Lock(D3DLOCKED_RECT* locked, const RECT* rect);
  // Fills the queued draws that write or sample these pixels.
  void Settle() {
    if (pending)
      pending->FlushDraws();
  }
  // L8 bytes are widened into the 32-bit form the rasteriser samples.
  void Unlock();
  swr::Texture AsTexture() const;
  swr::Surface AsSurface();
  UINT width() const { return width_; }
  UINT height() const { return height_; }
  D3DFORMAT format() const { return format_; }
  uint32_t* pixels() { return argb_.data(); }

  // The device whose queued draws write or sample the pixels; it holds a
  // reference to the store's owner until they are filled.
  PendingDraws* pending = nullptr;

 private:
  UINT width_;
  UINT height_;
  D3DFORMAT format_;
  std::vector<uint32_t> argb_;
  std::vector<uint8_t> luminance_;
};

class SurfaceImpl : public RefCounted<IDirect3DSurface9> {
 public:
  SurfaceImpl(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage)
      : store(width, height, format), pool_(pool), usage_(usage) {}
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  PixelStore store;

 private:
  D3DPOOL pool_;
  DWORD usage_;
  bool locked_ = false;
};

class TextureImpl : public RefCounted<IDirect3DTexture9> {
 public:
  TextureImpl(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool)
      : store(width, height, format), pool_(pool) {}
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  PixelStore store;

 private:
  D3DPOOL pool_;
  bool locked_ = false;
};

template <typename Interface>
class BufferImpl : public RefCounted<Interface> {
 public:
  explicit BufferImpl(UINT length) : bytes(length) {}
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD /*flags*/) override {
    if (!data || offset > bytes.size() || size > bytes.size() - offset)
      return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    return D3D_OK;
  }
  HRESULT Unlock() override { return D3D_OK; }

  std::vector<uint8_t> bytes;
};
using VertexBufferImpl = BufferImpl<IDirect3DVertexBuffer9>;
using IndexBufferImpl = BufferImpl<IDirect3DIndexBuffer9>;

class DeclarationImpl : public RefCounted<IDirect3DVertexDeclaration9> {
 public:
  std::vector<D3DVERTEXELEMENT9> elements;
};

class VertexShaderImpl : public RefCounted<IDirect3DVertexShader9> {
 public:
  DWORD id = 0;
  DWORD capacity = 0;
};

class PixelShaderImpl : public RefCounted<IDirect3DPixelShader9> {
 public:
  DWORD id = 0;
};

}  // namespace ovd3d9
