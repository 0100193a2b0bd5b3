/*
 * Shows a picture in a small window over a given screen rectangle and runs a handler when it is
 * clicked. ShowAt makes the button a child of the window under the pointer, or a topmost popup
 * when there is none, and captures the screen pixels it will cover. Paint blends the picture over
 * those pixels, which makes the opaque window look transparent. The window procedure finds the
 * object through the window's user data, and the mouse messages keep the hover and press state
 * that selects the picture. The window is kept while hidden and made again when its parent
 * changes.
 */
#include "src/ie/launch_button_win.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/user.h"
#include "src/core/app/application_thread.h"
#include "src/core/render/bitmap_buffer_base.h"
#include "src/core/render/image_decoding.h"
#include "src/core/render/image_scaling.h"
#include "src/ie/plugin.h"

namespace lumetra {

namespace {

// A picture for a button: anything bigger is not one.
constexpr int kMaxPictureSide = 1024;

// Null for an empty path, a failed decode or a side above the limit; a side of exactly 1024
// passes.
std::shared_ptr<BitmapBufferBase> LoadPicture(const std::u16string& path) {
  if (path.empty())
    return nullptr;
  DecodedImage decoded = DecodeImageFileFull(path);
  if (!decoded || decoded.buffer->width() > kMaxPictureSide ||
      decoded.buffer->height() > kMaxPictureSide)
    return nullptr;
  return decoded.buffer;
}

// Empty when no plug-in is current, which LoadPicture turns into no picture.
std::u16string ResourcePath(const char16_t* name) {
  Plugin* plugin = Plugin::Current();
  return plugin ? plugin->GetResourcePath(name) : std::u16string();
}

// |picture| (premultiplied) over |target| (opaque), scaled to the target.
void DrawOver(BitmapBufferBase& target, const BitmapBufferBase& picture) {
  const BitmapBufferBase* source = &picture;
  // Owns the scaled copy while |source| points at it.
  std::shared_ptr<BitmapBufferBase> scaled;
  if (picture.width() != target.width() || picture.height() != target.height()) {
    scaled = BitmapBufferBase::Create(target.width(), target.height());
    ScaleIntoLevel(*scaled, picture);
    source = scaled.get();
  }
  for (int y = 0; y < target.height(); ++y) {
    uint32_t* row = target.Row(y);
    const uint32_t* over = source->Row(y);
    for (int x = 0; x < target.width(); ++x) {
      const uint32_t s = over[x];
      // The picture's colours already include their alpha, so only the target is weighted, and
      // adding 127 rounds to nearest. With alpha 128, a picture value of 100 over 200 keeps
      // 127/255 of the target: 100 + (200 * 127 + 127) / 255 = 200. The min catches sums above
      // 255.
      const uint32_t keep = 255 - (s >> 24);
      const uint32_t d = row[x];
      auto channel = [&](int shift) {
        return std::min<uint32_t>(255, (s >> shift & 0xFF) + ((d >> shift & 0xFF) * keep + 127) / 255);
      };
      row[x] = 0xFF000000u | channel(16) << 16 | channel(8) << 8 | channel(0);
    }
  }
}

}  // namespace

LaunchButton* LaunchButton::Instance() {
  static LaunchButton* const instance = new LaunchButtonWin;
  return instance;
}

// The paths are worked out once, when the object is made, so the plug-in must be current by then
// for the pictures to load.
LaunchButtonWin::LaunchButtonWin()
    : LaunchButtonWin(ResourcePath(u"launch.png"), ResourcePath(u"launch.down.png")) {}

LaunchButtonWin::LaunchButtonWin(const std::u16string& normal_path,
                                 const std::u16string& hover_path)
    : normalPicture(LoadPicture(normal_path)), hoverPicture(LoadPicture(hover_path)) {
  if (normalPicture) {
    width = normalPicture->width();
    height = normalPicture->height();
  }
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // The class stays registered for the process, so a later object finds it and skips the
  // registration.
  if (!GetClassInfoExW(nullptr, kWindowClass, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &LaunchButtonWin::WindowProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_HAND);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
  }
}

// Destroying the window sends WM_NCDESTROY, which still needs the object and clears hwnd.
LaunchButtonWin::~LaunchButtonWin() {
  if (hwnd)
    DestroyWindow(hwnd);
}

void LaunchButtonWin::CreateButtonWindow(HWND parent) {
  // Without a window under the pointer it stands on its own, above the rest.
  const DWORD style = parent ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP;
  const DWORD ex_style = WS_EX_NOACTIVATE | (parent ? 0 : WS_EX_TOPMOST);
  // The return value is not needed: WindowProc stores the handle in |hwnd| on WM_NCCREATE, through
  // the |this| passed here. A null |hwnd| afterwards means that creation failed.
  CreateWindowExW(ex_style, kWindowClass, kWindowTitle, style, 0, 0, width, height, parent,
                  nullptr, nullptr, this);
  // Its client area is worked out again (WM_NCCALCSIZE): the whole window.
  if (hwnd)
    SetWindowPos(hwnd, nullptr, 0, 0, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The rectangle is in screen coordinates, and the button takes its size, anchored at the
// bottom-left corner. Coordinates are cut to whole pixels.
void LaunchButtonWin::ShowAt(float x, float y, float w, float h) {
  DCHECK_ON_APPLICATION_THREAD();
  POINT pointer{0, 0};
  GetCursorPos(&pointer);
  HWND under = WindowFromPoint(pointer);
  // The button itself may be under the pointer. Its parent is taken then, since it cannot become
  // its own child.
  if (under == hwnd || (hwnd && IsChild(hwnd, under)))
    under = GetParent(hwnd);
  if (hwnd) {
    // Hidden before the capture below, which reads the screen where the button may be standing.
    ShowWindow(hwnd, SW_HIDE);
    if (under != GetParent(hwnd)) {
      // A new parent: made again, as a child of that window.
      DestroyWindow(hwnd);
      hwnd = nullptr;
    }
  }
  background.reset();
  const int l = static_cast<int>(x), t = static_cast<int>(y);
  const int r = static_cast<int>(x + w), b = static_cast<int>(y + h);
  if (l != left || t != top || r != right || b != bottom || !background) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    left = l;
    top = t;
    right = r;
    bottom = b;
    CaptureBackground();
  }
  // A child is placed relative to its parent, so the parent's corner is subtracted: left 300 on
  // screen in a parent at 100 gives 200. Without a parent the screen position is used as it is.
  POINT at{left, bottom - height};
  if (HWND parent = under) {
    RECT place{};
    GetWindowRect(parent, &place);
    at.x -= place.left;
    at.y -= place.top;
  }
  if (!hwnd)
    CreateButtonWindow(under);
  if (!hwnd)
    return;
  SetWindowPos(hwnd, HWND_TOP, at.x, at.y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  shown = true;
  if (HWND parent = GetParent(hwnd))
    InvalidateRect(parent, nullptr, TRUE);
  InvalidateRect(hwnd, nullptr, FALSE);
  GdiFlush();
  // Lets the next WM_MOUSEMOVE ask for leave tracking again.
  hovered = false;
}

// Leaves |background| empty when the size is not positive or the screen cannot be read; Paint then
// blends over black.
void LaunchButtonWin::CaptureBackground() {
  if (width <= 0 || height <= 0)
    return;
  // The screen under the button (at its bottom-left anchor), opaque.
  background = BitmapBufferBase::Create(width, height);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  if (!ovp::ReadScreenPixels(left, bottom - height, width, height, pixels.data())) {
    background.reset();
    return;
  }
  // The screen pixels are packed without gaps, while the bitmap is addressed row by row. Alpha is
  // forced to 255 because DrawOver expects an opaque target.
  for (int row = 0; row < height; ++row) {
    uint32_t* out = background->Row(row);
    for (int col = 0; col < width; ++col)
      out[col] = pixels[static_cast<size_t>(row) * width + col] | 0xFF000000u;
  }
}

// Keeps the window and the captured background; only ShowAt or the destructor destroys the window
// from here.
void LaunchButtonWin::Hide() {
  DCHECK_ON_APPLICATION_THREAD();
  if (hwnd)
    ShowWindow(hwnd, SW_HIDE);
  shown = false;
  hovered = false;
}

// The picture's own size, not that of the window, which follows the last ShowAt.
void LaunchButtonWin::GetSize(float* w, float* h) {
  *w = normalPicture ? static_cast<float>(normalPicture->width()) : 0;
  *h = normalPicture ? static_cast<float>(normalPicture->height()) : 0;
}

void LaunchButtonWin::SetClickHandler(std::function<void()> handler) {
  DCHECK_ON_APPLICATION_THREAD();
  clickHandler = std::move(handler);
}

// Runs the handler without a mouse event, but only while the button is shown.
void LaunchButtonWin::Click() {
  DCHECK_ON_APPLICATION_THREAD();
  if (shown && clickHandler)
    clickHandler();
}

void LaunchButtonWin::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc || width <= 0 || height <= 0) {
    // EndPaint is needed on this path too: it marks the window as painted, and otherwise WM_PAINT
    // would keep coming.
    EndPaint(hwnd, &paint);
    return;
  }
  // The frame is put together in memory and drawn in one call, so no half-finished state appears
  // on screen.
  std::shared_ptr<BitmapBufferBase> frame = BitmapBufferBase::Create(width, height);
  BitmapBufferBase::Fill(*frame, 0xFF000000u);
  // The row copies below rely on equal sizes; with any other background the frame stays black.
  if (background && background->width() == width && background->height() == height) {
    for (int row = 0; row < height; ++row)
      std::memcpy(frame->Row(row), background->Row(row), static_cast<size_t>(width) * 4);
  }
  // Pressed implies the pointer came over it: the lit picture either way.
  const auto& picture = (hovered || pressed) ? hoverPicture : normalPicture;
  if (picture)
    DrawOver(*frame, *picture);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int row = 0; row < height; ++row)
    std::memcpy(&pixels[static_cast<size_t>(row) * width], frame->Row(row),
                static_cast<size_t>(width) * 4);
  ovp::DrawPixelsToDC(dc, 0, 0, width, height, pixels.data());
  EndPaint(hwnd, &paint);
}

// Messages that arrive before WM_NCCREATE find no user data and get the default handling. The same
// goes for a window the object no longer holds as its own.
LRESULT LaunchButtonWin::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<LaunchButtonWin*>(create->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    // Stored this early so that the messages sent during the rest of the creation already reach
    // HandleMessage.
    if (self)
      self->hwnd = hwnd;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  auto* self = reinterpret_cast<LaunchButtonWin*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || self->hwnd != hwnd)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  return self->HandleMessage(msg, wParam, lParam);
}

LRESULT LaunchButtonWin::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCALCSIZE:
      // No frame: the client area is the whole window.
      if (wParam)
        return 0;
      break;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint covers the whole client area; erasing first
      // would flicker.
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_MOUSEMOVE:
      // A hidden button that still holds the capture is not under the pointer.
      if (!hovered && shown) {
        // Windows sends WM_MOUSELEAVE only on request and once per request, so each entry asks
        // anew. If the request fails, |hovered| stays false and the next move tries again.
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        hovered = TrackMouseEvent(&track) != FALSE;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE: {
      hovered = false;
      POINT pointer{0, 0};
      GetCursorPos(&pointer);
      // A leave can come while the pointer is still within the rectangle, and the button then
      // stays. Right and bottom are exclusive: with left 10 and right 30, 29 is inside and 30 is
      // not.
      if (pointer.x >= left && pointer.x < right && pointer.y >= top && pointer.y < bottom)
        InvalidateRect(hwnd, nullptr, FALSE);
      else
        Hide();
      return 0;
    }
    case WM_LBUTTONDOWN:
      // With the capture, a release outside the button still arrives here and ends the press.
      SetCapture(hwnd);
      captured = true;
      pressed = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP: {
      if (captured) {
        ReleaseCapture();
        captured = false;
      }
      if (pressed) {
        // The state is settled before the handler runs, as the handler may hide or move the
        // button.
        pressed = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        RECT client{};
        GetClientRect(hwnd, &client);
        // Signed values: under capture the release may lie left of or above the button, and such a
        // release does not count as a click.
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        if (x >= client.left && x < client.right && y >= client.top && y < client.bottom &&
            clickHandler)
          clickHandler();
      }
      return 0;
    }
    // Swallowed, because the default handling of the release would ask for a context menu.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 0;
    case WM_SHOWWINDOW:
      if (!wParam)
        hovered = false;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Also reached when the parent is destroyed and takes its child along. Clearing hwnd makes the
    // next ShowAt create a new window and keeps the destructor from using a dead handle.
    case WM_NCDESTROY:
      hwnd = nullptr;
      hovered = false;
      shown = false;
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace lumetra
