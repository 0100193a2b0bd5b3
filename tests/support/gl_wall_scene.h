#pragma once

// The wall as a person sees it, for drawing tests and benchmarks: a UI
// controller whose window factory makes an OpenGL popup window (WindowWinGL)
// of the given size on a private X server, a feed whose thumbnails come
// from a loopback server (item i shows image i mod the image count, at an
// address of its own), a manual clock that drives the frames, and a layer
// at the end of the main layer that counts the paints and reads a frame
// back before it is presented. Its frame timer is stopped: frames run only
// when the test or benchmark asks.
//
// Threading: construct and destroy on the test's thread; the wall and the
// window live on the application thread (OnApp).

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "src/core/views/wall_layer.h"
#include "src/win/window_win_gl.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/golden_image.h"
#include "tests/support/manual_clock.h"
#include "tests/support/test_http_server.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/x_server.h"

namespace lumetra {
class ContentFeed;
class UIController;
}  // namespace lumetra

namespace ovtest {

// The wall tests' image i: a hue around the wheel, lighter every other
// item, with a lighter band across the top third so each thumbnail shows
// which way up it is; 128 x 96 PNG bytes.
std::string WallItemImage(int i);

class GlWallScene {
 public:
  struct Options {
    int width = 800;
    int height = 500;
    int items = 200;
    // "com.orvella.gfx.effects" for the window.
    std::u16string effects = u"auto";
    int images = 200;
    // The bytes of image i, of this type.
    std::function<std::string(int)> image;
    std::string image_type = "image/png";
    // Makes the window instead of an OpenGL one (a Direct3D window).
    std::function<lumetra::WindowWin*(lumetra::WindowController*)> make_window;
  };

  explicit GlWallScene(const Options& options);
  ~GlWallScene();
  GlWallScene(const GlWallScene&) = delete;
  GlWallScene& operator=(const GlWallScene&) = delete;

  // The window has its context and the wall its feed.
  bool ok() const { return ok_; }
  lumetra::WallLayer& wall();
  lumetra::WindowWinGL* gl() const { return gl_; }
  // The private X server the window is on (":N").
  const char* display() const { return x_.display(); }
  lumetra::WindowWin* window() const { return window_; }
  ManualClock& clock() { return clock_; }

  // When the controller began to open the wall: after the X server and the
  // loopback server were up.
  std::chrono::steady_clock::time_point launched() const { return launched_; }

  static void OnApp(const std::function<void()>& fn);
  // Moves the clock on, ticks and paints.
  void Tick(double seconds);
  // Frames of 1/60 s, with a moment of real time between them for the
  // loopback loads and the server's input, until |done| holds on the
  // application thread; false when it misses the deadline.
  bool TickUntil(const std::function<bool()>& done);
  // Frames until every cell in view has its thumbnail, then stalled frames
  // that land the camera on its targets; false when the loads miss the
  // deadline.
  bool Settle();
  // Paints and reads the frame back.
  RgbaImage Frame();
  int paints();

 private:
  class ProbeLayer;

  ManualClock clock_;
  // The installation's data folder: the cells' frames come from its UI parts.
  TestResourceFolder resources_;
  XServer x_;
  FreshProfile profile_;
  TestHttpServer server_;
  std::unique_ptr<lumetra::UIController> ui_;
  std::shared_ptr<lumetra::ContentFeed> feed_;
  std::unique_ptr<ProbeLayer> probe_;
  lumetra::WindowWinGL* gl_ = nullptr;
  lumetra::WindowWin* window_ = nullptr;
  std::chrono::steady_clock::time_point launched_;
  bool installed_ = false;
  bool ok_ = false;
};

}  // namespace ovtest
