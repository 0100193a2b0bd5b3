#pragma once

// The layers that show one medium inside a layout: a picture from a URL, a
// stretchable nine-part picture, a Flash movie or an HTML page. The layout
// engine makes the cells for the media of a layout, listens to them and
// reads their load state, progress and native size.
//
// FlashMediaCell and HTMLMediaCell are the platform-independent bases:
// the browser host defines FlashMediaCell::Create over the Flash control,
// and while no control is installed (none is on this system) it makes no
// cell ("not available") and layouts pass such sources over; an HTML cell
// shows the page bitmap its platform form supplies (none here: the cell is
// loaded at once and draws nothing).
//
// Threading: the application thread only; the bitmap signals arrive there.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/input_event.h"
#include "src/core/render/nine_part_image.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class UIController;

class MediaCell : public Layer2D {
 public:
  class Listener {
   public:
    // The load state became loaded or failed.
    virtual void mediaCellLoaded(MediaCell* cell) = 0;
    // More bytes arrived.
    virtual void mediaCellProgress(MediaCell* /*cell*/) {}
    // The cell's activity changed (no cell of this system reports it).
    virtual void mediaCellActivity(MediaCell* /*cell*/) {}

   protected:
    ~Listener() = default;
  };

  enum MediaType : int32_t { kMediaImage = 0, kMediaFlash = 2, kMediaHtml = 3 };
  enum LoadState : int32_t { kLoading = 0, kLoaded = 1, kFailed = 2 };

  ~MediaCell() override;

  virtual int32_t GetMediaType() = 0;
  virtual std::u16string GetUrl() = 0;
  virtual int32_t GetLoadState() = 0;
  // The cell's bytes count toward a layout's progress while it loads.
  virtual bool TracksLoadProgress() { return false; }
  virtual int32_t GetBytesLoaded() { return 0; }
  // -1 when the total is not known.
  virtual int32_t GetBytesTotal() { return -1; }
  virtual void GetNativeSize(float* width, float* height) = 0;
  virtual BitmapPtr GetBitmap() = 0;
  virtual float GetFadeLevel() { return 1; }
  virtual void SetFadeLevel(float /*level*/) {}
  virtual void Activate() {}
  virtual bool IsInteractive() { return false; }

  Listener* listener = nullptr;
};

using MediaCellPtr = std::shared_ptr<MediaCell>;

class ImageUrlMediaCell : public MediaCell, public has_slots {
 public:
  // Starts loading at once. A bitmap that is already loaded or failed
  // emits nothing more: the listener reads GetLoadState after creating.
  // Local pictures load only when |local| (the scope of the item's feed)
  // allows them.
  ImageUrlMediaCell(const std::u16string& url, const std::u16string& referer, float max_width,
                    float max_height, const LocalReadScope& local = LocalReadScope());
  ~ImageUrlMediaCell() override;

  int32_t GetMediaType() override { return kMediaImage; }
  std::u16string GetUrl() override;
  int32_t GetLoadState() override;
  bool TracksLoadProgress() override { return true; }
  int32_t GetBytesLoaded() override;
  int32_t GetBytesTotal() override;
  void GetNativeSize(float* width, float* height) override;
  BitmapPtr GetBitmap() override { return bitmap; }
  void draw(Window* window) override;

  void bitmapLoaded(Bitmap* bitmap);
  void bitmapProgressed(Bitmap* bitmap);

  BitmapPtr bitmap;
};

class NinePartImageUrlMediaCell : public ImageUrlMediaCell {
 public:
  using ImageUrlMediaCell::ImageUrlMediaCell;

  // The insets of the "-ov-9-grid" value, in its order; the image is cut
  // again at its next draw.
  void SetGridInsets(float top, float right, float bottom, float left);
  void draw(Window* window) override;

  // Its inset fields hold the grid insets; no bitmap until built.
  NinePartImage image;
};

class FlashMediaCell : public MediaCell {
 public:
  static constexpr int32_t kDefaultMovieWidth = 550;
  static constexpr int32_t kDefaultMovieHeight = 400;

  // The movie of |url|; empty when the address is empty or no movie can be
  // made. Defined by the browser host (src/ie).
  static std::shared_ptr<FlashMediaCell> Create(const std::u16string& url, UIController* controller,
                                                int32_t width, int32_t height, bool transparent,
                                                bool open_links_in_new_tab);

  FlashMediaCell(const std::u16string& url, int32_t width, int32_t height, bool transparent,
                 bool open_links_in_new_tab);
  ~FlashMediaCell() override;

  int32_t GetMediaType() override { return kMediaFlash; }
  std::u16string GetUrl() override { return url; }
  int32_t GetLoadState() override { return load_state; }
  void GetNativeSize(float* width, float* height) override;
  BitmapPtr GetBitmap() override { return frame; }
  bool IsInteractive() override { return true; }
  // Delivers the event to the movie.
  virtual void SendEvent(const InputEvent& event) = 0;

  // Movie pixels of a window point.
  void ConvertToMovie(float window_x, float window_y, float* movie_x, float* movie_y);

  FocusBehavior* focusBehavior() override { return &control_focus; }
  bool containsPoint(float x, float y) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseMoved(const InputEvent& event) override;
  void mouseExited() override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const InputEvent& event) override;
  bool keyUp(const InputEvent& event) override;
  bool scrollWheel(const InputEvent& /*event*/) override { return false; }

  std::u16string url;
  int32_t movie_width;
  int32_t movie_height;
  BitmapPtr frame;
  bool transparent;
  bool open_links_in_new_tab;
  ControlFocusBehavior control_focus{this};
  int32_t load_state = kLoading;

 private:
  // Whether the interactive mode of the window's controller is on.
  bool InteractiveModeOn() const;
};

class HTMLMediaCell : public MediaCell {
 public:
  static constexpr int32_t kPageWidth = 1024;
  static constexpr int32_t kPageHeight = 768;

  // The cell of a page of the program's own HTML type.
  static std::shared_ptr<HTMLMediaCell> Create(const std::u16string& url);

  explicit HTMLMediaCell(const std::u16string& url);
  ~HTMLMediaCell() override;

  int32_t GetMediaType() override { return kMediaHtml; }
  std::u16string GetUrl() override { return url; }
  int32_t GetLoadState() override { return load_state; }
  void GetNativeSize(float* width, float* height) override;
  BitmapPtr GetBitmap() override { return page; }
  bool IsInteractive() override { return true; }
  virtual void SendEvent(const InputEvent& /*event*/) {}

  FocusBehavior* focusBehavior() override { return &control_focus; }
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseMoved(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  bool keyUp(const InputEvent& event) override;

  int32_t page_width = kPageWidth;
  int32_t page_height = kPageHeight;
  std::u16string url;
  BitmapPtr page;
  ControlFocusBehavior control_focus{this};
  int32_t load_state = kLoaded;
  bool interactive = true;
};

}  // namespace lumetra
