#include <cstring>

#include <gtest/gtest.h>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_shaders.h"
#include "platform/d3d9/d3d9_testing.h"

namespace ovd3d9 {
namespace {

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAdapter();
    live_before = LiveObjects();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    D3DPRESENT_PARAMETERS p{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.BackBufferWidth = 8;
    p.BackBufferHeight = 4;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
  }
  void TearDown() override {
    if (device)
      device->Release();
    if (d3d)
      d3d->Release();
    EXPECT_EQ(LiveObjects(), live_before) << "every object is released with its last reference";
    ResetAdapter();
  }
  uint32_t Pixel(int x, int y) {
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t p =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    target->UnlockRect();
    target->Release();
    return p;
  }

  int live_before = 0;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

TEST_F(Device, MeshesAreDrawnThroughTheirBuiltInProgram) {
  // One rectangle over the left half: (x, y, z, u, v) per vertex, the
  // matrix the identity, so positions are clip coordinates.
  const float vertices[4][5] = {{-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}, {0, 1, 0.5f, 1, 0}, {-1, 1, 0.5f, 0, 0}};
  const uint16_t indices[6] = {0, 1, 2, 3, 0, 2};
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(sizeof(vertices), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
  void* data = nullptr;
  ASSERT_EQ(vb->Lock(0, sizeof(vertices), &data, 0), D3D_OK);
  std::memcpy(data, vertices, sizeof(vertices));
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, sizeof(indices), &data, 0), D3D_OK);
  std::memcpy(data, indices, sizeof(indices));
  ib->Unlock();
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  IDirect3DVertexShader9* shader = nullptr;
  ASSERT_EQ(device->CreateVertexShader(MakeShaderCode(kShaderMesh, 0).tokens, &shader), D3D_OK);
  const DWORD bogus[5] = {kVertexShader11, kBuiltinMarker, 99, 0, kEndToken};
  IDirect3DVertexShader9* none = nullptr;
  EXPECT_EQ(device->CreateVertexShader(bogus, &none), D3DERR_INVALIDCALL) << "no program of that id";
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float colour[4] = {0, 0.5f, 0, 0.5f};
  device->SetVertexShaderConstantF(kViewProjectionRegister, identity, 4);
  device->SetVertexShaderConstantF(kVertexColorRegister, colour, 1);
  device->SetVertexDeclaration(declaration);
  device->SetVertexShader(shader);
  device->SetStreamSource(0, vb, 0, 20);
  device->SetIndices(ib);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  EXPECT_EQ(Pixel(0, 0), 0xFF008080u) << std::hex << Pixel(0, 0);
  EXPECT_EQ(Pixel(3, 3), 0xFF008080u);
  EXPECT_EQ(Pixel(4, 0), 0xFF0000FFu) << "the right half keeps the clear";
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 2, 2), D3DERR_INVALIDCALL)
      << "indices past the buffer's end are refused";
  const DeviceCounts counts = GetDeviceCounts(device);
  EXPECT_EQ(counts.draw_calls, 1);
  EXPECT_EQ(counts.triangles, 2);
  EXPECT_EQ(counts.clears, 1);
  device->SetStreamSource(0, nullptr, 0, 0);
  device->SetIndices(nullptr);
  device->SetVertexShader(nullptr);
  device->SetVertexDeclaration(nullptr);
  shader->Release();
  declaration->Release();
  vb->Release();
  ib->Release();
}

TEST_F(Device, ALostDeviceWaitsForItsReset) {
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  LoseDevice(device);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p{};
  p.Windowed = TRUE;
  p.BackBufferWidth = 16;
  p.BackBufferHeight = 16;
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST) << "not while still lost";
  RegainDevice(device);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 16u) << "the reset buffer has the new size";
  back->Release();
  EXPECT_EQ(GetDeviceCounts(device).resets, 1);
}

TEST_F(Device, TexturesLockInPlaceAndWidenLuminance) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  const RECT part{1, 1, 3, 2};
  ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
  EXPECT_EQ(locked.Pitch, 4);
  static_cast<uint8_t*>(locked.pBits)[0] = 0x80;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked already";
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  const RECT outside{2, 0, 5, 1};
  EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  IDirect3DTexture9* huge = nullptr;
  EXPECT_EQ(device->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &huge, nullptr),
            D3DERR_INVALIDCALL);
  texture->Release();
}

TEST_F(Device, MultisamplingIsOfferedOnlyAsConfigured) {
  DWORD levels = 7;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                            &levels),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(levels, 0u);
  Adapter().multisample_quality_levels = 4;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                            &levels),
            D3D_OK);
  EXPECT_EQ(levels, 4u);
}

}  // namespace
}  // namespace ovd3d9
