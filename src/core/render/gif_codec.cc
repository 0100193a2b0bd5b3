/*
 * Reads the first frame of a GIF held in memory and hands it to a scaler row by row as 32-bit
 * pixels. Both entry points put a Reader over the caller's bytes and let OpenFirstFrame walk the
 * records up to the first image descriptor. The header query stops there, while decoding goes on
 * with the same giflib handle, reads the colour indexes, maps them through a palette and places
 * them on the canvas. giflib reaches the Reader through a raw pointer, so it must outlive the
 * handle and is declared before it.
 */
#include "src/core/render/gif_codec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t offset = 0;
};

int Read(GifFileType* gif, GifByteType* out, int count) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  // offset never passes size, so the subtraction cannot wrap. A negative count reads nothing, and
  // at the end of the data giflib gets fewer bytes than it asked for.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), reader->size - reader->offset);
  std::memcpy(out, reader->data + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// The first frame's descriptor, read up to its pixels, and the transparent
// colour index that the graphic control before it names (-1 for none).
struct FirstFrame {
  GifFile gif;
  GifImageDesc desc{};
  const ColorMapObject* colors = nullptr;
  int transparent = -1;
  int canvas_width = 0;
  int canvas_height = 0;
};

// On success the handle stands at the frame's first pixel row, so DGifGetLine can follow directly.
// On failure the frame may be partly filled, and its handle is still closed by FirstFrame.
bool OpenFirstFrame(Reader& reader, FirstFrame* frame) {
  int error = 0;
  frame->gif.reset(DGifOpen(&reader, Read, &error));
  GifFileType* gif = frame->gif.get();
  if (!gif)
    return false;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR)
      return false;
    if (type == TERMINATE_RECORD_TYPE)
      return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
      // giflib puts the block's length in byte 0 and its data after it: byte 1 holds the flags,
      // whose lowest bit announces a transparent colour, and byte 4 its index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
        frame->transparent = block[4];
      // The remaining sub-blocks must be read off before the next record type can be; the block
      // becomes null at the terminator.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
          return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE)
      return false;
    if (DGifGetImageDesc(gif) == GIF_ERROR)
      return false;
    frame->desc = gif->Image;
    // The frame's own colour map goes before the screen's. The map belongs to the giflib handle,
    // so this pointer is valid only while gif is open.
    frame->colors = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    const GifImageDesc& d = frame->desc;
    if (d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0)
      return false;
    // A screen of no size takes the frame's.
    frame->canvas_width = gif->SWidth > 0 ? gif->SWidth : d.Left + d.Width;
    // The frame's offset is included: Top 10 and Height 50 give 60 rows.
    frame->canvas_height = gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
    return true;
  }
}

}  // namespace

bool GifCodec::ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const {
  Reader reader{data, size};
  FirstFrame frame;
  if (!OpenFirstFrame(reader, &frame))
    return false;
  header->width = frame.canvas_width;
  header->height = frame.canvas_height;
  header->orientation = 0;
  header->exif.clear();
  return true;
}

bool GifCodec::Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const {
  Reader reader{data, size};
  FirstFrame frame;
  if (!OpenFirstFrame(reader, &frame) || !frame.colors)
    return false;
  const int cw = frame.canvas_width, ch = frame.canvas_height;
  const GifImageDesc& d = frame.desc;
  // The frame has a limit of its own because its indexes are held in memory whole, while the
  // canvas needs one row at a time. The products are 64-bit so they cannot overflow before the
  // check.
  const int64_t frame_pixels = int64_t{d.Width} * d.Height;
  if (int64_t{cw} * ch > kMaxImagePixels || frame_pixels > kMaxWholeFramePixels)
    return false;
  // The frame's colour indexes, rows in picture order.
  std::vector<uint8_t> indexes(static_cast<size_t>(frame_pixels));
  if (d.Interlace) {
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    // For a height of 10 the passes fill rows 0 and 8, then 4, then 2 and 6, then the odd ones, so
    // each row is read once.
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < d.Height; y += kStep[pass]) {
        if (DGifGetLine(frame.gif.get(), indexes.data() + int64_t{y} * d.Width, d.Width) ==
            GIF_ERROR)
          return false;
      }
    }
  } else {
    for (int y = 0; y < d.Height; ++y) {
      if (DGifGetLine(frame.gif.get(), indexes.data() + int64_t{y} * d.Width, d.Width) == GIF_ERROR)
        return false;
    }
  }
  // With 256 entries any index byte is in range, and one beyond the colour map stays transparent.
  uint32_t palette[256] = {};
  const int count = std::min(frame.colors->ColorCount, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = frame.colors->Colors[i];
    palette[i] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
  }
  // This has to follow the loop, which would make the entry opaque again.
  if (frame.transparent >= 0)
    palette[frame.transparent] = 0;
  if (!scaler.Begin(cw, ch))
    return false;
  // The canvas outside the frame is transparent; a frame reaching past the
  // screen is cut. The rows above and below it cost no pixel work: a few
  // bytes may describe a screen far larger than the frame.
  std::vector<uint32_t> row(static_cast<size_t>(cw));
  // With a canvas 100 wide, Left 90 and Width 20 give columns 90 to 99. A frame wholly outside
  // gives an empty range.
  const int x0 = std::min(d.Left, cw), x1 = std::min(d.Left + d.Width, cw);
  const int y0 = std::min(d.Top, ch), y1 = std::min(d.Top + d.Height, ch);
  scaler.AddTransparentRows(y0);
  for (int y = y0; y < y1; ++y) {
    std::fill(row.begin(), row.end(), 0u);
    const uint8_t* in = indexes.data() + int64_t{y - d.Top} * d.Width;
    for (int x = x0; x < x1; ++x)
      row[static_cast<size_t>(x)] = palette[in[x - d.Left]];
    scaler.AddRow(row.data());
  }
  // Together with the rows above and inside the frame, this brings the scaler to exactly ch rows.
  scaler.AddTransparentRows(ch - y1);
  return true;
}

}  // namespace lumetra
