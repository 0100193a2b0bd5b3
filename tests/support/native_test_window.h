#pragma once

// A native window (WindowWin) whose back end draws nothing: it counts its
// frames and viewports, reports a renderer kind of the test's choosing, and
// lets another thread wait until it has handled a further message.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "src/win/window_win.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/trace_layer.h"

namespace ovtest {

class NativeTestWindow : public lumetra::WindowWin {
 public:
  explicit NativeTestWindow(lumetra::WindowController* controller,
                            lumetra::RendererKind kind = lumetra::kRendererPixomatic,
                            std::atomic<int>* deletions = nullptr);
  ~NativeTestWindow() override;

  void SetBlendMode(lumetra::BlendMode) override {}
  void SetAlpha(float) override {}
  void SetColor(float, float, float, float) override {}
  using lumetra::Window::SetColor;
  void Clear(float, float, float, float) override {}
  void DrawMesh(lumetra::VertexBufferInstance*, lumetra::Bitmap*) override {}
  void DrawImageQuadColored(const lumetra::Quad&, lumetra::Bitmap*, const lumetra::TextureQuad&,
                            const lumetra::Color (&)[4]) override {}
  void DrawImageQuad(const lumetra::Quad&, lumetra::Bitmap*, const lumetra::TextureQuad&) override {}
  void DrawImage(const lumetra::Quad&, lumetra::Bitmap*) override {}
  void DrawGradientQuad(const lumetra::Quad&, const lumetra::Color (&)[4]) override {}
  void DrawSolidQuad(const lumetra::Quad&) override {}
  lumetra::RendererKind GetRendererKind() override { return kind_; }
  bool BeginFrame() override;
  HRESULT Present() override {
    ++presents;
    return S_OK;
  }
  void SetWorldMatrix() override {}
  lumetra::BitmapTextureInstance* CreateTexture(uint32_t, lumetra::Bitmap*, int) override {
    return nullptr;
  }
  lumetra::VertexBufferInstance* CreateVertexBuffer(const lumetra::VertexBuffer&, uint32_t) override {
    return nullptr;
  }
  void SetScissorRect(const lumetra::LmRect&) override {}
  void DisableScissor() override {}
  void ApplyViewport() override { ++viewports; }
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

  // The number of messages handled so far, and a wait (with a real-time
  // deadline) until more than |seen| were; false when none came.
  int handled();
  bool WaitForMoreThan(int seen);
  // The messages handled, in order.
  std::vector<UINT> messages();

  std::atomic<int> begin_frames{0};
  std::atomic<int> presents{0};
  std::atomic<int> viewports{0};

 private:
  lumetra::RendererKind kind_;
  std::atomic<int>* deletions_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int handled_ = 0;
  std::vector<UINT> messages_;
};

// What a native window test needs on the application thread, made and
// destroyed there: the installation's data folder as the resource folder
// and its string table, a controller, and a root layer over the plane of a
// window of |aspect| that takes every press, wheel and key.
class NativeScene {
 public:
  explicit NativeScene(std::vector<std::string>* trace, float aspect = 1.6f);
  ~NativeScene();
  NativeScene(const NativeScene&) = delete;
  NativeScene& operator=(const NativeScene&) = delete;

  // A window of the scene's controller with the root layer, placed; the
  // caller owns it.
  NativeTestWindow* Make(int mode, HWND host, const lumetra::LmRect& bounds,
                         std::atomic<int>* deletions = nullptr);

  TestWindowController controller;
  TraceLayer root;
};

}  // namespace ovtest
