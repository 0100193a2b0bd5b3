#include "src/core/render/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "src/core/render/exif_tags.h"
#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;
constexpr uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};

// Everything one decode touches lives here, on the heap: libjpeg leaves by
// longjmp, and only objects reached through a pointer that did not change
// since setjmp are certain to hold their values afterwards.
struct Context {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr error;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  std::vector<uint8_t> row;
  std::vector<uint32_t> pixels;
  // The data ended early: rows from this one on were made up by libjpeg.
  bool truncated = false;
  JDIMENSION rows_before_end = 0;

  ~Context() { jpeg_destroy_decompress(&cinfo); }
};

Context* ContextOf(j_common_ptr cinfo) {
  return static_cast<Context*>(cinfo->client_data);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(ContextOf(cinfo)->jump, 1);
}

// Warnings are silent. Data that ends before the picture does is noted:
// the rows libjpeg makes up after that point are not shown.
void EmitMessage(j_common_ptr cinfo, int level) {
  Context* c = ContextOf(cinfo);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && !c->truncated) {
    c->truncated = true;
    c->rows_before_end = c->cinfo.output_scanline;
  }
}

void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->input_scan_number > JpegCodec::kMaxScans)
    std::longjmp(ContextOf(cinfo)->jump, 1);
}

std::unique_ptr<Context> MakeContext(const uint8_t* data, size_t size) {
  auto context = std::make_unique<Context>();
  std::memset(&context->cinfo, 0, sizeof context->cinfo);
  context->cinfo.err = jpeg_std_error(&context->error);
  context->error.error_exit = ErrorExit;
  context->error.emit_message = EmitMessage;
  context->error.output_message = OutputMessage;
  // Kept by jpeg_create_decompress, and needed by ErrorExit during it.
  context->cinfo.client_data = context.get();
  if (setjmp(context->jump))
    return nullptr;
  jpeg_create_decompress(&context->cinfo);
  context->cinfo.mem->max_memory_to_use = JpegCodec::kMaxMemoryBytes;
  context->progress.progress_monitor = ProgressMonitor;
  context->cinfo.progress = &context->progress;
  jpeg_mem_src(&context->cinfo, data, static_cast<unsigned long>(size));
  return context;
}

// The header and the APP1 segments. False when libjpeg gave up.
bool ReadJpegHeader(Context& c) {
  if (setjmp(c.jump))
    return false;
  jpeg_save_markers(&c.cinfo, kExifMarker, 0xFFFF);
  return jpeg_read_header(&c.cinfo, TRUE) == JPEG_HEADER_OK;
}

const jpeg_marker_struct* FindExif(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker == kExifMarker && m->data_length >= sizeof kExifSignature &&
        std::memcmp(m->data, kExifSignature, sizeof kExifSignature) == 0)
      return m;
  }
  return nullptr;
}

// Data cut short inside a marker's own header (a scan's parameters, a
// table) would have libjpeg read the end-of-data marker it makes up as
// those fields and give up; cut there, the data ends at a marker boundary
// and the scans before it still show.
size_t WholeMarkersLength(const uint8_t* data, size_t size) {
  if (size >= 2 && data[size - 2] == 0xFF && data[size - 1] == JPEG_EOI)
    return size;
  for (size_t p = size >= 2 ? size - 2 : 0; p > 2; --p) {
    const uint8_t code = data[p + 1];
    // Not a marker: a stuffed zero, fill bytes, a restart inside a scan.
    if (data[p] != 0xFF || code == 0x00 || code == 0xFF || (code >= JPEG_RST0 && code <= JPEG_RST0 + 7))
      continue;
    if (code < 0xC0)
      continue;
    if (code == JPEG_EOI)
      return size;
    const bool whole = p + 4 <= size && p + 2 + (size_t{data[p + 2]} << 8 | data[p + 3]) <= size;
    return whole ? size : p;
  }
  return size;
}

bool IsCmyk(J_COLOR_SPACE space) {
  return space == JCS_CMYK || space == JCS_YCCK;
}

// One row of CMYK samples as opaque pixels. Adobe's files store the inks
// inverted, others as they are.
void CmykToPixels(const uint8_t* in, uint32_t* out, int count, bool inverted) {
  for (int i = 0; i < count; ++i, in += 4) {
    uint32_t c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    }
    out[i] =
        0xFF000000u | (c * k + 127) / 255 << 16 | (m * k + 127) / 255 << 8 | (y * k + 127) / 255;
  }
}

bool DecodeRows(Context& c, ImageScaler& scaler) {
  if (setjmp(c.jump))
    return false;
  jpeg_decompress_struct& cinfo = c.cinfo;
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK)
    return false;
  const int64_t pixels = int64_t{cinfo.image_width} * cinfo.image_height;
  if (pixels <= 0 || pixels > kMaxImagePixels)
    return false;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned int>(JpegCodec::ReductionFor(
      static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
      scaler.stored_width(), scaler.stored_height()));
  const bool cmyk = IsCmyk(cinfo.jpeg_color_space);
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (!jpeg_start_decompress(&cinfo))
    return false;
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  if (cinfo.output_components != 4 || !scaler.Begin(width, height))
    return false;
  c.pixels.resize(static_cast<size_t>(width));
  if (cmyk)
    c.row.resize(static_cast<size_t>(width) * 4);
  JSAMPROW row = cmyk ? c.row.data() : reinterpret_cast<JSAMPROW>(c.pixels.data());
  // A progressive picture cut short still has every row, from the scans
  // that came; a sequential one has only the rows before the cut.
  const bool whole_rows = jpeg_has_multiple_scans(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
      return false;
    if (cmyk)
      CmykToPixels(c.row.data(), c.pixels.data(), width, cinfo.saw_Adobe_marker);
    if (c.truncated && !whole_rows && y >= c.rows_before_end)
      std::fill(c.pixels.begin(), c.pixels.end(), 0u);
    scaler.AddRow(c.pixels.data());
  }
  // Nothing came before the cut: there is no picture.
  if (c.truncated && !whole_rows && c.rows_before_end == 0)
    return false;
  // The rest of the stream (trailing markers) does not matter to the picture.
  jpeg_abort_decompress(&cinfo);
  return true;
}

}  // namespace

int JpegCodec::ReductionFor(int width, int height, int target_width, int target_height) {
  for (int d : {8, 4, 2}) {
    if ((width + d - 1) / d >= target_width && (height + d - 1) / d >= target_height)
      return d;
  }
  return 1;
}

bool JpegCodec::ReadHeader(const uint8_t* data, size_t size, ImageHeader* header) const {
  std::unique_ptr<Context> c = MakeContext(data, size);
  if (!c || !ReadJpegHeader(*c))
    return false;
  header->width = static_cast<int>(c->cinfo.image_width);
  header->height = static_cast<int>(c->cinfo.image_height);
  header->orientation = 0;
  header->thumbnail_orientation = 0;
  header->exif.clear();
  if (const jpeg_marker_struct* exif = FindExif(c->cinfo)) {
    header->exif.assign(exif->data, exif->data + exif->data_length);
    if (std::optional<ExifTags> tags = ExifTags::Parse(exif->data, exif->data_length)) {
      header->orientation = tags->Orientation();
      header->thumbnail_orientation = tags->ThumbnailOrientation();
    }
  }
  return header->width > 0 && header->height > 0;
}

bool JpegCodec::Decode(const uint8_t* data, size_t size, ImageScaler& scaler) const {
  std::unique_ptr<Context> c = MakeContext(data, data ? WholeMarkersLength(data, size) : 0);
  return c && DecodeRows(*c, scaler);
}

}  // namespace lumetra
