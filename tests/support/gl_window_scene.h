#pragma once

// An OpenGL window (WindowWinGL) on a private X server, for drawing tests:
// made and shown on the application thread with a fresh profile, it draws
// frames of the test's choosing and reads them back with glReadPixels, as
// the frame left them before it was presented. Between the test's frames
// the window keeps painting (every paint invalidates it again), drawing
// only a black clear.

#include <functional>
#include <memory>

#include "src/win/window_win_gl.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_window_controller.h"
#include "tests/support/x_server.h"

namespace ovtest {

class GlWindowScene {
 public:
  // |before_show| runs on the application thread before the window is
  // made (preferences that the context reads when it is created).
  explicit GlWindowScene(int width = 128, int height = 96,
                         const std::function<void()>& before_show = nullptr);
  ~GlWindowScene();
  GlWindowScene(const GlWindowScene&) = delete;
  GlWindowScene& operator=(const GlWindowScene&) = delete;

  // The window exists and has its context.
  bool ok() const { return ok_; }
  lumetra::WindowWinGL* window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The private server's display name.
  const char* display() const { return server_.display(); }

  // Runs |fn| on the application thread, where the window lives.
  void OnApp(const std::function<void()>& fn);

  // One frame, drawn by the window's paint step (BeginFrame, the root
  // layer's drawing, Present): |draw| runs as the root layer draws, then
  // the frame's pixels are read back (opaque: the window shows no alpha).
  // With |through_paint_message| the frame is drawn by a WM_PAINT of the
  // window instead of a direct paint.
  // |after_present|, when given, runs right after the frame was presented,
  // before the window paints again.
  RgbaImage Frame(const std::function<void(lumetra::WindowWinGL&)>& draw,
                  bool through_paint_message = false,
                  const std::function<void()>& after_present = nullptr);

  // The matrix that puts window pixels (x right, y down from the top-left
  // corner) onto the plane, to push before drawing in pixels.
  static lumetra::Matrix4 PixelMatrix(const lumetra::Window& window);

  // Closes the window as its controller does (Window::Close) and lets its
  // deferred deletion run; |before_delete| runs on the application thread
  // right after the close, while the object still exists.
  void Close(const std::function<void(lumetra::WindowWinGL&)>& before_delete = nullptr);

  // The bytes of the current frame's colour buffer, read inside |draw|.
  static RgbaImage ReadFramebuffer(int width, int height);

 private:
  class RootLayer;

  int width_;
  int height_;
  XServer server_;
  FreshProfile profile_;
  std::unique_ptr<TestWindowController> controller_;
  std::unique_ptr<RootLayer> root_;
  lumetra::WindowWinGL* window_ = nullptr;
  bool installed_ = false;
  bool ok_ = false;
};

}  // namespace ovtest
