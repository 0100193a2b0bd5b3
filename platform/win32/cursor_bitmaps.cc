// The bitmaps behind cursors (GetIconInfo): those of cursor files from their
// decoded pixels, and the system cursors' own monochrome shapes, drawn here
// as the platform's cursors are made: an AND mask and an XOR image.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/icons.h"
#include "platform/win32/user.h"

namespace ovp {
namespace {

// Both sides of a system cursor, in pixels. Every shape in kShapes fits inside it, and so must a
// new one, since MonochromeRows doesn't read rows or columns past this size.
constexpr int kSystemCursorSize = 32;

// One system cursor: rows top down, '.' transparent (AND 1, XOR 0), '#'
// black (AND 0, XOR 0), 'o' white (AND 0, XOR 1), 'x' inverting the screen
// (AND 1, XOR 1). Rows and columns not given are transparent.
struct SystemCursorShape {
  // The value matched against SystemCursorId, the same number as the IDC_ constant noted beside
  // each shape.
  uintptr_t id;
  // The hot spot counts from the top left of the drawing, so adding a leading row or column to a
  // shape means moving it too.
  int hot_x;
  int hot_y;
  std::vector<std::string_view> rows;
};

// Rows may differ in length, and trailing transparent pixels are left out. Leading ones must be
// written as dots, because a row's first character is column 0.
const SystemCursorShape kShapes[] = {
    {32512,  // IDC_ARROW
     0,
     0,
     {"#",
      "##",
      "#o#",
      "#oo#",
      "#ooo#",
      "#oooo#",
      "#ooooo#",
      "#oooooo#",
      "#ooooooo#",
      "#oooooooo#",
      "#ooooo#####",
      "#oo#oo#",
      "#o#.#oo#",
      "##..#oo#",
      "#....#oo#",
      ".....#oo#",
      "......##"}},
    {32513,  // IDC_IBEAM
     4,
     8,
     {"xxx.xxx", "...x...", "...x...", "...x...", "...x...", "...x...", "...x...", "...x...",
      "...x...", "...x...", "...x...", "...x...", "...x...", "...x...", "...x...", "...x...",
      "xxx.xxx"}},
    {32649,  // IDC_HAND
     5,
     0,
     {".....##",
      "....#oo#",
      "....#oo#",
      "....#oo#",
      "....#oo#",
      "....#oo###",
      "....#oo#oo###",
      "....#oo#oo#oo##",
      ".##.#oo#oo#oo#o#",
      "#oo##oooooooo#o#",
      "#ooo#ooooooooooo#",
      ".#oo#ooooooooooo#",
      "..#oooooooooooooo#",
      "..#ooooooooooooo#",
      "...#oooooooooooo#",
      "...#ooooooooooo#",
      "....#oooooooooo#",
      "....#oooooooooo#",
      ".....#oooooooo#",
      ".....##########"}},
    {32646,  // IDC_SIZEALL
     10,
     10,
     {"..........#",
      ".........#o#",
      "........#ooo#",
      ".......#ooooo#",
      "......####o####",
      ".....#...#o#...#",
      "....##...#o#...##",
      "...#o#####o#####o#",
      "..#ooooooooooooooo#",
      "...#o#####o#####o#",
      "....##...#o#...##",
      ".....#...#o#...#",
      "......####o####",
      ".......#ooooo#",
      "........#ooo#",
      ".........#o#",
      "..........#"}},
    {32644,  // IDC_SIZEWE
     10,
     4,
     {"....#...........#",
      "...##...........##",
      "..#o#############o#",
      ".#ooooooooooooooooo#",
      "..#o#############o#",
      "...##...........##",
      "....#...........#"}},
};

// A linear search by id. Null means no shape is drawn here for that id, and GetIconInfo then looks
// for a decoded image instead.
const SystemCursorShape* ShapeOf(uintptr_t id) {
  for (const SystemCursorShape& shape : kShapes) {
    if (shape.id == id)
      return &shape;
  }
  return nullptr;
}

constexpr uint32_t kWhite = 0x00FFFFFF;

// The AND mask above the XOR image, kSystemCursorSize wide and twice as high.
std::vector<uint32_t> MonochromeRows(const SystemCursorShape& shape) {
  // Pixel (x, y) has its AND value at y * 32 + x and its XOR value 32 rows further down. The 'o'
  // at column 1 of the arrow's row 2 gives 0 at index 65 and white at index 1089.
  const int size = kSystemCursorSize;
  std::vector<uint32_t> rows(static_cast<size_t>(size) * size * 2, 0);
  for (int y = 0; y < size; ++y) {
    // Rows below the drawing read as empty, and the column test below turns what is missing from a
    // short row into '.', so shapes need no padding.
    const std::string_view row = y < static_cast<int>(shape.rows.size()) ? shape.rows[static_cast<size_t>(y)] : "";
    for (int x = 0; x < size; ++x) {
      const char c = x < static_cast<int>(row.size()) ? row[x] : '.';
      const bool and_bit = c == '.' || c == 'x';
      const bool xor_bit = c == 'o' || c == 'x';
      rows[static_cast<size_t>(y) * size + x] = and_bit ? kWhite : 0;
      rows[static_cast<size_t>(y + size) * size + x] = xor_bit ? kWhite : 0;
    }
  }
  return rows;
}

}  // namespace
}  // namespace ovp

// Fills |info| with bitmaps that the caller owns and must delete. System cursors are tried first
// and come back with a mask alone; other handles need a decoded image and get both a colour bitmap
// and a mask.
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
  if (!info)
    return FALSE;
  *info = ICONINFO{};
  if (const ovp::SystemCursorShape* shape = ovp::ShapeOf(ovp::SystemCursorId(icon))) {
    const std::vector<uint32_t> rows = ovp::MonochromeRows(*shape);
    // One bit deep and 64 rows high, holding both halves. hbmColor stays null, which is how
    // ICONINFO marks a monochrome cursor whose mask carries the XOR image as well.
    info->hbmMask = ovp::CreateBitmapFromRows(ovp::kSystemCursorSize, ovp::kSystemCursorSize * 2, 1,
                                              rows.data());
    info->xHotspot = static_cast<DWORD>(shape->hot_x);
    info->yHotspot = static_cast<DWORD>(shape->hot_y);
    return info->hbmMask ? TRUE : FALSE;
  }
  const std::shared_ptr<const ovp::IconImage> image = ovp::GetIconImage(icon);
  if (!image || image->width <= 0 || image->height <= 0)
    return FALSE;
  // Widened before multiplying, so that the product isn't computed in int.
  const size_t count = static_cast<size_t>(image->width) * image->height;
  std::vector<uint32_t> colour(count), mask(count);
  // Bounded by both sizes, so a pixel vector shorter than width times height isn't read past its
  // end; the remaining entries stay 0.
  for (size_t i = 0; i < count && i < image->pixels.size(); ++i) {
    const uint32_t p = image->pixels[i];
    const uint32_t a = p >> 24;
    // Multiplies a channel by alpha, rounded to nearest: 200 at alpha 128 is (25600 + 127) / 255 =
    // 100. Alpha 255 leaves the channel as it was and alpha 0 makes it 0.
    auto channel = [&](int shift) { return ((p >> shift & 0xFF) * a + 127) / 255; };
    colour[i] = a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    // Only fully transparent pixels keep the screen in the mask. A pixel of alpha 1 already counts
    // as covered, its softness being carried by the colour bitmap's alpha.
    mask[i] = a == 0 ? ovp::kWhite : 0;
  }
  info->hbmColor = ovp::CreateBitmapFromRows(image->width, image->height, 32, colour.data());
  info->hbmMask = ovp::CreateBitmapFromRows(image->width, image->height, 1, mask.data());
  info->xHotspot = static_cast<DWORD>(image->hot_x);
  info->yHotspot = static_cast<DWORD>(image->hot_y);
  // Both bitmaps or neither: the one that was made is deleted and |info| cleared, so a failed call
  // leaves the caller nothing to free.
  if (!info->hbmColor || !info->hbmMask) {
    if (info->hbmColor)
      DeleteObject(info->hbmColor);
    if (info->hbmMask)
      DeleteObject(info->hbmMask);
    *info = ICONINFO{};
    return FALSE;
  }
  return TRUE;
}
