/*
 * Shows pictures, nine-part pictures, Flash movies and HTML pages as layers. A picture cell starts
 * its bitmap in the constructor, passes the bitmap's signals to its listener and paints from the
 * bitmap when drawn. Flash and HTML cells turn the input calls they accept into SendEvent, and
 * their return values decide whether a press or key goes on to other layers.
 */
#include "src/core/toolkit/media_cell.h"

#include <cmath>

#include "src/core/app/application_thread.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/interactive_mode_mgr.h"

namespace lumetra {

namespace {

// Event types the movie hears besides the window's own.
constexpr int32_t kEventFocusIn = 5;
constexpr int32_t kEventFocusOut = 6;
constexpr int32_t kRightButton = 1;
constexpr float kThinBounds = 1.1920929e-7f;

// While a request exists its received size is the count. Without one the content length is used,
// so the loaded count equals what GetBytesTotal reports.
void ReadBitmapBytes(Bitmap* bitmap, int32_t* loaded) {
  if (!bitmap) {
    *loaded = 0;
  } else if (HttpRequest* request = bitmap->request()) {
    *loaded = request->GetReceivedSize();
  } else {
    *loaded = bitmap->content_length();
  }
}

}  // namespace

MediaCell::~MediaCell() = default;

ImageUrlMediaCell::ImageUrlMediaCell(const std::u16string& url, const std::u16string& referer,
                                     float max_width, float max_height,
                                     const LocalReadScope& local)
    : bitmap(Bitmap::urlWithRefererAndSize(url, max_width, max_height, referer,
                                           Bitmap::kMipmapped, local)) {
  bitmap->loaded.connect(this, &ImageUrlMediaCell::bitmapLoaded);
  bitmap->progressed.connect(this, &ImageUrlMediaCell::bitmapProgressed);
  bitmap->set_progress_reporting(true);
}

ImageUrlMediaCell::~ImageUrlMediaCell() = default;

std::u16string ImageUrlMediaCell::GetUrl() {
  return bitmap ? bitmap->url() : std::u16string();
}

int32_t ImageUrlMediaCell::GetLoadState() {
  // The cast needs the bitmap's states to keep the same numbers as LoadState. No bitmap counts as
  // failed, so a waiting layout does not see it as still loading.
  return bitmap ? static_cast<int32_t>(bitmap->state()) : kFailed;
}

int32_t ImageUrlMediaCell::GetBytesLoaded() {
  int32_t loaded = 0;
  ReadBitmapBytes(bitmap.get(), &loaded);
  return loaded;
}

int32_t ImageUrlMediaCell::GetBytesTotal() {
  return bitmap ? bitmap->content_length() : -1;
}

void ImageUrlMediaCell::GetNativeSize(float* width, float* height) {
  *width = bitmap ? bitmap->width() : 0;
  *height = bitmap ? bitmap->height() : 0;
  // A side-by-side stereo picture shows one eye's half.
  if (bitmap && bitmap->stereo())
    *width /= 2;
}

void ImageUrlMediaCell::draw(Window* window) {
  if (bitmap && window)
    window->DrawImage(Quad::FromRect(bounds), bitmap.get());
}

// A signal that arrives while listener is null is dropped, so whoever sets the listener late must
// read GetLoadState as well.
void ImageUrlMediaCell::bitmapLoaded(Bitmap* /*loaded*/) {
  if (listener)
    listener->mediaCellLoaded(this);
}

void ImageUrlMediaCell::bitmapProgressed(Bitmap* /*progressed*/) {
  if (listener)
    listener->mediaCellProgress(this);
}

void NinePartImageUrlMediaCell::SetGridInsets(float top, float right, float bottom, float left) {
  // Dropping the bitmap is what makes the next draw build the image again with these insets.
  image.bitmap.reset();
  image.left = left;
  image.top = top;
  image.right = right;
  image.bottom = bottom;
}

void NinePartImageUrlMediaCell::draw(Window* window) {
  if (!window)
    return;
  // The image is built once, at the first draw after the picture has loaded. Until then, or after
  // a failure, image.bitmap stays null and nothing is painted.
  if (!image.bitmap && GetLoadState() == kLoaded) {
    // The assignment below replaces the whole struct, so the insets are saved first and written
    // back after it. The fields then still hold the grid insets, whatever the constructor put
    // there.
    const float left = image.left, top = image.top, right = image.right, bottom = image.bottom;
    image = NinePartImage(BitmapImage(bitmap), left, top, right, bottom);
    image.left = left;
    image.top = top;
    image.right = right;
    image.bottom = bottom;
  }
  if (image.bitmap)
    window->DrawNinePartImage(image, bounds.x, bounds.y, bounds.width, bounds.height);
}

FlashMediaCell::FlashMediaCell(const std::u16string& address, int32_t width, int32_t height,
                               bool is_transparent, bool new_tab)
    : url(address),
      movie_width(width == 0 && height == 0 ? kDefaultMovieWidth : width),
      movie_height(width == 0 && height == 0 ? kDefaultMovieHeight : height),
      transparent(is_transparent),
      open_links_in_new_tab(new_tab) {
  // The frame has the movie's size, not the layer's; draw stretches it over bounds.
  frame = Bitmap::CreateBlank(static_cast<float>(movie_width), static_cast<float>(movie_height),
                              Bitmap::kTextureOption);
}

FlashMediaCell::~FlashMediaCell() = default;

void FlashMediaCell::GetNativeSize(float* width, float* height) {
  *width = static_cast<float>(movie_width);
  *height = static_cast<float>(movie_height);
}

void FlashMediaCell::ConvertToMovie(float window_x, float window_y, float* movie_x,
                                    float* movie_y) {
  // The local point is scaled from layer units to movie pixels: with bounds of 275 by 200 and a
  // movie of 550 by 400, (100, 50) becomes (200, 100). If either side of bounds is 0 the local
  // point is returned unscaled, which avoids a division by zero.
  const PlanePoint local = ConvertFromWindow(window_x, window_y);
  *movie_x = local.x;
  *movie_y = local.y;
  if (bounds.width != 0 && bounds.height != 0) {
    *movie_x = local.x * static_cast<float>(movie_width) / bounds.width;
    *movie_y = local.y * static_cast<float>(movie_height) / bounds.height;
  }
}

// Hit testing follows the painted pixels: a point inside bounds still misses where the frame is
// fully transparent, so the layers behind can take the mouse there.
bool FlashMediaCell::containsPoint(float x, float y) {
  if (x < bounds.x || y < bounds.y || x >= bounds.x + bounds.width || y >= bounds.y + bounds.height)
    return false;
  float mx = x, my = y;
  if (bounds.width >= kThinBounds && bounds.height >= kThinBounds) {
    // Scaling by the size less one and rounding keeps the far edge on the last pixel. For bounds
    // 275 wide starting at 0 and a movie 550 wide, x = 100 gives 199.6, hence pixel 200.
    mx = static_cast<float>(movie_width - 1) / bounds.width * x;
    my = static_cast<float>(movie_height - 1) / bounds.height * y;
  }
  const int32_t px = static_cast<int32_t>(mx + 0.5f);
  const int32_t py = static_cast<int32_t>(my + 0.5f);
  if (px < 0 || py < 0 || px >= movie_width || py >= movie_height || !frame)
    return false;
  const std::shared_ptr<BitmapBufferBase>& pixels = frame->GetBuffer();
  // The buffer can be absent or differ in size from the movie, so the pixel is checked against the
  // buffer's own limits before it is read.
  if (!pixels || px >= pixels->width() || py >= pixels->height())
    return false;
  // The top byte of a pixel is its alpha; even a faint pixel counts as a hit.
  return (pixels->Row(py)[px] >> 24) != 0;
}

void FlashMediaCell::draw(Window* window) {
  if (frame && window)
    window->DrawImage(Quad::FromRect(bounds), frame.get());
}

bool FlashMediaCell::mouseDown(const InputEvent& event) {
  // Focus is requested before the press is sent on, and for the right button too.
  if (window)
    SetFocused(true);
  // A right press is kept from the movie yet still reported as handled. mouseUp holds back the
  // matching release, so the movie does not get half a click.
  if (event.button != kRightButton)
    SendEvent(event);
  return true;
}

void FlashMediaCell::mouseUp(const InputEvent& event) {
  if (event.button != kRightButton)
    SendEvent(event);
}

void FlashMediaCell::mouseDragged(const InputEvent& event) {
  SendEvent(event);
}

void FlashMediaCell::mouseMoved(const InputEvent& event) {
  SendEvent(event);
}

void FlashMediaCell::mouseExited() {
  InputEvent leave;
  // Leaving is sent as a move to (-1, -1), a point outside the movie. The native part is filled in
  // only when there is a window to make it.
  leave.type = kEventMouseMove;
  leave.x = -1;
  leave.y = -1;
  if (window)
    window->MakeMouseLeaveEvent(&leave.native);
  SendEvent(leave);
}

// Focus is always accepted, and the movie is told through an event as the layer gains it;
// resignFocus does the same for the loss.
bool FlashMediaCell::becomeFocus() {
  InputEvent focus;
  focus.type = kEventFocusIn;
  if (window)
    window->MakeFocusInEvent(&focus.native);
  SendEvent(focus);
  return true;
}

bool FlashMediaCell::resignFocus() {
  InputEvent focus;
  focus.type = kEventFocusOut;
  if (window)
    window->MakeFocusOutEvent(&focus.native);
  SendEvent(focus);
  return true;
}

// Without a window, or without a mode on its controller, the answer is no.
bool FlashMediaCell::InteractiveModeOn() const {
  InteractiveModeMgr* mode = window ? InteractiveModeOf(window->controller) : nullptr;
  return mode && mode->active;
}

bool FlashMediaCell::keyDown(const InputEvent& event) {
  // The movie gets every key first; the return value decides only whether the key also goes
  // further. In interactive mode nothing does. Otherwise Tab, Escape and the arrows reach both the
  // movie and the wall.
  SendEvent(event);
  if (InteractiveModeOn())
    return true;
  // These still move through the wall.
  switch (event.key) {
    case kKeyTab:
    case kKeyEscape:
    case kKeyUpArrow:
    case kKeyDownArrow:
    case kKeyLeftArrow:
    case kKeyRightArrow:
      return false;
    default:
      return true;
  }
}

bool FlashMediaCell::keyUp(const InputEvent& event) {
  // The event is passed on unchanged, so releases follow the same rules as presses.
  return keyDown(event);
}

std::shared_ptr<HTMLMediaCell> HTMLMediaCell::Create(const std::u16string& url) {
  return std::make_shared<HTMLMediaCell>(url);
}

HTMLMediaCell::HTMLMediaCell(const std::u16string& address) : url(address) {}

HTMLMediaCell::~HTMLMediaCell() = default;

void HTMLMediaCell::GetNativeSize(float* width, float* height) {
  *width = static_cast<float>(page_width);
  *height = static_cast<float>(page_height);
}

bool HTMLMediaCell::mouseDown(const InputEvent& event) {
  // With interactive off the press is declined and can go to another layer; the drag, release and
  // move handlers below stay silent by the same flag.
  if (!interactive)
    return false;
  SendEvent(event);
  return true;
}

void HTMLMediaCell::mouseDragged(const InputEvent& event) {
  if (interactive)
    SendEvent(event);
}

void HTMLMediaCell::mouseUp(const InputEvent& event) {
  if (interactive)
    SendEvent(event);
}

void HTMLMediaCell::mouseMoved(const InputEvent& event) {
  if (interactive)
    SendEvent(event);
}

bool HTMLMediaCell::keyDown(const InputEvent& event) {
  if (!interactive)
    return false;
  // An interactive page keeps all keys, including the Tab, Escape and arrows that a Flash cell
  // lets through.
  SendEvent(event);
  return true;
}

bool HTMLMediaCell::keyUp(const InputEvent& event) {
  return keyDown(event);
}

}  // namespace lumetra
