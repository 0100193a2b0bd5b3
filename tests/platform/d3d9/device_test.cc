/*
 * Exercises a Direct3D 9 implementation through its own interfaces and judges it by return codes,
 * counters and pixels read back from the render target. One fixture creates an 8 x 4 windowed
 * device before each test, then unbinds and releases what it made and compares the number of live
 * objects with the number at the start. A derived fixture prepares three textured rectangles, so
 * that tests can mix draws with texture writes, releases and target changes and read from the
 * pixels which state each draw used. Adapter settings outlive a single test and are therefore
 * reset on both sides of it.
 */
#include <algorithm>
#include <cstring>
#include <initializer_list>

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
    // Counted before the first object exists, so the comparison in TearDown covers the IDirect3D9
    // object as well as the device and its resources.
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
  // Runs even when an ASSERT in SetUp has failed, so the device and the IDirect3D9 object may be
  // null here.
  void TearDown() override {
    if (device) {
      // Left to the device: whatever it still holds for draws it queued.
      device->SetStreamSource(0, nullptr, 0, 0);
      device->SetIndices(nullptr);
      device->SetVertexShader(nullptr);
      device->SetVertexDeclaration(nullptr);
      device->SetTexture(0, nullptr);
    }
    // These are the fixture's own references from the Create calls in UseMesh; they stay null in
    // tests that never call it.
    for (IUnknown* object : std::initializer_list<IUnknown*>{shader, declaration, vb, ib}) {
      if (object)
        object->Release();
    }
    if (device)
      device->Release();
    if (d3d)
      d3d->Release();
    // Has to follow the last Release above, or objects still held by the fixture would be counted
    // as leaks.
    EXPECT_EQ(LiveObjects(), live_before) << "every object is released with its last reference";
    ResetAdapter();
  }
  // Reads one pixel of whichever surface is render target 0 at the time of the call. The checks
  // are EXPECT because ASSERT returns without a value and cannot be used in a function that
  // returns one.
  uint32_t Pixel(int x, int y) {
    IDirect3DSurface9* target = nullptr;
    EXPECT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The pitch is in bytes, so the row is found on a byte pointer before the cast: with a pitch
    // of 32, pixel (3, 1) lies at byte 32 + 3 * 4 = 44.
    const uint32_t p =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
    target->UnlockRect();
    // GetRenderTarget added a reference; keeping it would upset the count in TearDown.
    target->Release();
    return p;
  }

  // Rectangles of (x, y, z, u, v) vertices in clip coordinates, four
  // vertices each, drawn as two indexed triangles through the built-in mesh
  // program in |colour|; TearDown lets them go.
  void UseMesh(const void* vertices, UINT vertex_bytes, const float colour[4]) {
    // The triangles 0, 1, 2 and 3, 0, 2 share the edge from 0 to 2. The indices are relative to
    // the base vertex of the draw, so these six serve any rectangle in the vertex buffer.
    const uint16_t indices[6] = {0, 1, 2, 3, 0, 2};
    ASSERT_EQ(device->CreateVertexBuffer(vertex_bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreateIndexBuffer(sizeof(indices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* data = nullptr;
    ASSERT_EQ(vb->Lock(0, vertex_bytes, &data, 0), D3D_OK);
    std::memcpy(data, vertices, vertex_bytes);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, sizeof(indices), &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    // The position takes bytes 0 to 11 and the texture coordinates bytes 12 to 19, which gives the
    // stride of 20 passed to SetStreamSource below.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(MakeShaderCode(kShaderMesh, 0).tokens, &shader), D3D_OK);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The last argument counts registers of four floats: four for the 16 of the matrix, one for
    // the colour.
    device->SetVertexShaderConstantF(kViewProjectionRegister, identity, 4);
    device->SetVertexShaderConstantF(kVertexColorRegister, colour, 1);
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(shader);
    device->SetStreamSource(0, vb, 0, 20);
    device->SetIndices(ib);
  }

  int live_before = 0;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* shader = nullptr;
};

TEST_F(Device, MeshesAreDrawnThroughTheirBuiltInProgram) {
  // One rectangle over the left half: (x, y, z, u, v) per vertex, the
  // matrix the identity, so positions are clip coordinates.
  const float vertices[4][5] = {{-1, -1, 0.5f, 0, 1}, {0, -1, 0.5f, 1, 1}, {0, 1, 0.5f, 1, 0}, {-1, 1, 0.5f, 0, 0}};
  const float colour[4] = {0, 0.5f, 0, 0.5f};
  // An ASSERT inside UseMesh returns from UseMesh only; this wrapper ends the test too, before it
  // draws with half the state bound.
  ASSERT_NO_FATAL_FAILURE(UseMesh(vertices, sizeof(vertices), colour));
  const DWORD bogus[5] = {kVertexShader11, kBuiltinMarker, 99, 0, kEndToken};
  // Nothing releases |none|, so a shader created in spite of the refusal would show in the object
  // count of TearDown.
  IDirect3DVertexShader9* none = nullptr;
  EXPECT_EQ(device->CreateVertexShader(bogus, &none), D3DERR_INVALIDCALL) << "no program of that id";
  // No texture is bound, so colour and alpha are both taken from the vertex colour.
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
  ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  // The source is premultiplied: green 0.5 goes in whole as 0x80, the blue of the clear is scaled
  // by 1 - 0.5 to 0x80, and alpha is 0.5 + 0.5 = 1.
  EXPECT_EQ(Pixel(0, 0), 0xFF008080u) << std::hex << Pixel(0, 0);
  // Clip x from -1 to 0 spans columns 0 to 3 of the 8, so column 3 is the last one covered and 4
  // the first left alone.
  EXPECT_EQ(Pixel(3, 3), 0xFF008080u);
  EXPECT_EQ(Pixel(4, 0), 0xFF0000FFu) << "the right half keeps the clear";
  // Two triangles from index 2 need indices 2 to 7, and the buffer has only 0 to 5.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 2, 2), D3DERR_INVALIDCALL)
      << "indices past the buffer's end are refused";
  const DeviceCounts counts = GetDeviceCounts(device);
  // Still one draw and two triangles: the refused call is not counted.
  EXPECT_EQ(counts.draw_calls, 1);
  EXPECT_EQ(counts.triangles, 2);
  EXPECT_EQ(counts.clears, 1);
}

// Three rectangles of (x, y, z, u, v) vertices in clip coordinates, drawn
// one at a time through the mesh program with stage 0 showing its texture.
class QueuedDraws : public Device {
 protected:
  void SetUp() override {
    Device::SetUp();
    // Each row is left, bottom, right, top. On the 8 x 4 target the first is columns 0 to 3, the
    // second columns 4 to 7, and the third the lower half of the second, rows 2 and 3.
    const float r[3][4] = {{-1, -1, 0, 1}, {0, -1, 1, 1}, {0, -1, 1, 0}};
    float vertices[12][5];
    for (int i = 0; i < 3; ++i) {
      const float corners[4][5] = {{r[i][0], r[i][1], 0.5f, 0, 1},
                                   {r[i][2], r[i][1], 0.5f, 1, 1},
                                   {r[i][2], r[i][3], 0.5f, 1, 0},
                                   {r[i][0], r[i][3], 0.5f, 0, 0}};
      std::memcpy(vertices[4 * i], corners, sizeof(corners));
    }
    const float white[4] = {1, 1, 1, 1};
    ASSERT_NO_FATAL_FAILURE(UseMesh(vertices, sizeof(vertices), white));
    // Argument 1 is left at its default, the texture, so the white vertex colour plays no part in
    // the result.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0, 0), D3D_OK);
  }
  // The caller owns the returned reference and has to release it before TearDown counts.
  IDirect3DTexture9* Solid(uint32_t argb) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    Fill(texture, argb);
    return texture;
  }
  // Fills row by row, since the pitch may be wider than the two texels. Tests also call it on a
  // texture that an earlier draw has used.
  static void Fill(IDirect3DTexture9* texture, uint32_t argb) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y)
      std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch), 2, argb);
    texture->UnlockRect(0);
  }
  // Each rectangle has four vertices, so the base vertex is 4 * which: rectangle 2 uses vertices 8
  // to 11. Nothing is read back here, which lets a test change things while the draw may still be
  // waiting.
  void DrawRectangle(int which, IDirect3DTexture9* texture) {
    device->SetTexture(0, texture);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4 * which, 0, 4, 0, 2), D3D_OK);
  }
};

TEST_F(QueuedDraws, EachDrawShowsTheTexelsAsTheyWereWhenItWasMade) {
  IDirect3DTexture9* changed = Solid(0xFFFF0000);
  DrawRectangle(0, changed);
  // Written after the draw on the left, before the one on the right.
  Fill(changed, 0xFF00FF00);
  DrawRectangle(1, changed);
  IDirect3DTexture9* dropped = Solid(0xFF0000FF);
  DrawRectangle(2, dropped);
  // Unbinding first leaves the earlier draw as the only possible user of |dropped| once its
  // reference is released.
  device->SetTexture(0, nullptr);
  dropped->Release();
  changed->Release();
  EXPECT_EQ(Pixel(0, 0), 0xFFFF0000u) << std::hex << Pixel(0, 0);
  EXPECT_EQ(Pixel(3, 3), 0xFFFF0000u);
  EXPECT_EQ(Pixel(4, 0), 0xFF00FF00u) << std::hex << Pixel(4, 0);
  // Row 1 is the last that rectangle 2 leaves green; it paints rows 2 and 3 blue over rectangle 1.
  EXPECT_EQ(Pixel(7, 1), 0xFF00FF00u);
  EXPECT_EQ(Pixel(4, 2), 0xFF0000FFu) << "a texture released after its draw is still drawn";
  EXPECT_EQ(Pixel(7, 3), 0xFF0000FFu);
}

TEST_F(QueuedDraws, ReadingOrCopyingTheTargetComesAfterTheDrawsBeforeIt) {
  IDirect3DTexture9* red = Solid(0xFFFF0000);
  DrawRectangle(0, red);
  IDirect3DSurface9* copy = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 4, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
  IDirect3DSurface9* target = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
  // No pixel has been read since the draw, so the copy itself must see to it that the draw is done
  // first.
  ASSERT_EQ(device->StretchRect(target, nullptr, copy, nullptr, D3DTEXF_POINT), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Index 1 of the top row lies in the left half, which was drawn red; index 5 lies in the right
  // half, still the black of the clear.
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[1], 0xFFFF0000u) << "the copy has the draw";
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[5], 0xFF000000u);
  copy->UnlockRect();
  // Drawn into a target, then the target changed: the draw stays with
  // the first one.
  ASSERT_EQ(device->SetRenderTarget(0, copy), D3D_OK);
  DrawRectangle(1, red);
  ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
  // Pixel reads the bound target, so the back buffer had to be set again before this check.
  EXPECT_EQ(Pixel(5, 0), 0xFF000000u) << "the back buffer is not drawn into";
  ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<const uint32_t*>(locked.pBits)[5], 0xFFFF0000u);
  copy->UnlockRect();
  // One more draw left queued when the device goes: it holds the texture
  // and the target until then, and lets them go.
  DrawRectangle(2, red);
  device->SetTexture(0, nullptr);
  // The object count in TearDown is the check here: a draw that kept its texture or target beyond
  // the device would leave it too high.
  red->Release();
  target->Release();
  copy->Release();
}

// Follows the device through its states: working, lost, regained but not yet reset, and working
// again after a successful Reset.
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
  // Reset was called twice, but the one refused while the device was lost does not count.
  EXPECT_EQ(GetDeviceCounts(device).resets, 1);
}

TEST_F(Device, TexturesLockInPlaceAndWidenLuminance) {
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  // Left, top, right, bottom, with right and bottom exclusive: texels 1 and 2 of row 1.
  const RECT part{1, 1, 3, 2};
  ASSERT_EQ(texture->LockRect(0, &locked, &part, 0), D3D_OK);
  // The pitch is that of the whole level, four texels of one byte, not of the two-texel part.
  EXPECT_EQ(locked.Pitch, 4);
  static_cast<uint8_t*>(locked.pBits)[0] = 0x80;
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked already";
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  // The right edge of 5 is past the width of 4. The texture is unlocked by now, so only the
  // rectangle can be the reason for the refusal.
  const RECT outside{2, 0, 5, 1};
  EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
  IDirect3DTexture9* huge = nullptr;
  EXPECT_EQ(device->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &huge, nullptr),
            D3DERR_INVALIDCALL);
  texture->Release();
}

TEST_F(Device, MultisamplingIsOfferedOnlyAsConfigured) {
  // Preset to a value that is neither answer, so the 0 below shows that the call writes the count
  // even when it refuses.
  DWORD levels = 7;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                            &levels),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(levels, 0u);
  // The existing IDirect3D9 object must see the change at its next query; TearDown puts the
  // setting back.
  Adapter().multisample_quality_levels = 4;
  EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                            &levels),
            D3D_OK);
  EXPECT_EQ(levels, 4u);
}

}  // namespace
}  // namespace ovd3d9
