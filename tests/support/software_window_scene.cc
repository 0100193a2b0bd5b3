/*
 * Drives a real window through its paint on the application thread and copies the picture out
 * before it is presented. The constructor builds controller, root layer and window; Frame then
 * lends the root layer a draw callback and an image for one Paint, in which draw fills the frame
 * and postDraw reads it back through the Reader. The free functions adapt the two frame readers to
 * that Reader type and compare pictures with goldens.
 */
#include "tests/support/software_window_scene.h"

#include <cstdlib>

#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/layer.h"
#include "src/win/frame_capture.h"
#include "tests/support/app_thread.h"
#include "tests/support/gl_window_scene.h"

namespace ovtest {

class SoftwareWindowScene::RootLayer : public lumetra::Layer {
 public:
  // Paints that come outside Frame find no callback and just clear to opaque black.
  void draw(lumetra::Window* window) override {
    auto* w = static_cast<lumetra::WindowWin*>(window);
    if (!on_draw) {
      w->Clear(0, 0, 0, 1);
      return;
    }
    w->PushMatrix(GlWindowScene::PixelMatrix(*w));
    on_draw(*w);
    w->PopMatrix();
  }
  // A failed read may have left something in the image, so it is reset to the empty picture that
  // Frame promises its caller.
  void postDraw(lumetra::Window* window) override {
    if (capture && !read(window, capture))
      *capture = RgbaImage();
  }
  std::function<void(lumetra::WindowWin&)> on_draw;
  Reader read;
  RgbaImage* capture = nullptr;
};

SoftwareWindowScene::SoftwareWindowScene(Maker make, Reader read, int width, int height,
                                         const std::function<void()>& before_show)
    : width_(width), height_(height), read_(std::move(read)) {
  RunOnAppThread([&] {
    profile_.OpenSettings();
    lumetra::SetFrameClock(0);
    if (before_show)
      before_show();
    controller_ = std::make_unique<TestWindowController>();
    root_ = std::make_unique<RootLayer>();
    root_->read = read_;
    window_ = make(controller_.get());
    controller_->window = window_;
    controller_->focus_chain.window = window_;
    window_->SetPlacement(nullptr, lumetra::kPlacementPopup, nullptr,
                          lumetra::LmRect{0, 0, static_cast<float>(width_), static_cast<float>(height_)});
    window_->SetRootLayer(root_.get());
    window_->Show();
  });
}

// The order matters: the window lets go of the root layer before it is deleted, and the layer and
// the controller, both of which it was given as raw pointers, are destroyed only after it.
SoftwareWindowScene::~SoftwareWindowScene() {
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

void SoftwareWindowScene::OnApp(const std::function<void()>& fn) {
  RunOnAppThread(fn);
}

RgbaImage SoftwareWindowScene::Frame(const std::function<void(lumetra::WindowWin&)>& draw) {
  RgbaImage image;
  RunOnAppThread([&] {
    root_->on_draw = draw;
    root_->capture = &image;
    window_->Paint();
    // Both refer to this call's arguments and locals, so they are cleared before returning; a
    // later paint would otherwise use a dead image.
    root_->on_draw = nullptr;
    root_->capture = nullptr;
  });
  return image;
}

namespace {

// |frame| is a reference, so it is already filled when this body runs, in whatever order the
// caller's arguments were evaluated.
bool Into(bool read, lumetra::FramePixels& frame, RgbaImage* out) {
  if (!read)
    return false;
  out->width = frame.width;
  out->height = frame.height;
  out->pixels = std::move(frame.rgba);
  return true;
}

}  // namespace

bool ReadDirect3DFrameInto(lumetra::Window* window, RgbaImage* out) {
  lumetra::FramePixels frame;
  return Into(lumetra::ReadDirect3DFrame(window, &frame), frame, out);
}

bool ReadSoftwareFrameInto(lumetra::Window* window, RgbaImage* out) {
  lumetra::FramePixels frame;
  return Into(lumetra::ReadSoftwareFrame(window, &frame), frame, out);
}

// Compares red, green and blue and skips the fourth byte of each pixel. Pictures of different
// sizes count as the sum of both areas: 10x10 against 10x20 gives 300, more than either holds.
int CountDifferingPixels(const RgbaImage& a, const RgbaImage& b, int channel_tolerance) {
  if (a.width != b.width || a.height != b.height)
    return a.width * a.height + b.width * b.height;
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    bool differs = false;
    for (int c = 0; c < 3; ++c)
      differs = differs || std::abs(a.pixels[i + c] - b.pixels[i + c]) > channel_tolerance;
    n += differs;
  }
  return n;
}

::testing::AssertionResult MatchesGoldenAndOpenGL(const std::string& name, const std::string& gl_name,
                                                  const RgbaImage& frame, double max_share) {
  ::testing::AssertionResult own = MatchesGolden(name, frame, 1);
  if (!own)
    return own;
  const std::optional<RgbaImage> gl = ReadPng(GoldenPath(gl_name));
  if (!gl)
    return ::testing::AssertionFailure() << "no OpenGL golden " << gl_name;
  const int differing = CountDifferingPixels(frame, *gl, 24);
  // A 100x100 frame with |max_share| 0.02 may have 200 differing pixels; 201 fail.
  if (differing > max_share * frame.width * frame.height)
    return ::testing::AssertionFailure() << differing << " pixels differ from the OpenGL picture " << gl_name;
  return ::testing::AssertionSuccess();
}

}  // namespace ovtest
