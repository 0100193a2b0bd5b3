/*
 * Builds a wall in a window and steps it frame by frame under a manual clock. The constructor
 * routes the images on the loopback server, then does the rest in one application-thread task:
 * process-wide state first, then the controller, whose window comes from the installed maker, then
 * the feed. TickUntil alternates a frame with a test of its condition, and Settle waits through it
 * for the thumbnails. Frame lends the probe layer an image for a single paint. The destructor
 * takes the wall apart in two tasks, so that anything closing posts runs while the controller
 * still exists.
 */
#include "tests/support/gl_wall_scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/win32/user.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/effect_definition.h"
#include "src/core/render/frame_clock.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/main_layer.h"
#include "src/core/views/ui_controller.h"
#include "src/ie/thread_queue_ie.h"
#include "src/win/frame_capture.h"
#include "tests/support/app_thread.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/image_files.h"
#include "tests/support/layout_settle.h"
#include "tests/support/run_until_idle.h"
#include "tests/support/software_window_scene.h"
#include "tests/support/wait_deadline.h"

namespace ovtest {

using namespace lumetra;

std::string WallItemImage(int i) {
  // Steps of 47 degrees, in sixths of the wheel; 47 and 360 share no factor, so a hue returns only
  // after 360 images. Image 1 has h = 0.78 and full light: its channels come to 64, 105 and 255,
  // and its band to 159, 179 and 254.
  const float h = static_cast<float>((i * 47) % 360) / 60;
  const float light = i % 2 ? 1.0f : 0.7f;
  auto channel = [&](float offset) {
    const float k = std::fmod(offset + h, 6.0f);
    const float v = std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    return static_cast<uint8_t>(std::lround((0.25f + 0.75f * v) * light * 255));
  };
  const Rgba c{channel(5), channel(3), channel(1), 255};
  const Rgba band{static_cast<uint8_t>(c.r / 2 + 127), static_cast<uint8_t>(c.g / 2 + 127),
                  static_cast<uint8_t>(c.b / 2 + 127), 255};
  return EncodePng(128, 96, [&](int, int y) { return y < 32 ? band : c; });
}

// Reads pixels only while Frame has lent it an image. The OpenGL read is the fallback for when
// neither of the other two readers takes the window.
class GlWallScene::ProbeLayer : public Layer {
 public:
  void draw(Window* window) override {
    ++paints;
    if (!capture)
      return;
    if (ReadDirect3DFrameInto(window, capture) || ReadSoftwareFrameInto(window, capture))
      return;
    *capture = GlWindowScene::ReadFramebuffer(static_cast<int>(window->bounds.width),
                                              static_cast<int>(window->bounds.height));
  }
  RgbaImage* capture = nullptr;
  int paints = 0;
};

GlWallScene::GlWallScene(const Options& options)
    : resources_(lumetra::Utf8ToWideString(OV_SOURCE_DIR "/data/")),
      x_(options.width + 64, options.height + 64) {
  if (!x_.ok() || !ovp::InstallX11Backend(x_.display()))
    return;
  installed_ = true;
  // Done before launched_ is taken, so encoding the images does not count in times measured from
  // it.
  for (int i = 0; i < options.images; ++i) {
    server_.Route("/t/" + std::to_string(i) + ".png",
                  TestHttpServer::Response::Text(options.image(i), options.image_type));
  }
  launched_ = std::chrono::steady_clock::now();
  OnApp([&] {
    profile_.OpenSettings();
    // This scene's manual clock starts at 0: a frame clock left by an
    // earlier scene would put the animations started before the first
    // frame (the bar's button presses) in the future.
    SetFrameClock(0);
    // What start-up does before any wall opens.
    EffectDefinition::RegisterBuiltins();
    UIParts::Instance().ResetPath();
    UIParts::Instance().Load();
    LocalizationManager::Instance()->Init();
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, options.effects,
                                                  PropertyGroup::kChangeUser);
    UIController::ResetFirstOpenForTesting();
    // The maker stays installed until the destructor runs, so it copies the options, which the
    // caller may have dropped by then.
    UIController::SetWindowMakerForTesting([this, options](const LmRect&, WindowController* controller,
                                                           std::shared_ptr<Screen>, int, HWND) -> Window* {
      if (options.make_window) {
        window_ = options.make_window(controller);
      } else {
        gl_ = new WindowWinGL(controller);
        window_ = gl_;
      }
      window_->SetPlacement(nullptr, kPlacementPopup, nullptr,
                            LmRect{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)});
      return window_;
    });
    ui_.reset(UIController::Create());
    if (!ui_->SetupUI(nullptr, LmRect()) || !window_ || (gl_ && !gl_->context))
      return;
    KillTimer(window_->native_window, window_->frame_timer_id);
    probe_ = std::make_unique<ProbeLayer>();
    ui_->GetMainLayer()->AddChild(probe_.get());
    feed_ = std::make_shared<ContentFeed>(0, u"http://127.0.0.1/feed.xml");
    feed_->Initialize();
    for (int i = 0; i < options.items; ++i) {
      auto item = std::make_shared<ContentItem>(feed_);
      item->guid = IntToWString(i);
      MediaContent thumbnail;
      // With 200 images, item 250 asks for /t/50.png?n=250: items can share a picture but not an
      // address.
      thumbnail.url = Utf8ToWideString(server_.Url("/t/" + std::to_string(i % options.images) + ".png")) +
                      u"?n=" + IntToWString(i);
      item->thumbnails.push_back(thumbnail);
      feed_->AddItem(feed_->GetUrl(), item, true);
    }
    feed_->loadedRange = feed_->bounds = IndexRange{0, options.items};
    ui_->GetFeedController()->SetFeed(feed_);
    ok_ = true;
  });
}

GlWallScene::~GlWallScene() {
  OnApp([&] {
    probe_.reset();
    if (ui_)
      ui_->close();
    feed_.reset();
  });
  OnApp([&] {
    ui_.reset();
    // The maker captured this scene, so it must not outlive it.
    UIController::SetWindowMakerForTesting(nullptr);
  });
  FlushQueue(ThreadQueueIE::Instance());
  if (installed_) {
    // Closing the display unloads Mesa's driver, whose allocations would
    // then look leaked.
    PinGlDrivers();
    ovp::UninstallX11Backend();
  }
}

WallLayer& GlWallScene::wall() {
  return ui_->GetMainLayer()->content.wall;
}

void GlWallScene::OnApp(const std::function<void()>& fn) {
  RunOnAppThreadAndFlush(fn);
  // The cells' layouts come back from the layout workers.
  SettleLayouts();
}

void GlWallScene::Tick(double seconds) {
  OnApp([&] {
    clock_.AdvanceSeconds(seconds);
    window_->Tick();
    window_->Paint();
  });
}

// At least one frame runs before the first test, and the deadline is looked at only after a failed
// one. The frame and the test are separate tasks, so what the frame posted is flushed before
// done() looks.
bool GlWallScene::TickUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  for (;;) {
    bool ok = false;
    Tick(1.0 / 60);
    OnApp([&] { ok = done(); });
    if (ok)
      return true;
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool GlWallScene::Settle() {
  const bool settled = TickUntil([&] {
    // Laid out, something in view, and all of that drawn.
    size_t shown = 0;
    bool done = wall().thumbnailScale != 0 && wall().busy_loaders() == 0;
    // Stops at the first cell in view without a loaded thumbnail; hidden cells do not hold it up.
    for (size_t i = 0; done && i < wall().cell_count(); ++i) {
      WallCell* cell = wall().cell(i);
      shown += !cell->hidden;
      done = cell->hidden || (cell->thumbnail && cell->thumbnail->state() == Bitmap::kLoaded);
    }
    // Without the count, a wall with every cell hidden would pass at once; as it is, such a wall
    // runs to the deadline and fails.
    return done && shown > 0;
  });
  if (!settled)
    return false;
  for (int i = 0; i < 3; ++i)
    Tick(1);
  return true;
}

// The clock stands still here, and the extra paint counts in paints(). The pointer is cleared in
// the same task, so no later paint writes to the finished image.
RgbaImage GlWallScene::Frame() {
  RgbaImage image;
  OnApp([&] {
    probe_->capture = &image;
    window_->Paint();
    probe_->capture = nullptr;
  });
  return image;
}

int GlWallScene::paints() {
  int n = 0;
  OnApp([&] { n = probe_->paints; });
  return n;
}

}  // namespace ovtest
