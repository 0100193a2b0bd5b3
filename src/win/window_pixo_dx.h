#pragma once

// The software renderer presented through Direct3D 9: the frame WindowPixo
// draws is copied into the back buffer of an additional swap chain sized
// to the window, which presents it. The device is made with the native
// window and reset when it reports it needs that; frames are skipped while
// it is lost or missing.
//
// The settings-store value "Windowed" (group "LocalConfig") sets the
// exclusive flag: "true" makes the device for exclusive full screen and
// no swap chain of its own, and such a window presents nothing; "false"
// (or none) presents windowed.
//
// Threading: the application thread.

#include "platform/d3d9/d3d9.h"
#include "src/win/window_pixo.h"

namespace lumetra {

class WindowPixoDX : public WindowPixo {
 public:
  explicit WindowPixoDX(WindowController* controller);
  ~WindowPixoDX() override;

  // The software back end's Direct3D object, made once per process.
  static void init();
  // Whether the software back end can present through Direct3D.
  static bool TestSystem();

  RendererKind GetRendererKind() override { return kRendererPixoDx; }
  bool BeginFrame() override;
  HRESULT Present() override;
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  void CreateDevice();
  void ResetDevice();
  void CreateSwapChain();

  IDirect3DSurface9* surface = nullptr;
  IDirect3DSwapChain9* swap_chain = nullptr;
  bool exclusive = false;
  bool windowed_setting = false;
  IDirect3DDevice9* device = nullptr;

 private:
  void ReleaseDevice();
};

}  // namespace lumetra
