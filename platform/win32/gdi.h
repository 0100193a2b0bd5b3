#pragma once

// The little of GDI the program uses: device contexts, 32-bit DIB sections
// selected into memory contexts, and the screen's capabilities. Memory only;
// nothing here draws.

#include <cstdint>

#include "platform/win32/win_types.h"

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows run top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// What GetObjectW tells of a bitmap.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr int MM_TEXT = 1;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;

// Stock objects and system colours (the brushes are shared; deleting one
// does nothing).
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int COLOR_WINDOW = 5;
HGDIOBJ GetStockObject(int index);
HBRUSH GetSysColorBrush(int index);

// Fonts. Every face is the pinned UI font (window_painter.h): a font is
// its em height in pixels (the size of lfHeight, which may be negative as
// the platform writes character heights) and its weight. The stock GUI
// font, which every context starts with, is the platform's 8-point dialog
// font at 96 dots an inch: 11 pixels.
struct LOGFONTW {
  LONG lfHeight;
  LONG lfWeight;
  WCHAR lfFaceName[32];
};
struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmAveCharWidth;
};
constexpr int DEFAULT_GUI_FONT = 17;
constexpr LONG FW_NORMAL = 400;
HFONT CreateFontIndirectW(const LOGFONTW* font);
// The extent of |count| characters of |text| in the context's font.
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);

// A null window gives the screen's context.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Only 32-bit uncompressed bitmaps; the pixels are zeroed.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A font is selected into any context; a bitmap only into a memory one.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Only bitmaps: fills a BITMAP and answers its size, 0 for other objects.
int GetObjectW(HGDIOBJ object, int size, void* out);
// Rows |start| to |start| + |lines| of |bitmap| as 32-bit BI_RGB pixels,
// bottom-up for a positive biHeight (top-down for a negative one); a
// monochrome bitmap's pixels come as 0 (black) or 0x00FFFFFF (white).
// Answers the rows copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage);
BOOL DeleteObject(HGDIOBJ object);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
int GetDeviceCaps(HDC dc, int index);
// Fills the rectangle of a window's context with a brush's colour (on the
// display, when a back end shows the window), or of a memory context's
// bitmap.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

// Raster operations: only the plain copy.
constexpr DWORD SRCCOPY = 0x00CC0020;
// Copies |width| x |height| pixels from (sx, sy) of |source| to (x, y) of
// |dest|, both clipped to their bitmaps: a memory context's bitmap to a
// window's context (shown when a display back end shows the window), the
// screen's context (GetDC(null)) to a memory context (the pixels on the
// display; black without one), or one memory context to another.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
// Drawing here is done when its call returns.
inline BOOL GdiFlush() {
  return TRUE;
}

namespace ovp {

// The window of a context from GetDC or BeginPaint; null for memory and
// screen contexts and unknown handles.
HWND WindowOfDC(HDC dc);

// Draws |width| x |height| pixels (0xAARRGGBB, alpha ignored, rows top down,
// |pitch| pixels apart, or |width| when 0) at (x, y) of |dc|: straight into
// a window's context, otherwise through a 32-bit DIB section in a memory
// context.
bool DrawPixelsToDC(HDC dc, int x, int y, int width, int height, const uint32_t* pixels, int pitch = 0);
// Reads the screen's pixels at (x, y) into |pixels| (0xFFRRGGBB, rows top
// down) through the screen's context; black where there is no display.
bool ReadScreenPixels(int x, int y, int width, int height, uint32_t* pixels);

// A bitmap of |width| x |height| pixels (0x00RRGGBB or 0xAARRGGBB, rows top
// down) with the given bit depth: 1 for a mask (every pixel 0 or
// 0x00FFFFFF), 32 for colour. Deleted with DeleteObject.
HBITMAP CreateBitmapFromRows(int width, int height, WORD bits_per_pixel, const uint32_t* pixels);

// Device contexts not yet deleted or released, and bitmaps and fonts not
// yet deleted, for tests that check nothing leaks.
int LiveGdiObjects();

// The em height in pixels of a font handle (the stock font's for an
// unknown one), and of the font selected into |dc|.
int FontPixelSize(HFONT font);
int DcFontPixelSize(HDC dc);

}  // namespace ovp
