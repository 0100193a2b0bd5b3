// The system's control classes: "Button" (push buttons) and "Static" (text
// and icons), as dialog.h describes them.

#include "platform/win32/controls.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/activation_context.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gdi.h"
#include "platform/win32/icons.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/message_box.h"
#include "platform/win32/user.h"
#include "platform/win32/window_painter.h"

namespace ovp {
namespace {

constexpr char16_t kButtonClass[] = u"Button";
constexpr char16_t kStaticClass[] = u"Static";
constexpr UINT CS_GLOBALCLASS = 0x4000;
// The low four bits of a style hold the control's type as a number, so they are masked out and
// compared whole, not tested bit by bit.
constexpr DWORD kTypeMask = 0xF;

// Colours (0xRRGGBB).
constexpr uint32_t kText = 0x000000;
constexpr uint32_t kButtonFace = 0xE1E1E1;
constexpr uint32_t kButtonPressed = 0xCCE4F7;
constexpr uint32_t kButtonBorder = 0xADADAD;
constexpr uint32_t kDefaultBorder = 0x0078D7;
constexpr uint32_t kFocusDots = 0x000000;
constexpr uint32_t kShieldBlue = 0x1F5FB8;
constexpr uint32_t kShieldGold = 0xF2C230;
constexpr uint32_t kShieldEdge = 0x3A3A3A;

// Room around a button's content in its ideal size; the shield's size and
// the gap after it.
constexpr int kIdealMarginX = 8;
constexpr int kIdealMarginY = 4;
constexpr int kShieldSize = 16;
constexpr int kShieldGap = 4;
// An icon static shows its icon at the platform's icon size.
constexpr int kIconSize = 32;

// One per control window, made in WM_NCCREATE, kept in the window's extra bytes and deleted in
// WM_NCDESTROY. Buttons and statics share the type so that CommonMessage can serve both.
struct ControlState {
  HFONT font = nullptr;  // null: the stock GUI font
  // Buttons.
  bool version6 = false;
  bool shield = false;
  // Apart from |pressed|: dragging off the button clears |pressed| but leaves this set, so
  // dragging back presses it again.
  bool tracking = false;  // the mouse pressed on it and holds the capture
  bool pressed = false;   // drawn pressed
  bool space = false;     // the space bar is down on it
  bool focused = false;
  // Icon statics.
  HICON icon = nullptr;
  // True only for an icon the static loaded itself; one given by STM_SETICON stays the sender's to
  // destroy.
  bool owns_icon = false;

  ~ControlState() {
    if (owns_icon)
      DestroyIcon(icon);
  }
};

// Null before WM_NCCREATE and after WM_NCDESTROY, when the window procedures fall back on
// DefWindowProcW.
ControlState* StateOf(HWND hwnd) {
  return reinterpret_cast<ControlState*>(GetWindowLongPtrW(hwnd, 0));
}

// Made with the version 6 controls when the active manifest names them.
bool ManifestNamesVersion6Controls() {
  const std::string manifest = ActiveManifest();
  const size_t name = manifest.find("Microsoft.Windows.Common-Controls");
  // A plain text search, not a parse: the version counts only when it comes after the name, so the
  // application's own version earlier in the manifest does not match.
  return name != std::string::npos && manifest.find("version=\"6.", name) != std::string::npos;
}

int FontPixels(const ControlState& state) {
  return FontPixelSize(state.font);
}

std::u16string TextOf(HWND hwnd) {
  // Room for 4095 characters and the terminator; longer text is cut.
  std::vector<char16_t> buffer(4096, 0);
  const int n = GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
  return std::u16string(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

// The shield: a crest in four fields, blue and gold, outlined.
void DrawShield(Frame& frame, int x, int y) {
  // Rows 0 to 8 are 14 pixels wide, then each side moves in by one a row: row 14 has an inset of 7
  // and is 2 wide, and row 15 has no width left, which ends the loop.
  for (int row = 0; row < kShieldSize; ++row) {
    // Straight sides, then a taper to the point.
    const int inset = row < 9 ? 1 : 1 + (row - 8);
    const int left = x + inset, right = x + kShieldSize - inset;
    if (right <= left)
      break;
    const int middle = x + kShieldSize / 2;
    const bool top = row < 8;
    frame.FillRect(left, y + row, middle - left, 1, top ? kShieldBlue : kShieldGold);
    frame.FillRect(middle, y + row, right - middle, 1, top ? kShieldGold : kShieldBlue);
    frame.FillRect(left, y + row, 1, 1, kShieldEdge);
    frame.FillRect(right - 1, y + row, 1, 1, kShieldEdge);
  }
  // Drawn last, so that the top edge covers the fields of row 0.
  frame.FillRect(x + 1, y, kShieldSize - 2, 1, kShieldEdge);
}

// The button's content: the shield (when set) and the text, side by side.
SIZE ButtonContent(HWND hwnd, const ControlState& state) {
  // Painting and BCM_GETIDEALSIZE both measure here, so a button given its ideal size has room for
  // what is painted.
  const int pixels = FontPixels(state);
  SIZE size{UiTextWidth(TextOf(hwnd), pixels), UiFontMetrics(pixels).height};
  if (state.shield) {
    size.cx += kShieldSize + kShieldGap;
    size.cy = std::max<LONG>(size.cy, kShieldSize);
  }
  return size;
}

void PaintButton(HWND hwnd, ControlState& state) {
  PaintWindow(hwnd, kButtonFace, [&](Frame& frame) {
    const int width = frame.width(), height = frame.height();
    const bool is_default =
        (static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & kTypeMask) == BS_DEFPUSHBUTTON;
    if (state.pressed)
      frame.FillRect(0, 0, width, height, kButtonPressed);
    if (is_default)
      frame.FrameRect(0, 0, width, height, kDefaultBorder, 2);
    else
      frame.FrameRect(0, 0, width, height, kButtonBorder, 1);
    const int pixels = FontPixels(state);
    const FontMetrics metrics = UiFontMetrics(pixels);
    const SIZE content = ButtonContent(hwnd, state);
    // In a button 100 wide, a shield and a text of 40 make a content of 60: the shield starts at
    // 20, the text at 40, and the text may use the remaining 60.
    int x = (width - content.cx) / 2;
    // Pressed content moves one pixel right and down.
    const int shift = state.pressed ? 1 : 0;
    if (state.shield) {
      DrawShield(frame, x + shift, (height - kShieldSize) / 2 + shift);
      x += kShieldSize + kShieldGap;
    }
    // The line's box is centred by its full height, then the ascent leads from its top to the
    // baseline.
    const int baseline = (height - metrics.height) / 2 + metrics.ascent;
    frame.DrawText(TextOf(hwnd), x + shift, baseline + shift, pixels, kText, width - x);
    if (state.focused) {
      // The focus: a dotted frame inside the border.
      for (int px = 3; px < width - 3; px += 2) {
        // Every other pixel, with three pixels left outside on each side: at a height of 20 the
        // dotted rows are 3 and 16.
        frame.FillRect(px, 3, 1, 1, kFocusDots);
        frame.FillRect(px, height - 4, 1, 1, kFocusDots);
      }
      for (int py = 3; py < height - 3; py += 2) {
        frame.FillRect(3, py, 1, 1, kFocusDots);
        frame.FillRect(width - 4, py, 1, 1, kFocusDots);
      }
    }
  });
}

// Sent, not posted: the parent has handled the click when this returns and may have destroyed the
// button. Callers therefore finish with their state first and do not touch it afterwards.
void Click(HWND hwnd) {
  SendMessageW(GetParent(hwnd), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), BN_CLICKED),
               reinterpret_cast<LPARAM>(hwnd));
}

// The coordinates are signed, since with the capture held the mouse may be left of or above the
// button. The right and bottom edges are outside.
bool Inside(HWND hwnd, LPARAM point) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  return x >= 0 && y >= 0 && x < client.right && y < client.bottom;
}

void SetPressed(HWND hwnd, ControlState& state, bool pressed) {
  // Mouse moves and repeated key messages call this with the same value; only a change repaints.
  if (state.pressed == pressed)
    return;
  state.pressed = pressed;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// What buttons and statics answer alike: their state's end, the font, and
// the background they paint themselves.
std::optional<LRESULT> CommonMessage(HWND hwnd, ControlState* state, UINT msg, WPARAM wParam,
                                     LPARAM lParam) {
  // An empty result means the message is not handled here and the caller's own switch goes on with
  // it. |state| must not be null.
  switch (msg) {
    case WM_NCDESTROY:
      // Cleared before the delete, so that a later message finds null and not a freed state.
      SetWindowLongPtrW(hwnd, 0, 0);
      delete state;
      return 0;
    case WM_SETFONT:
      // Only the handle is kept; the font remains the sender's and is not deleted with the
      // control.
      state->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam))
        InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(state->font);
    case WM_ERASEBKGND:
      // Nonzero says the background is dealt with; the face colour goes to PaintWindow in WM_PAINT
      // instead.
      return 1;
  }
  return std::nullopt;
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* state = new ControlState;
    // Read once, as the window is made: the context must be active on this thread during creation,
    // and activating one later changes nothing for this button.
    state->version6 = ManifestNamesVersion6Controls();
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  ControlState* state = StateOf(hwnd);
  if (!state)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (std::optional<LRESULT> handled = CommonMessage(hwnd, state, msg, wParam, lParam))
    return *handled;
  switch (msg) {
    case WM_PAINT:
      PaintButton(hwnd, *state);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      state->focused = msg == WM_SETFOCUS;
      // Losing the focus with the space bar down cancels the press without a click; the key's
      // release then goes elsewhere or finds |space| clear.
      if (!state->focused && state->space) {
        state->space = false;
        SetPressed(hwnd, *state, false);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(hwnd);
      // With the capture, moves and the release arrive even when the mouse has left the button.
      SetCapture(hwnd);
      state->tracking = true;
      SetPressed(hwnd, *state, true);
      return 0;
    case WM_MOUSEMOVE:
      if (state->tracking)
        SetPressed(hwnd, *state, Inside(hwnd, lParam));
      return 0;
    case WM_LBUTTONUP:
      if (state->tracking) {
        const bool click = Inside(hwnd, lParam);
        // Cleared before ReleaseCapture, which brings WM_CAPTURECHANGED back into this procedure;
        // that case then finds nothing to cancel. The click is decided before all this and sent
        // last.
        state->tracking = false;
        SetPressed(hwnd, *state, false);
        ReleaseCapture();
        if (click)
          Click(hwnd);
      }
      return 0;
    // The capture was taken away in mid-press: the button comes up and no click is sent.
    case WM_CAPTURECHANGED:
      if (state->tracking) {
        state->tracking = false;
        SetPressed(hwnd, *state, false);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        state->space = true;
        SetPressed(hwnd, *state, true);
        return 0;
      }
      break;
    case WM_KEYUP:
      // The release counts only if the key went down on this button, so a space bar pressed
      // elsewhere before the focus moved here does not click.
      if (wParam == VK_SPACE && state->space) {
        state->space = false;
        SetPressed(hwnd, *state, false);
        Click(hwnd);
        return 0;
      }
      break;
    case BM_CLICK:
      Click(hwnd);
      return 0;
    case BCM_GETIDEALSIZE: {
      auto* size = reinterpret_cast<SIZE*>(lParam);
      if (!state->version6 || !size)
        return FALSE;
      // A content of 60 by 16 gives an ideal size of 76 by 24. Without version 6 or a place to
      // write, the answer is FALSE and nothing is written.
      const SIZE content = ButtonContent(hwnd, *state);
      *size = SIZE{content.cx + 2 * kIdealMarginX, content.cy + 2 * kIdealMarginY};
      return TRUE;
    }
    case BCM_SETSHIELD:
      if (!state->version6)
        return FALSE;
      state->shield = lParam != 0;
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Greedy lines of |text| no wider than |width| (a word longer than a line
// has one to itself); "\n" starts a new line.
std::vector<std::u16string> WrapText(const std::u16string& text, int width, int pixels) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // Equality is let in so that empty text still gives one empty line, and a final "\n" gives an
  // empty line after it.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos)
      end = text.size();
    const std::u16string paragraph = text.substr(start, end - start);
    std::u16string line;
    size_t at = 0;
    while (at <= paragraph.size()) {
      size_t space = paragraph.find(u' ', at);
      if (space == std::u16string::npos)
        space = paragraph.size();
      const std::u16string word = paragraph.substr(at, space - at);
      // When five characters fit, "aa bb cc" grows to "aa", then "aa bb"; adding "cc" is too wide,
      // so "aa bb" is stored and "cc" begins the next line.
      const std::u16string longer = line.empty() ? word : line + u" " + word;
      // An empty line is not stored here, so a word too wide for any line does not leave a blank
      // one before it.
      if (!line.empty() && UiTextWidth(longer, pixels) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = longer;
      }
      at = space + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

void PaintStatic(HWND hwnd, ControlState& state) {
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  PaintWindow(hwnd, kDialogFace, [&](Frame& frame) {
    if ((style & kTypeMask) == SS_ICON) {
      std::shared_ptr<const IconImage> image = state.icon ? GetIconImage(state.icon) : nullptr;
      if (!image)
        return;
      Picture picture;
      picture.width = image->width;
      picture.height = image->height;
      picture.pixels.resize(image->pixels.size());
      for (size_t i = 0; i < image->pixels.size(); ++i) {
        const uint32_t p = image->pixels[i];
        const uint32_t a = p >> 24;
        // Icon pixels carry straight alpha and a Picture takes premultiplied ones. Adding 127
        // rounds to the nearest step: a channel of 200 at alpha 128 becomes 25727 / 255, which is
        // 100.
        auto pre = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255; };
        picture.pixels[i] = a << 24 | pre(16) << 16 | pre(8) << 8 | pre(0);
      }
      frame.Draw(picture, 0, 0);
      return;
    }
    const int pixels = FontPixels(state);
    const FontMetrics metrics = UiFontMetrics(pixels);
    int top = 0;
    for (const std::u16string& line : WrapText(TextOf(hwnd), frame.width(), pixels)) {
      const int line_width = UiTextWidth(line, pixels);
      // Each line is centred by its own width: 40 in a frame of 100 starts at 30 and has 70 to
      // draw in.
      const int x = (style & kTypeMask) == SS_CENTER ? (frame.width() - line_width) / 2 : 0;
      frame.DrawText(line, x, top + metrics.ascent, pixels, kText, frame.width() - x);
      top += metrics.height;
    }
  });
}

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* state = new ControlState;
    SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(state));
    // An icon static loads the icon its text names from its module.
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // For an icon static the window name is the icon's resource name, not text to show. If no file
    // or icon comes of it, the static paints only its background until STM_SETICON gives it one.
    if ((static_cast<DWORD>(create->style) & kTypeMask) == SS_ICON && create->lpszName) {
      const std::u16string file = IconResourceFile(create->hInstance, create->lpszName);
      if (!file.empty()) {
        state->icon = static_cast<HICON>(
            LoadImageW(nullptr, file.c_str(), IMAGE_ICON, kIconSize, kIconSize, LR_LOADFROMFILE));
        state->owns_icon = state->icon != nullptr;
      }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  ControlState* state = StateOf(hwnd);
  if (!state)
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (std::optional<LRESULT> handled = CommonMessage(hwnd, state, msg, wParam, lParam))
    return *handled;
  switch (msg) {
    case STM_SETICON: {
      HICON previous = state->icon;
      // An icon the static loaded is destroyed here and null returned, so the sender never gets a
      // dead handle; an icon set by an earlier message is handed back alive.
      if (state->owns_icon && previous) {
        DestroyIcon(previous);
        previous = nullptr;
      }
      state->icon = reinterpret_cast<HICON>(wParam);
      state->owns_icon = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_PAINT:
      PaintStatic(hwnd, *state);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterControlClasses() {
  static std::once_flag once;
  // Repeated calls, from several threads too, register the classes once.
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    // Room for the ControlState pointer that StateOf reads at offset 0.
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpfnWndProc = ButtonProc;
    wc.lpszClassName = kButtonClass;
    RegisterClassExW(&wc);
    wc.lpfnWndProc = StaticProc;
    wc.lpszClassName = kStaticClass;
    RegisterClassExW(&wc);
  });
}

bool ButtonHasShield(HWND button) {
  // The window must be one of these controls: in another class the same slot may be missing or
  // hold something else.
  ControlState* state = StateOf(button);
  return state && state->shield;
}

}  // namespace ovp
