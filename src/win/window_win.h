#pragma once

// The platform form of Window and the base of every renderer back end: the
// native window and its placement (full screen as a pop-up over a monitor,
// or embedded as a child of the browser's window), the 1 ms frame timer,
// and the message handling that turns the platform's messages into the
// frame, paint and input calls of the frame loop. It also gives pointer
// shapes, the window icon and the out-of-memory message.
//
// Threading: the application thread only; it owns the native window, and
// every message of the window arrives there.

#include <memory>
#include <utility>

#include "platform/win32/win_types.h"
#include "src/core/render/window.h"

namespace lumetra {

class Bitmap;
class Screen;

// Placement modes (Window::placement_mode).
constexpr int kPlacementFullScreen = 1;
constexpr int kPlacementPopup = 2;
constexpr int kPlacementEmbedded = 3;

// The window class every back end's native window has, and its title.
inline constexpr char16_t kWindowClassName[] = u"OrvellaWndClass";
inline constexpr char16_t kWindowTitle[] = u"Orvella";

class WindowWin : public Window {
 public:
  // |kind| is the back end being made: what the system information records
  // as the renderer, whichever kind the choice asked for.
  WindowWin(WindowController* controller, RendererKind kind);
  ~WindowWin() override;

  // Stores the placement and applies the bounds as SetBounds does.
  void SetPlacement(std::shared_ptr<Screen> screen, int mode, HWND host, const LmRect& rect);

  void Close() override;
  void* GetNativeHandle() override;
  void ShowCursor(bool hidden) override;
  void Show() override;
  void Hide() override;
  void ToggleFullScreen() override;
  bool MoveBy(int dx, int dy) override;
  void SetBounds(const LmRect& rect) override;
  bool IsShown() override;
  bool IsVisible() override;
  void SetCursor(CursorKind kind) override;
  void ShowOutOfMemory(bool silent) override;

  // Creates the native window once (the same steps for every back end).
  virtual void CreateNativeWindow();
  // Loads the projection and viewport into the back end's device.
  virtual void ApplyViewport() {}
  // The message handling of the native window: a back end overrides it to
  // handle its own messages first and ends by calling this one.
  virtual LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HCURSOR LoadCursorForKind(CursorKind kind);
  // The big (ICON_BIG) or small icon, loaded on first request.
  HICON GetIcon(WPARAM which);
  bool BoundsMatchScreen();
  // The view-plane point of a client position in lParam.
  std::pair<float, float> ClientToPlane(LPARAM lParam) const;
  // The projection moved half a pixel left and up, for the back ends that
  // sample pixels at their integer centres.
  Matrix4 HalfPixelProjection() const;

  // The procedure of the window class: the object comes with WM_CREATE and
  // is kept in the window's user data.
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND native_window = nullptr;
  std::shared_ptr<Screen> screen;
  HWND host_window = nullptr;
  bool embedded = false;
  bool popup = false;
  bool shown = false;
  bool created = false;
  // The device context of the paint message being handled, null otherwise.
  HDC paint_dc = nullptr;
  UINT_PTR frame_timer_id = 0;
  bool double_click = false;
  bool pointer_hidden = false;
  // A leave notification has been asked for since the pointer came in.
  bool mouse_inside = false;
  // Matches no kind at first, so the first SetCursor always loads one.
  int32_t cursor_kind = 5;
  HCURSOR cursor = nullptr;
  HICON big_icon = nullptr;
  HICON small_icon = nullptr;
  // After the out-of-memory message: paint black, draw nothing.
  bool suspended = false;

 private:
  void PostFullScreenExit();
  void MouseButton(UINT msg, WPARAM wParam, LPARAM lParam, bool pressed, int button, int clicks);

  // The two cursors of files, loaded once and destroyed with the window.
  HCURSOR file_cursors_[2] = {};
  // Cleared when the window goes, so a task posted earlier finds it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Key codes of the frame loop for a virtual key under the modifiers
// (kModifierShift, kModifierControl, kModifierAlt); 0 for keys that keep
// their virtual-key code.
int TranslateVirtualKey(int vk, int modifiers);
// The modifiers as the keyboard holds them now.
int GetKeyboardModifiers();
// The modifiers of a mouse message's key flags (Alt from the key state).
int GetMouseModifiers(WPARAM key_flags);

// Texture corners in bitmap pixels as texture units: the back ends'
// textures are power-of-two sized, so u is divided by the smallest power of
// two not below the bitmap's width, v likewise by its height.
TextureQuad ToTextureCoordinates(const Bitmap& image, const TextureQuad& corners);
TextureQuad ToTextureCoordinates(float bitmap_width, float bitmap_height, const TextureQuad& corners);
// The smallest power of two not below n (n truncated; at least 1).
float PowerOfTwoAtLeast(float n);

// The browser's top-level window, which a window without a host gets as its
// parent outside the browser's own program. The browser host installs it;
// without one there is none.
using TopLevelWindowSource = HWND (*)();
void SetTopLevelWindowSource(TopLevelWindowSource source);

// The browser's program, which gives its windows their parents itself.
inline constexpr char16_t kBrowserImageName[] = u"orvella-browser";

}  // namespace lumetra
