#pragma once

// Icons and cursors loaded from files (.ico and .cur: one or more images,
// each a bitmap with its mask or a PNG). A handle holds the decoded image of
// the size asked for, for a display back end to show. Any thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/win_types.h"

constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_LOADFROMFILE = 0x00000010;
constexpr UINT LR_DEFAULTSIZE = 0x00000040;

// The cursor of a ".cur" file at the platform's cursor size, 32 by 32 (its
// nearest image, scaled when it differs); null when the file is missing or
// not a cursor.
HCURSOR LoadCursorFromFileW(LPCWSTR path);
// Only LR_LOADFROMFILE is served: |name| is the file's path. The image
// nearest |cx| by |cy| (0 with LR_DEFAULTSIZE or without sizes: the
// largest), scaled to that size when it differs.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
BOOL DestroyCursor(HCURSOR cursor);
BOOL DestroyIcon(HICON icon);

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
// The bitmaps of an icon or cursor, new ones the caller deletes. A cursor
// loaded from a file has a 32-bit colour bitmap (premultiplied, alpha in
// the top byte) and a mask of its size, white where it is transparent. A
// system cursor is monochrome, as the platform's own are: no colour bitmap,
// and a mask twice its height, the AND mask above the XOR image. FALSE for
// a handle of neither kind.
BOOL GetIconInfo(HICON icon, ICONINFO* info);

namespace ovp {

// Pixels of an icon or cursor: 32-bit non-premultiplied ARGB (alpha in the
// most significant byte), rows top to bottom.
struct IconImage {
  int width = 0;
  int height = 0;
  int hot_x = 0;
  int hot_y = 0;
  std::vector<uint32_t> pixels;
};

// The image behind a handle of LoadCursorFromFileW or LoadImageW; null for
// any other handle (the system cursors included).
std::shared_ptr<const IconImage> GetIconImage(HICON icon);

// Decodes the image of an icon or cursor file's bytes nearest the size
// (0 x 0: the largest); null when they are not one. |is_cursor| says which
// kind the file must be.
std::shared_ptr<IconImage> DecodeIconFile(const std::vector<uint8_t>& bytes, bool is_cursor,
                                          int width, int height);

// Handles loaded from files and not yet destroyed, for tests that check
// nothing leaks.
int LiveIcons();

}  // namespace ovp
