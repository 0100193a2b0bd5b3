/*
 * Opens one OpenGL window on a private X server and reads back what is drawn in it. Frame lends
 * the root layer a draw function and an image for one paint: the layer calls the function in
 * draw() and copies the framebuffer in postDraw(). The window, its controller and the root layer
 * are made, used and dropped in application-thread tasks. Close lets go of the window early, and
 * the destructor copes with either case.
 */
#include "tests/support/gl_window_scene.h"

#include <GL/gl.h>

#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/layer.h"
#include "tests/support/app_thread.h"

namespace ovtest {

class GlWindowScene::RootLayer : public lumetra::Layer {
 public:
  // The cast holds because the constructor makes no other kind of window. A paint outside Frame
  // has no function to call and clears to black.
  void draw(lumetra::Window* window) override {
    auto* gl = static_cast<lumetra::WindowWinGL*>(window);
    if (on_draw) {
      on_draw(*gl);
    } else {
      gl->Clear(0, 0, 0, 1);
    }
  }
  void postDraw(lumetra::Window* window) override {
    if (capture)
      *capture = ReadFramebuffer(static_cast<int>(window->bounds.width),
                                 static_cast<int>(window->bounds.height));
  }

  std::function<void(lumetra::WindowWinGL&)> on_draw;
  RgbaImage* capture = nullptr;
};

GlWindowScene::GlWindowScene(int width, int height, const std::function<void()>& before_show)
    : width_(width), height_(height), server_(width + 64, height + 64) {
  if (!server_.ok())
    return;
  installed_ = ovp::InstallX11Backend(server_.display());
  if (!installed_) {
    ADD_FAILURE() << "the X11 back end did not install on " << server_.display();
    return;
  }
  RunOnAppThread([&] {
    profile_.OpenSettings();
    lumetra::SetFrameClock(0);
    if (before_show)
      before_show();
    controller_ = std::make_unique<TestWindowController>();
    root_ = std::make_unique<RootLayer>();
    window_ = new lumetra::WindowWinGL(controller_.get());
    controller_->window = window_;
    controller_->focus_chain.window = window_;
    window_->SetPlacement(nullptr, lumetra::kPlacementPopup, nullptr,
                          lumetra::LmRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)});
    window_->SetRootLayer(root_.get());
    window_->Show();
    ok_ = window_->context != nullptr;
  });
}

GlWindowScene::~GlWindowScene() {
  // Holds also after Close, when only the controller and the root layer remain. The window goes
  // first, since it was given pointers to both.
  if (window_ || controller_) {
    RunOnAppThreadAndFlush([&] {
      if (window_) {
        window_->SetRootLayer(nullptr);
        delete window_;
        window_ = nullptr;
      }
      root_.reset();
      controller_.reset();
    });
  }
  if (installed_) {
    // Closing the display unloads Mesa's driver, whose allocations would
    // then look leaked.
    PinGlDrivers();
    ovp::UninstallX11Backend();
  }
}

void GlWindowScene::OnApp(const std::function<void()>& fn) {
  RunOnAppThread(fn);
}

RgbaImage GlWindowScene::Frame(const std::function<void(lumetra::WindowWinGL&)>& draw,
                               bool through_paint_message,
                               const std::function<void()>& after_present) {
  RgbaImage image;
  if (!window_)
    return image;
  RunOnAppThread([&] {
    root_->on_draw = draw;
    root_->capture = &image;
    if (through_paint_message) {
      // UpdateWindow handles the paint before it returns, so the layer still has its function and
      // image when the message arrives.
      InvalidateRect(window_->native_window, nullptr, FALSE);
      UpdateWindow(window_->native_window);
    } else {
      window_->Paint();
    }
    root_->on_draw = nullptr;
    root_->capture = nullptr;
    if (after_present)
      after_present();
  });
  return image;
}

lumetra::Matrix4 GlWindowScene::PixelMatrix(const lumetra::Window& window) {
  lumetra::Matrix4 m;
  lumetra::Matrix4::SetScaleTranslate(m, window.pixels_per_unit, -window.aspect, -1);
  return m;
}

void GlWindowScene::Close(const std::function<void(lumetra::WindowWinGL&)>& before_delete) {
  if (!window_)
    return;
  RunOnAppThreadAndFlush([&] {
    lumetra::WindowWinGL* closing = window_;
    // Both pointers are cleared before closing, so Frame then returns an empty image and the
    // destructor does not delete the window. The object must still exist when Close() returns, as
    // before_delete is handed it.
    window_ = nullptr;
    controller_->window = nullptr;
    closing->Close();
    if (before_delete)
      before_delete(*closing);
  });
}

RgbaImage GlWindowScene::ReadFramebuffer(int width, int height) {
  RgbaImage image(width, height);
  std::vector<uint8_t> rows(image.pixels.size());
  // Four-byte pixels make every row a multiple of four bytes, so the rows arrive without gaps and
  // row_bytes is exact.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL's rows run bottom to top.
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  // With a height of 96, image row 0 comes from read row 95.
  for (int y = 0; y < height; ++y) {
    std::copy_n(&rows[static_cast<size_t>(height - 1 - y) * row_bytes], row_bytes,
                &image.pixels[static_cast<size_t>(y) * row_bytes]);
  }
  // Every alpha byte becomes 255, so two pictures can differ only in colour.
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    image.pixels[i] = 255;
  return image;
}

}  // namespace ovtest
