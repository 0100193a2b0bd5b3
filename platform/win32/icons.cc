// Icon and cursor files: the directory of images, bitmaps with their AND
// masks (1, 4, 8, 24 and 32 bits per pixel) and PNG images.

#include "platform/win32/icons.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/window_backend.h"

namespace ovp {
namespace {

// Turns icon and cursor files into ARGB pixels and keeps each result behind a handle. A load reads
// the whole file, picks one directory entry by size and depth, decodes it as PNG or bitmap, scales
// it if the asked size differs, and registers it in a process-wide table. Loading, destroying and
// looking up an image meet in that table, whose mutex guards both the map and the handle counter.
// Registered images are const and shared, so a caller that has looked one up keeps its pixels
// after the handle is destroyed.
constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;
constexpr size_t kDirectorySize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kBitmapHeaderSize = 40;
// Larger images are refused: no icon or cursor is bigger.
constexpr int kMaxEdge = 1024;
// Files past this size are not icons.
constexpr std::streamoff kMaxFileBytes = 16 << 20;
// The size the platform loads a cursor file at.
constexpr int kCursorSize = 32;

// Assembled byte by byte, low byte first, so the pointer needs no alignment. The caller must have
// checked that the bytes exist.
uint16_t U16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// What the choice between images needs from one directory entry. Width and height are the
// directory's claim; the decoded image brings its own. Icons fill in the bits and cursors the hot
// spot, and the other fields stay 0.
struct Entry {
  int width, height, bits;
  int hot_x, hot_y;
  uint32_t size, offset;
};

std::shared_ptr<IconImage> DecodePng(const uint8_t* data, size_t size) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size))
    return nullptr;
  // The size is known before any pixels are allocated, so an oversized image is refused early.
  // Once the read has begun, leaving without finishing it must free libpng's state.
  if (image.width == 0 || image.height == 0 || image.width > kMaxEdge || image.height > kMaxEdge) {
    png_image_free(&image);
    return nullptr;
  }
  // BGRA bytes are ARGB words on a little-endian machine.
  image.format = PNG_FORMAT_BGRA;
  auto out = std::make_shared<IconImage>();
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  // A row stride of 0 means tightly packed rows, which is how the pixel vector is laid out.
  if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  return out;
}

// A bitmap of the directory: the header, the palette, the colour rows and
// the AND mask rows, rows bottom to top; the header's height counts both.
std::shared_ptr<IconImage> DecodeBitmap(const uint8_t* data, size_t size) {
  // The size test comes first so that the fixed header fields below are read inside the buffer.
  if (size < kBitmapHeaderSize || U32(data) < kBitmapHeaderSize)
    return nullptr;
  const int32_t width = static_cast<int32_t>(U32(data + 4));
  const int32_t double_height = static_cast<int32_t>(U32(data + 8));
  const int bits = U16(data + 14);
  const uint32_t compression = U32(data + 16);
  uint32_t colours = U32(data + 32);
  if (width <= 0 || width > kMaxEdge || double_height <= 0 || double_height > 2 * kMaxEdge ||
      compression != 0)
    return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
    return nullptr;
  // A stored height of 64 means 32 rows of image; a stored 1 halves to 0 and is refused.
  const int height = double_height / 2;
  if (height == 0)
    return nullptr;
  // A count of 0, or one above what the depth can index, is taken as the full palette: 16 entries
  // at 4 bits.
  if (bits <= 8 && (colours == 0 || colours > (1u << bits)))
    colours = 1u << bits;
  if (bits > 8)
    colours = 0;
  const size_t header = U32(data);
  const size_t palette = header;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, rounded up to 16 bytes.
  const size_t xor_stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t and_stride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const size_t xor_start = palette + size_t{colours} * 4;
  const size_t and_start = xor_start + xor_stride * height;
  // A file that ends before its mask does still decodes, just without the mask's transparency.
  const bool has_mask = and_start + and_stride * height <= size;
  // The palette lies before the colour rows, so this one test bounds the reads of both.
  if (xor_start + xor_stride * height > size)
    return nullptr;

  auto out = std::make_shared<IconImage>();
  out->width = width;
  out->height = height;
  out->pixels.resize(static_cast<size_t>(width) * height);
  bool any_alpha = false;
  for (int row = 0; row < height; ++row) {
    // Turns the rows over: with 32 rows, output row 0 comes from stored row 31.
    const uint8_t* src = data + xor_start + xor_stride * (height - 1 - row);
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(row) * width;
    for (int x = 0; x < width; ++x) {
      uint32_t argb = 0;
      if (bits == 32) {
        const uint8_t* p = src + x * 4;
        argb = U32(p);
        any_alpha = any_alpha || (argb >> 24) != 0;
      } else if (bits == 24) {
        const uint8_t* p = src + x * 3;
        argb = 0xFF000000u | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
      } else {
        const int per_byte = 8 / bits;
        const uint8_t byte = src[x / per_byte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const int shift = 8 - bits * (x % per_byte + 1);
        const uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // An index past a short palette leaves 0, which the mask pass turns into opaque black
        // unless the mask bit is set.
        if (index < colours) {
          const uint8_t* q = data + palette + index * 4;
          argb = 0xFF000000u | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
        }
      }
      dst[x] = argb;
    }
  }
  // A 32-bit image with an alpha channel carries its own transparency;
  // otherwise the AND mask does (a set bit is transparent).
  if (bits == 32 && any_alpha)
    return out;
  // This pass also makes a 32-bit image whose alpha bytes are all 0 opaque outside its mask;
  // otherwise it would be invisible.
  for (int row = 0; row < height; ++row) {
    uint32_t* dst = out->pixels.data() + static_cast<size_t>(row) * width;
    const uint8_t* mask = has_mask ? data + and_start + and_stride * (height - 1 - row) : nullptr;
    for (int x = 0; x < width; ++x) {
      const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
      dst[x] = transparent ? 0 : (dst[x] | 0xFF000000u);
    }
  }
  return out;
}

// Nearest-neighbour scaling, for an image asked for at another size.
std::shared_ptr<IconImage> Scaled(const IconImage& in, int width, int height) {
  auto out = std::make_shared<IconImage>();
  out->width = width;
  out->height = height;
  // The hot spot scales with the pixels: 24 in a 48-wide image becomes 16 at 32 wide.
  out->hot_x = in.hot_x * width / in.width;
  out->hot_y = in.hot_y * height / in.height;
  out->pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const int sy = y * in.height / height;
    for (int x = 0; x < width; ++x)
      out->pixels[static_cast<size_t>(y) * width + x] = in.pixels[static_cast<size_t>(sy) * in.width + x * in.width / width];
  }
  return out;
}

// The handles that are alive. The counter only moves forward, so a destroyed handle's value is not
// soon given to another image.
struct IconTable {
  std::mutex mutex;
  std::map<HICON, std::shared_ptr<const IconImage>> icons;
  uintptr_t next = 0x7e000000;
};

// Created on first use and never deleted, so it stays usable while other statics are destroyed at
// exit.
IconTable& Table() {
  static auto* table = new IconTable();
  return *table;
}

HICON Register(std::shared_ptr<const IconImage> image) {
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  HICON handle = reinterpret_cast<HICON>(t.next += 4);
  t.icons.emplace(handle, std::move(image));
  return handle;
}

// The back end is told after the lock is released, so it may look up icons without deadlocking on
// this non-recursive mutex. By then the handle no longer resolves. An unknown or already destroyed
// handle returns false and tells nobody.
bool Unregister(HICON icon) {
  {
    IconTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.icons.erase(icon) == 0)
      return false;
  }
  GetWindowBackend().CursorDestroyed(icon);
  return true;
}

bool ReadFile(LPCWSTR path, std::vector<uint8_t>& bytes) {
  std::string utf8;
  if (!path || !Utf16ToUtf8(path, utf8) || utf8.empty())
    return false;
  std::ifstream in(utf8, std::ios::binary | std::ios::ate);
  if (!in)
    return false;
  // The file was opened at its end, so the position is its size; a failed query gives -1 and is
  // refused with the empty file.
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kMaxFileBytes)
    return false;
  bytes.resize(static_cast<size_t>(size));
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// A file that can't be read sets ERROR_NOT_FOUND, one that can't be decoded
// ERROR_INVALID_PARAMETER. Unless both sizes are positive, the image keeps its own size.
HICON LoadFromFile(LPCWSTR path, bool is_cursor, int width, int height) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  std::shared_ptr<IconImage> image = DecodeIconFile(bytes, is_cursor, width, height);
  if (!image) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (width > 0 && height > 0 && (image->width != width || image->height != height))
    image = Scaled(*image, width, height);
  return Register(std::move(image));
}

}  // namespace

std::shared_ptr<IconImage> DecodeIconFile(const std::vector<uint8_t>& bytes, bool is_cursor,
                                          int width, int height) {
  if (bytes.size() < kDirectorySize || U16(bytes.data()) != 0)
    return nullptr;
  const uint16_t type = U16(bytes.data() + 2);
  const size_t count = U16(bytes.data() + 4);
  if (type != (is_cursor ? kTypeCursor : kTypeIcon) || count == 0 ||
      kDirectorySize + count * kEntrySize > bytes.size())
    return nullptr;
  const Entry* best = nullptr;
  std::vector<Entry> entries;
  entries.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes.data() + kDirectorySize + i * kEntrySize;
    // A directory byte can't hold 256, so 0 stands for it. The two words after the first four
    // bytes are the hot spot in a cursor file; in an icon file the second is the depth.
    Entry e{p[0] ? p[0] : 256, p[1] ? p[1] : 256, 0, 0, 0, U32(p + 8), U32(p + 12)};
    if (is_cursor) {
      e.hot_x = U16(p + 4);
      e.hot_y = U16(p + 6);
    } else {
      e.bits = U16(p + 6);
    }
    // Compared by subtraction because offset plus size could wrap in 32 bits. One bad entry is
    // skipped and the others stay candidates.
    if (e.offset >= bytes.size() || e.size > bytes.size() - e.offset)
      continue;
    entries.push_back(e);
  }
  // Smaller is better. Without a size the negated area makes the largest win: 48 by 48 gives
  // -2304, ahead of -1024 for 32 by 32.
  auto distance = [&](const Entry& e) {
    if (width <= 0 || height <= 0)
      return -(e.width * e.height);
    return std::abs(e.width - width) + std::abs(e.height - height);
  };
  // For 32 by 32, entries of 16 and 48 both score 32; the deeper one wins, and on equal depth the
  // earlier one.
  for (const Entry& e : entries) {
    if (!best || distance(e) < distance(*best) ||
        (distance(e) == distance(*best) && e.bits > best->bits))
      best = &e;
  }
  if (!best)
    return nullptr;
  const uint8_t* data = bytes.data() + best->offset;
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::shared_ptr<IconImage> image =
      best->size >= 8 && std::memcmp(data, kPngSignature, 8) == 0 ? DecodePng(data, best->size)
                                                                  : DecodeBitmap(data, best->size);
  if (!image)
    return nullptr;
  // Keeps the hot spot inside the decoded image, which may be smaller than the directory said.
  image->hot_x = std::min(best->hot_x, image->width - 1);
  image->hot_y = std::min(best->hot_y, image->height - 1);
  return image;
}

std::shared_ptr<const IconImage> GetIconImage(HICON icon) {
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.icons.find(icon);
  return it == t.icons.end() ? nullptr : it->second;
}

int LiveIcons() {
  IconTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return static_cast<int>(t.icons.size());
}

}  // namespace ovp

HCURSOR LoadCursorFromFileW(LPCWSTR path) {
  return ovp::LoadFromFile(path, true, ovp::kCursorSize, ovp::kCursorSize);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  (void)instance;
  if (!(flags & LR_LOADFROMFILE) || (type != IMAGE_ICON && type != IMAGE_CURSOR)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Zero sizes make the decoder choose the largest image and the loader skip scaling.
  if (flags & LR_DEFAULTSIZE)
    cx = cy = 0;
  return ovp::LoadFromFile(name, type == IMAGE_CURSOR, cx, cy);
}

// Cursors and icons share one table, so this and DestroyIcon do the same work and either accepts
// both kinds.
BOOL DestroyCursor(HCURSOR cursor) {
  return ovp::Unregister(cursor) ? TRUE : FALSE;
}

BOOL DestroyIcon(HICON icon) {
  return ovp::Unregister(icon) ? TRUE : FALSE;
}
