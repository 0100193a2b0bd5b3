#pragma once

// The browser's one visible top-level window, made when a display is
// present: a toolbar strip along the top holding the launch button, the
// Back button (the active tab's page before this one) and, at its right
// end, the button that closes the active tab (Ctrl+W too), and
// below it the content area, inside which the tabs' windows live (each
// shows its page's title and address: pages are not rendered) and with
// them the windows of the controls the pages embed. The buttons light up
// under the pointer and forward a press released inside them.
// The toolbar and the content area follow the window's size.
//
// Threading: made, used and destroyed on one thread that runs a message
// loop (orvella-browser's main thread); the tabs' windows inside it belong
// to their own threads.

#include <functional>
#include <string>
#include <utility>

#include "platform/win32/window_painter.h"
#include "platform/win32/win_types.h"

namespace ovp {

class BrowserWindow {
 public:
  static constexpr int kToolbarHeight = 36;
  static constexpr int kButtonMargin = 6;
  static constexpr int kBackWidth = 30;
  static constexpr int kCloseTabWidth = 30;
  static constexpr uint32_t kToolbarColour = 0xFFE4E7EC;
  static constexpr char16_t kTitle[] = u"Orvella browser";

  // At |place| on the screen. |data_folder| holds "launch.png" and
  // "launch.down.png"; |pressed| runs when the launch button is clicked.
  BrowserWindow(const RECT& place, const std::string& data_folder,
                std::function<void()> pressed);
  ~BrowserWindow();
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  void Show();
  // What a click on the launch button does.
  void PressLaunchButton();
  // Runs after the content area changed its size (the window was resized).
  void SetContentResized(std::function<void()> resized) { content_resized_ = std::move(resized); }
  // What a click on the Back button does.
  void SetBackPressed(std::function<void()> back) { back_.press = std::move(back); }
  // What a click on the close-tab button, or Ctrl+W, does.
  void SetCloseTabPressed(std::function<void()> close) { close_tab_.press = std::move(close); }

  HWND window() const { return frame_; }
  HWND toolbar() const { return toolbar_; }
  HWND launch_button() const { return launch_.hwnd; }
  HWND back_button() const { return back_.hwnd; }
  HWND close_tab_button() const { return close_tab_.hwnd; }
  // The parent of the tabs' windows (and so of the controls they embed).
  HWND content_window() const { return content_; }
  bool button_hovered() const { return launch_.hovered; }
  bool back_hovered() const { return back_.hovered; }
  bool close_tab_hovered() const { return close_tab_.hovered; }

 private:
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // A button of the toolbar: lit under the pointer, pressed by a click
  // released inside it.
  struct ToolButton {
    HWND hwnd = nullptr;
    std::function<void()> press;
    bool hovered = false;
    bool pressing = false;
  };
  // The button's mouse messages; false for any other message.
  static bool HandleButton(ToolButton& button, UINT msg, LPARAM lParam);
  void PaintToolbar();
  void PaintLaunchButton();
  // A glyph of the toolbar's dark grey, centred on a button lit under the
  // pointer.
  static void PaintGlyphButton(const ToolButton& button, const char* glyph);
  void Layout();

  HWND frame_ = nullptr;
  HWND toolbar_ = nullptr;
  HWND content_ = nullptr;
  ToolButton launch_;
  ToolButton back_;
  ToolButton close_tab_;
  Picture normal_;
  Picture lit_;
  std::function<void()> content_resized_;
};

}  // namespace ovp
