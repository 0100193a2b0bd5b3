/*
 * Keeps device contexts, bitmaps and fonts in the tables of one shared record, behind one mutex,
 * and gives callers numbers as handles. A memory context works on the pixels of the bitmap
 * selected into it, while drawing to a window's context is passed to the window back end. The
 * usual order is to create a context and a bitmap, select, draw or copy, select the old bitmap
 * back, then delete both, because a selected bitmap cannot be deleted. The mutex is not recursive,
 * so functions that lock it call each other and the back end only while it is free.
 */
#include "platform/win32/gdi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/monitor.h"
#include "platform/win32/window_painter.h"
#include "platform/win32/window_backend.h"

namespace ovp {
namespace {

// Holds four bytes a pixel, whatever bits_per_pixel says, in rows of width * 4 bytes without
// padding.
struct Bitmap {
  int width = 0;
  int height = 0;
  // Must not be resized once the bitmap has a handle: CreateDIBSection gives its caller a pointer
  // straight into this storage.
  std::vector<uint8_t> pixels;
  // The one context that holds the bitmap, or null. It has to agree with that context's
  // |selected|, as DeleteObject and SelectObject refuse a bitmap by this field alone.
  HDC selected_in = nullptr;
  WORD bits_per_pixel = 32;
};

struct DeviceContext {
  // True for every context from GetDC, a window's included; only a null |window| marks the screen
  // itself. False means a memory context.
  bool screen = false;
  HWND window = nullptr;
  int map_mode = MM_TEXT;
  HGDIOBJ selected = nullptr;  // the bitmap now selected
  HGDIOBJ font = nullptr;      // null: the stock GUI font
};

struct Font {
  int pixel_size = 0;
  LONG weight = FW_NORMAL;
};

// The stock GUI font: 8 points at 96 dots an inch.
constexpr int kStockFontPixels = 11;
// This handle has no entry in the font table, so code that accepts fonts has to compare against it
// separately.
const HGDIOBJ kStockFont = reinterpret_cast<HGDIOBJ>(uintptr_t{0x4b000011});

// The stock 1 x 1 bitmap every new memory context starts with.
Bitmap* StockBitmap() {
  // Shared by all memory contexts, with its own address as its handle. It is not in the bitmap
  // table and its selected_in stays null, so it can be in many contexts at once.
  static auto* stock = new Bitmap{1, 1, std::vector<uint8_t>(4), nullptr};
  return stock;
}

struct Gdi {
  std::mutex mutex;
  std::map<HDC, DeviceContext> dcs;
  std::map<HGDIOBJ, std::unique_ptr<Bitmap>> bitmaps;
  std::map<HGDIOBJ, Font> fonts;
  // One counter serves contexts, bitmaps and fonts, so a number stands in one table at most and
  // SelectObject and DeleteObject can tell the kinds apart by lookup. It is raised by 4 before
  // use: the first handle is 0x50004.
  uintptr_t next = 0x50000;
};

// Under the lock.
int PixelsOf(Gdi& g, HGDIOBJ font) {
  // Null, the stock font and deleted handles all miss the table and so get the stock size.
  auto it = g.fonts.find(font);
  return it == g.fonts.end() ? kStockFontPixels : it->second.pixel_size;
}

Gdi& State() {
  static auto* gdi = new Gdi();
  return *gdi;
}

// The pixel size of the font selected into |dc|, or -1 for no such DC.
int SelectedFontPixels(HDC dc) {
  Gdi& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  return it == g.dcs.end() ? -1 : PixelsOf(g, it->second.font);
}

// The shared brushes and their colours (0x00BBGGRR).
struct Brush {
  uintptr_t handle;
  DWORD rgb;
};
// GetStockObject and GetSysColorBrush pick entries 0, 1 and 2 by position, so the order must stay.
constexpr Brush kBrushes[] = {
    {0x4b000000, 0x00FFFFFF},  // WHITE_BRUSH
    {0x4b000004, 0x00000000},  // BLACK_BRUSH
    {0x4b000105, 0x00FFFFFF},  // the window colour
};

// Matches by handle, not by colour: the white brush and the window colour are equal in colour but
// remain two brushes.
const Brush* FindBrush(HBRUSH brush) {
  for (const Brush& b : kBrushes) {
    if (reinterpret_cast<HBRUSH>(b.handle) == brush)
      return &b;
  }
  return nullptr;
}

// A 32-bit bitmap above this many pixels is refused (as a failed
// allocation would be): 16384 x 16384.
constexpr int64_t kMaxPixels = int64_t{16384} * 16384;

}  // namespace

// Takes the lock itself, so it must not be called with the lock held.
HWND WindowOfDC(HDC dc) {
  Gdi& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  return it == g.dcs.end() ? nullptr : it->second.window;
}

HBITMAP CreateBitmapFromRows(int width, int height, WORD bits_per_pixel, const uint32_t* pixels) {
  // The product is taken in 64 bits, since 65536 x 65536 would overflow an int before the limit
  // could refuse it.
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels || !pixels ||
      (bits_per_pixel != 1 && bits_per_pixel != 32))
    return nullptr;
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bits_per_pixel = bits_per_pixel;
  bitmap->pixels.resize(static_cast<size_t>(width) * height * 4);
  // The rows are copied before the handle exists, so the caller may free |pixels| as soon as this
  // returns.
  std::memcpy(bitmap->pixels.data(), pixels, bitmap->pixels.size());
  Gdi& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(g.next += 4);
  g.bitmaps[handle] = std::move(bitmap);
  return reinterpret_cast<HBITMAP>(handle);
}

int LiveGdiObjects() {
  Gdi& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  // Stock objects have no table entries and do not count.
  return static_cast<int>(g.dcs.size() + g.bitmaps.size() + g.fonts.size());
}

int FontPixelSize(HFONT font) {
  Gdi& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  return PixelsOf(g, font);
}

// An unknown context gets the stock size here, whereas the text functions below fail for one.
int DcFontPixelSize(HDC dc) {
  const int pixels = SelectedFontPixels(dc);
  return pixels < 0 ? kStockFontPixels : pixels;
}

}  // namespace ovp

using ovp::State;

// Every call makes a new context, even for the same window, and each needs its own ReleaseDC.
HDC GetDC(HWND hwnd) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  HDC dc = reinterpret_cast<HDC>(g.next += 4);
  g.dcs[dc].screen = true;
  g.dcs[dc].window = hwnd;
  return dc;
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font)
    return nullptr;
  ovp::Font made;
  // The sign is dropped, so -16 and 16 both make a 16-pixel font, and 0 asks for the stock size.
  made.pixel_size = font->lfHeight < 0 ? -font->lfHeight : font->lfHeight;
  if (made.pixel_size == 0)
    made.pixel_size = ovp::kStockFontPixels;
  made.weight = font->lfWeight ? font->lfWeight : FW_NORMAL;
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(g.next += 4);
  g.fonts[handle] = made;
  return reinterpret_cast<HFONT>(handle);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  // Null text is accepted only with a count of 0, which measures an empty run.
  if (!size || count < 0 || (!text && count > 0))
    return FALSE;
  const int pixels = ovp::SelectedFontPixels(dc);
  if (pixels < 0)
    return FALSE;
  // |count| sets the length, so the text needs no terminator.
  const std::u16string run(text ? text : u"", static_cast<size_t>(count));
  size->cx = ovp::UiTextWidth(run, pixels);
  size->cy = ovp::UiFontMetrics(pixels).height;
  return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  if (!metrics)
    return FALSE;
  const int pixels = ovp::SelectedFontPixels(dc);
  if (pixels < 0)
    return FALSE;
  const ovp::FontMetrics m = ovp::UiFontMetrics(pixels);
  *metrics = TEXTMETRICW{m.height, m.ascent, m.descent, m.average_width};
  // A height of 0 is reported as failure, though |metrics| has been written by then.
  return m.height > 0;
}

HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case DEFAULT_GUI_FONT:
      return ovp::kStockFont;
    case WHITE_BRUSH:
      return reinterpret_cast<HGDIOBJ>(ovp::kBrushes[0].handle);
    case BLACK_BRUSH:
      return reinterpret_cast<HGDIOBJ>(ovp::kBrushes[1].handle);
  }
  return nullptr;
}

HBRUSH GetSysColorBrush(int index) {
  return index == COLOR_WINDOW ? reinterpret_cast<HBRUSH>(ovp::kBrushes[2].handle) : nullptr;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  const ovp::Brush* b = ovp::FindBrush(brush);
  if (!b || !rect)
    return 0;
  // Looked up before the lock is taken below, because WindowOfDC takes the same mutex; the back
  // end is likewise called without it.
  if (HWND window = ovp::WindowOfDC(dc)) {
    ovp::GetWindowBackend().FillRect(window, *rect, b->rgb);
    return 1;
  }
  // A memory context: its bitmap's pixels, cut to the bitmap. GDI leaves
  // the fourth byte 0.
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end() || it->second.screen)
    return 0;
  // The stock bitmap is not in the table, so filling a memory context with no bitmap of its own
  // selected returns 0.
  auto bm = g.bitmaps.find(it->second.selected);
  if (bm == g.bitmaps.end())
    return 0;
  ovp::Bitmap& target = *bm->second;
  // The brush holds 0x00BBGGRR while pixels are stored blue first: 0x00FF8000 becomes the bytes
  // FF, 80, 00, 00.
  const uint8_t pixel[4] = {static_cast<uint8_t>(b->rgb >> 16), static_cast<uint8_t>(b->rgb >> 8),
                            static_cast<uint8_t>(b->rgb), 0};
  // The right and bottom edges are exclusive. Columns -2 to 3 are cut to x0 = 0 and x1 = 3,
  // filling columns 0, 1 and 2. A rectangle wholly outside fills nothing and still returns 1.
  const int x0 = std::max<int>(0, rect->left), y0 = std::max<int>(0, rect->top);
  const int x1 = std::min<int>(target.width, rect->right);
  const int y1 = std::min<int>(target.height, rect->bottom);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x)
      std::memcpy(&target.pixels[(static_cast<size_t>(y) * target.width + x) * 4], pixel, 4);
  }
  return 1;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  (void)hwnd;
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  // Only contexts from GetDC are released here; memory contexts belong to DeleteDC, which in turn
  // refuses these.
  if (it == g.dcs.end() || !it->second.screen)
    return 0;
  g.dcs.erase(it);
  return 1;
}

HDC CreateCompatibleDC(HDC dc) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  // A null |dc| is allowed, but a handle that is not null must name a live context.
  if (dc && !g.dcs.count(dc))
    return nullptr;
  HDC made = reinterpret_cast<HDC>(g.next += 4);
  g.dcs[made].selected = ovp::StockBitmap();
  return made;
}

BOOL DeleteDC(HDC dc) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end() || it->second.screen)
    return FALSE;
  // The bitmap outlives its context. Without clearing this mark DeleteObject would go on refusing
  // it, with no context left to select it out of.
  auto bm = g.bitmaps.find(it->second.selected);
  if (bm != g.bitmaps.end())
    bm->second->selected_in = nullptr;
  g.dcs.erase(it);
  return TRUE;
}

HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset) {
  (void)dc;
  (void)offset;
  // Cleared first, so that no failure below leaves the caller with an old pointer.
  if (bits)
    *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section)
    return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0)
    return nullptr;
  int64_t width = h.biWidth;
  // Widened before the sign is changed, because the most negative LONG has no positive
  // counterpart.
  int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : h.biHeight;
  if (width * height > ovp::kMaxPixels)
    return nullptr;
  auto bitmap = std::make_unique<ovp::Bitmap>();
  bitmap->width = static_cast<int>(width);
  bitmap->height = static_cast<int>(height);
  bitmap->pixels.assign(static_cast<size_t>(width * height * 4), 0);
  // Points into the vector's own storage, which stays in place when the owning pointer moves into
  // the table. It is valid until DeleteObject.
  if (bits)
    *bits = bitmap->pixels.data();
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(g.next += 4);
  g.bitmaps[handle] = std::move(bitmap);
  return reinterpret_cast<HBITMAP>(handle);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end())
    return nullptr;
  // Fonts are tried before the screen test below, since any context takes a font but only memory
  // contexts take bitmaps.
  if (object == ovp::kStockFont || g.fonts.count(object)) {
    // A null font stands for the stock one inside the record, but callers are given its real
    // handle, so they can pass the answer back to restore it.
    HGDIOBJ previous = it->second.font ? it->second.font : ovp::kStockFont;
    it->second.font = object == ovp::kStockFont ? nullptr : object;
    return previous;
  }
  if (it->second.screen)
    return nullptr;
  ovp::Bitmap* incoming = nullptr;
  if (object == ovp::StockBitmap()) {
    incoming = ovp::StockBitmap();
  } else {
    auto bm = g.bitmaps.find(object);
    if (bm == g.bitmaps.end())
      return nullptr;
    // A bitmap can be selected into one context at a time.
    if (bm->second->selected_in && bm->second->selected_in != dc)
      return nullptr;
    incoming = bm->second.get();
  }
  HGDIOBJ previous = it->second.selected;
  // The old bitmap is let go before the new one is claimed. When both are the same bitmap, its
  // mark is cleared and then set again; the other order would leave it unmarked while selected.
  auto old = g.bitmaps.find(previous);
  if (old != g.bitmaps.end())
    old->second->selected_in = nullptr;
  if (incoming != ovp::StockBitmap())
    incoming->selected_in = dc;
  it->second.selected = object;
  return previous;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto bm = g.bitmaps.find(object);
  if (bm == g.bitmaps.end())
    return 0;
  // A null |out| asks for the size needed, whatever |size| says.
  if (!out)
    return static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP)))
    return 0;
  const ovp::Bitmap& b = *bm->second;
  // bmType and bmBits stay zero, so the pixels cannot be reached this way. For a width of 17 the
  // row size comes to 4 bytes at 1 bit a pixel, from two 16-bit units, and 68 at 32 bits.
  BITMAP info{};
  info.bmWidth = b.width;
  info.bmHeight = b.height;
  // Rows of GDI bitmaps are padded to 16 bits.
  info.bmWidthBytes = b.bits_per_pixel == 1 ? ((b.width + 15) / 16) * 2 : b.width * 4;
  info.bmPlanes = 1;
  info.bmBitsPixel = b.bits_per_pixel;
  std::memcpy(out, &info, sizeof info);
  return static_cast<int>(sizeof info);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  if (!info || usage != DIB_RGB_COLORS)
    return 0;
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (!g.dcs.count(dc))
    return 0;
  auto bm = g.bitmaps.find(reinterpret_cast<HGDIOBJ>(bitmap));
  if (bm == g.bitmaps.end())
    return 0;
  const ovp::Bitmap& b = *bm->second;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // No scaling or conversion: the header must ask for 32 bits and the bitmap's own width, and
  // below for its full height, even when only some rows are wanted.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biWidth != b.width)
    return 0;
  const int height = std::abs(static_cast<int>(h.biHeight));
  if (height != b.height || start >= static_cast<UINT>(height))
    return 0;
  if (!bits)
    return static_cast<int>(lines);
  const bool bottom_up = h.biHeight > 0;
  // Cut to the bitmap: with 10 rows, a start of 8 and 5 lines, end is 10 and two rows are copied.
  const UINT end = std::min<UINT>(start + lines, static_cast<UINT>(height));
  const size_t row_bytes = static_cast<size_t>(b.width) * 4;
  for (UINT r = start; r < end; ++r) {
    // Row r of the output, in the order the header asks for.
    const size_t source_row = bottom_up ? static_cast<size_t>(height - 1 - r) : r;
    // The output begins with row |start| at the front of |bits|, so the buffer needs room only for
    // the rows asked for. In a bottom-up copy of 10 rows, r = 0 reads stored row 9.
    std::memcpy(static_cast<uint8_t*>(bits) + (r - start) * row_bytes,
                &b.pixels[source_row * row_bytes], row_bytes);
  }
  return static_cast<int>(end - start);
}

BOOL DeleteObject(HGDIOBJ object) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (object == ovp::kStockFont)
    return TRUE;
  // Unlike a bitmap, a font is deleted even while selected.
  if (g.fonts.erase(object)) {
    // A context that still holds it falls back to the stock font.
    for (auto& [handle, dc] : g.dcs) {
      if (dc.font == object)
        dc.font = nullptr;
    }
    return TRUE;
  }
  auto bm = g.bitmaps.find(object);
  // A bitmap still selected into a context cannot be deleted.
  if (bm == g.bitmaps.end() || bm->second->selected_in)
    return FALSE;
  // Frees the pixels, so a pointer obtained from CreateDIBSection ends here.
  g.bitmaps.erase(bm);
  return TRUE;
}

// The mode is only remembered; FillRect and BitBlt count in pixels whatever it is. 0 means an
// unknown context.
int SetMapMode(HDC dc, int mode) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  if (it == g.dcs.end())
    return 0;
  int old = it->second.map_mode;
  it->second.map_mode = mode;
  return old;
}

int GetMapMode(HDC dc) {
  auto& g = State();
  std::lock_guard<std::mutex> lock(g.mutex);
  auto it = g.dcs.find(dc);
  return it == g.dcs.end() ? 0 : it->second.map_mode;
}

int GetDeviceCaps(HDC dc, int index) {
  {
    // The lock covers only the check of the handle and is dropped before the monitor functions are
    // called.
    auto& g = State();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!g.dcs.count(dc))
      return 0;
  }
  // The answers describe the primary monitor for any live context, memory contexts included.
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  switch (index) {
    case HORZRES:
      return info.rcMonitor.right - info.rcMonitor.left;
    case VERTRES:
      return info.rcMonitor.bottom - info.rcMonitor.top;
    case BITSPIXEL:
      return ovp::PrimaryBitsPerPixel();
    case PLANES:
      return 1;
  }
  return 0;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (rop != SRCCOPY || width <= 0 || height <= 0)
    return FALSE;
  auto& g = State();
  // A unique_lock, because two of the paths below must drop it before they call the back end.
  std::unique_lock<std::mutex> lock(g.mutex);
  auto d = g.dcs.find(dest);
  auto s = g.dcs.find(source);
  if (d == g.dcs.end() || s == g.dcs.end())
    return FALSE;
  // Finds the pixels behind a memory context, and null for any context from GetDC. The stock
  // bitmap is tested by address, since the table does not hold it.
  auto bitmap_of = [&](const ovp::DeviceContext& dc) -> ovp::Bitmap* {
    if (dc.screen)
      return nullptr;
    if (dc.selected == ovp::StockBitmap())
      return ovp::StockBitmap();
    auto it = g.bitmaps.find(dc.selected);
    return it == g.bitmaps.end() ? nullptr : it->second.get();
  };
  ovp::Bitmap* from = bitmap_of(s->second);
  ovp::Bitmap* to = bitmap_of(d->second);
  // Only the screen itself can be read from; a window's context as the source matches no path and
  // ends in FALSE.
  const bool from_screen = s->second.screen && !s->second.window;
  const HWND to_window = d->second.screen ? d->second.window : nullptr;
  if (from && to) {
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const int fx = sx + col, fy = sy + row, tx = x + col, ty = y + row;
        // Each pixel is clipped against both bitmaps. With sx = -1, column 0 would read column -1
        // and is skipped, leaving that destination pixel as it was, and column 1 reads column 0.
        if (fx < 0 || fy < 0 || fx >= from->width || fy >= from->height || tx < 0 || ty < 0 ||
            tx >= to->width || ty >= to->height)
          continue;
        std::memcpy(&to->pixels[(static_cast<size_t>(ty) * to->width + tx) * 4],
                    &from->pixels[(static_cast<size_t>(fy) * from->width + fx) * 4], 4);
      }
    }
    return TRUE;
  }
  if (from_screen && to) {
    // Read outside the lock: the back end calls into the window table.
    std::vector<uint32_t> read(static_cast<size_t>(width) * height, 0xFF000000u);
    lock.unlock();
    // The buffer starts as opaque black, so pixels the back end does not write come out black.
    ovp::GetWindowBackend().ReadScreen(RECT{sx, sy, sx + width, sy + height}, read.data());
    lock.lock();
    // While the lock was free another thread may have deleted the context or changed its bitmap,
    // so |d| and |to| can no longer be used and the target is looked up afresh.
    auto again = g.dcs.find(dest);
    ovp::Bitmap* target = again == g.dcs.end() ? nullptr : bitmap_of(again->second);
    if (!target)
      return FALSE;
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        const int tx = x + col, ty = y + row;
        if (tx < 0 || ty < 0 || tx >= target->width || ty >= target->height)
          continue;
        std::memcpy(&target->pixels[(static_cast<size_t>(ty) * target->width + tx) * 4],
                    &read[static_cast<size_t>(row) * width + col], 4);
      }
    }
    return TRUE;
  }
  if (from && to_window) {
    // Clipped to the source; the window clips the rest.
    const int x0 = std::max(0, -sx), y0 = std::max(0, -sy);
    // With sx = -2, a width of 10 and a source 5 wide, x0 is 2 and x1 is 7: the five source
    // columns are drawn from x + 2 on.
    const int x1 = std::min(width, from->width - sx), y1 = std::min(height, from->height - sy);
    if (x1 <= x0 || y1 <= y0)
      return TRUE;
    // The pixels are copied out because the source bitmap may be deleted by another thread once
    // the lock is dropped for the back end.
    std::vector<uint32_t> copy(static_cast<size_t>(x1 - x0) * (y1 - y0));
    for (int row = y0; row < y1; ++row) {
      std::memcpy(&copy[static_cast<size_t>(row - y0) * (x1 - x0)],
                  &from->pixels[(static_cast<size_t>(sy + row) * from->width + sx + x0) * 4],
                  static_cast<size_t>(x1 - x0) * 4);
    }
    lock.unlock();
    ovp::GetWindowBackend().DrawPixels(to_window, x + x0, y + y0, x1 - x0, y1 - y0, copy.data(),
                                       x1 - x0);
    return TRUE;
  }
  return FALSE;
}

namespace ovp {
namespace {

// A 32-bit top-down DIB section of |width| x |height| selected into a new
// memory context; everything is given back when it goes.
struct MemoryBitmap {
  MemoryBitmap(HDC compatible, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative for rows that run top-down, the order in which the functions below copy them.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc = CreateCompatibleDC(compatible);
    bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap)
      old = SelectObject(dc, bitmap);
  }
  ~MemoryBitmap() {
    // The order matters: DeleteObject refuses a selected bitmap, so the old one must go back in
    // first or the new one would leak.
    if (old)
      SelectObject(dc, old);
    if (bitmap)
      DeleteObject(bitmap);
    if (dc)
      DeleteDC(dc);
  }
  // A copy would give the same handles back twice.
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  bool ok() const { return bitmap && bits; }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  void* bits = nullptr;
};

}  // namespace

bool DrawPixelsToDC(HDC dc, int x, int y, int width, int height, const uint32_t* pixels, int pitch) {
  if (pitch == 0)
    pitch = width;
  // Rows may lie further apart than |width| but must not overlap.
  if (width <= 0 || height <= 0 || !pixels || pitch < width)
    return false;
  // A window's context: the copies through a memory bitmap would give the
  // window the same pixels.
  if (HWND window = WindowOfDC(dc)) {
    GetWindowBackend().DrawPixels(window, x, y, width, height, pixels, pitch);
    return true;
  }
  // The screen's context also comes this way, but BitBlt has no path from memory to the screen, so
  // the result is false.
  MemoryBitmap memory(dc, width, height);
  if (!memory.ok())
    return false;
  // Packs the rows together: with a pitch of 10 and a width of 4, row 2 is read from pixel 20 and
  // written to pixel 8.
  for (int row = 0; row < height; ++row)
    std::memcpy(static_cast<uint32_t*>(memory.bits) + static_cast<size_t>(row) * width,
                pixels + static_cast<size_t>(row) * pitch, static_cast<size_t>(width) * 4);
  return BitBlt(dc, x, y, width, height, memory.dc, 0, 0, SRCCOPY) != FALSE;
}

bool ReadScreenPixels(int x, int y, int width, int height, uint32_t* pixels) {
  if (width <= 0 || height <= 0 || !pixels)
    return false;
  HDC screen = GetDC(nullptr);
  bool read = false;
  {
    // The inner block makes the memory context and its bitmap go before the screen's context is
    // released. |pixels| is written only when the copy succeeded.
    MemoryBitmap memory(screen, width, height);
    if (memory.ok() && BitBlt(memory.dc, 0, 0, width, height, screen, x, y, SRCCOPY)) {
      std::memcpy(pixels, memory.bits, static_cast<size_t>(width) * height * 4);
      read = true;
    }
  }
  ReleaseDC(nullptr, screen);
  return read;
}

}  // namespace ovp
