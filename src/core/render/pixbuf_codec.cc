/*
 * Presents gdk-pixbuf's loaders as codecs, covering signature matching, the size check and
 * decoding. MakePixbufCodecs builds a PixbufCodec for each permitted loader it finds, and the
 * codec tests data against the loader's patterns before it creates a PixbufDecoder. The decoder
 * runs the loader once in its constructor to learn the size and again in GetFrame for the pixels,
 * which a PixbufSource then feeds to a scaler. The encoded data is borrowed throughout, so it must
 * outlive the decoder.
 */
#include "src/core/render/pixbuf_codec.h"

#include <cstdlib>
#include <cstring>
#include <string>

// The loaders' signature patterns are part of the module interface.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include "src/core/render/image_codec.h"
#include "src/core/render/image_scaling.h"

namespace lumetra {

namespace {

// The loaders the second path may use; every other installed loader is left
// alone.
constexpr const char* kPixbufFormats[] = {"bmp", "ico", "tiff"};

// The relevance of the first of |format|'s patterns that |data| matches, 0
// when none does (a pattern of relevance 0 is a loader's explicit refusal).
int PatternRelevance(const GdkPixbufFormat* format, const uint8_t* data, size_t size) {
  // The pattern list ends at an entry with a null prefix.
  for (const GdkPixbufModulePattern* p = format->signature; p && p->prefix; ++p) {
    const char* prefix = p->prefix;
    const char* mask = p->mask;
    // A mask starting with '*' lets the rest of the pattern begin anywhere.
    const bool anywhere = mask && mask[0] == '*';
    // The '*' fills a place in the mask and has a placeholder in the prefix; stepping past both
    // keeps the two strings aligned.
    if (anywhere)
      ++prefix, ++mask;
    // Patterns are C strings and cannot contain a zero byte, so a pattern asks for one with 'z' in
    // the mask and some filler in the prefix.
    const size_t length = std::strlen(prefix);
    const size_t mask_length = mask ? std::strlen(mask) : 0;
    if (length > size)
      continue;
    // With 10 bytes of data, a floating pattern of length 4 is tried at starts 0 to 6 and a fixed
    // one just at 0. The length test above keeps the subtraction from wrapping.
    const size_t last_start = anywhere ? size - length : 0;
    bool match = false;
    for (size_t start = 0; start <= last_start && !match; ++start) {
      match = true;
      for (size_t i = 0; i < length && match; ++i) {
        const uint8_t byte = data[start + i];
        // Where the mask is missing or shorter than the prefix, the byte must equal the prefix.
        switch (i < mask_length ? mask[i] : ' ') {
          case ' ':
            match = byte == static_cast<uint8_t>(prefix[i]);
            break;
          case '!':
            match = byte != static_cast<uint8_t>(prefix[i]);
            break;
          case 'z':
            match = byte == 0;
            break;
          case 'n':
            match = byte != 0;
            break;
          default:  // 'x': any byte
            break;
        }
      }
    }
    if (match)
      return p->relevance;
  }
  return 0;
}

// Carries data both ways between RunLoader's caller and OnSizePrepared: header_only goes in, the
// size and |refused| come back. The size stays 0 when the loader fails before it knows one.
struct LoaderState {
  int width = 0;
  int height = 0;
  bool header_only = false;
  bool refused = false;
};

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  state->width = width;
  state->height = height;
  // Multiplied in 64 bits, since 65536 x 65536 is already too large for an int.
  const int64_t pixels = int64_t{width} * height;
  if (width <= 0 || height <= 0 || pixels > kMaxWholeFramePixels)
    state->refused = true;
  // A size of 0 makes the loader stop here, without taking pixel memory.
  if (state->header_only || state->refused)
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Runs the loader of |format| over the data. With |header_only| it stops at
// the size; otherwise the decoded pixbuf (a counted reference) or null.
GdkPixbuf* RunLoader(const char* format, const uint8_t* data, size_t size, LoaderState* state) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, &error);
  if (!loader) {
    g_clear_error(&error);
    return nullptr;
  }
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), state);
  const bool written = gdk_pixbuf_loader_write(loader, data, size, &error);
  // GLib expects a cleared error variable before it is passed to another call; this also frees the
  // error the write may have set.
  g_clear_error(&error);
  // Closed on every path: a loader dropped open complains.
  const bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  GdkPixbuf* pixbuf = nullptr;
  if (written && closed && !state->header_only && !state->refused) {
    // The loader owns this pixbuf and lets go of it when it is released below, so the caller needs
    // a reference of its own.
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf)
      g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Takes over the reference passed to it and drops it in the destructor, which is why copying is
// disabled: a second copy would release the pixbuf twice.
class PixbufSource : public CodecImageSource {
 public:
  explicit PixbufSource(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {
    if (const char* o = gdk_pixbuf_get_option(pixbuf_, "orientation")) {
      // The option is text; atoi gives 0 for anything that is not a number, and that means no
      // orientation.
      const int value = std::atoi(o);
      orientation_ = value >= 1 && value <= 8 ? value : 0;
    }
  }
  ~PixbufSource() override { g_object_unref(pixbuf_); }
  PixbufSource(const PixbufSource&) = delete;
  PixbufSource& operator=(const PixbufSource&) = delete;

  int width() const override { return gdk_pixbuf_get_width(pixbuf_); }
  int height() const override { return gdk_pixbuf_get_height(pixbuf_); }
  int orientation() const override { return orientation_; }

  bool Decode(ImageScaler& scaler) override {
    const int w = width(), h = height();
    const int channels = gdk_pixbuf_get_n_channels(pixbuf_);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf_) != 8 || (channels != 3 && channels != 4) ||
        !scaler.Begin(w, h))
      return false;
    const int stride = gdk_pixbuf_get_rowstride(pixbuf_);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf_);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      // Rows may be padded, so each start comes from the stride and not from w * channels. The
      // product is taken in size_t because it can exceed an int in large frames.
      const guint8* in = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
      for (int x = 0; x < w; ++x, in += channels) {
        const uint32_t a = channels == 4 ? in[3] : 255;
        row[static_cast<size_t>(x)] = a << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
      }
      scaler.AddRow(row.data());
    }
    return true;
  }

 private:
  GdkPixbuf* pixbuf_;
  int orientation_ = 0;
};

class PixbufDecoder : public CodecDecoder {
 public:
  PixbufDecoder(const char* format, const uint8_t* data, size_t size)
      : format_(format), data_(data), size_(size) {
    // With header_only RunLoader returns null, so there is no pixbuf to release. A frame over the
    // pixel limit still reports its size here and counts as opened; GetFrame then returns null for
    // it.
    LoaderState header;
    header.header_only = true;
    RunLoader(format_, data_, size_, &header);
    width_ = header.width;
    height_ = header.height;
  }

  bool opened() const { return width_ > 0 && height_ > 0; }
  int FrameCount() const override { return opened() ? 1 : 0; }
  void GetFrameSize(int* width, int* height) const override {
    *width = width_;
    *height = height_;
  }
  std::unique_ptr<CodecImageSource> GetFrame(int index) override {
    if (index != 0 || !opened())
      return nullptr;
    LoaderState state;
    // Nothing is cached: each call decodes the whole frame again, and the source it returns does
    // not depend on the decoder.
    GdkPixbuf* pixbuf = RunLoader(format_, data_, size_, &state);
    if (!pixbuf)
      return nullptr;
    return std::make_unique<PixbufSource>(pixbuf);
  }

 private:
  const char* format_;
  const uint8_t* data_;
  size_t size_;
  int width_ = 0;
  int height_ = 0;
};

// Owns neither pointer: |name_| is an entry of kPixbufFormats and |format_| a record of
// gdk-pixbuf's.
class PixbufCodec : public InstalledCodec {
 public:
  PixbufCodec(const char* name, GdkPixbufFormat* format) : name_(name), format_(format) {}

  const char* name() const override { return name_; }
  bool MatchesPattern(const uint8_t* data, size_t size) const override {
    return data && PatternRelevance(format_, data, size) > 0;
  }
  uint32_t QueryCapability(const uint8_t* data, size_t size) const override {
    const int relevance = data ? PatternRelevance(format_, data, size) : 0;
    if (relevance <= 0)
      return 0;
    uint32_t flags = kCanDecodeSomeImages;
    // A perfect match of the signature is a file of the loader's format.
    if (relevance >= 100)
      flags |= kCanDecodeAllImages;
    // Of these formats only TIFF carries camera fields.
    if (std::strcmp(name_, "tiff") == 0)
      flags |= kCanEnumerateMetadata;
    return flags;
  }
  std::unique_ptr<CodecDecoder> CreateDecoder(const uint8_t* data, size_t size) const override {
    // This also turns away null data, which PixbufDecoder does not check for.
    if (!MatchesPattern(data, size))
      return nullptr;
    auto decoder = std::make_unique<PixbufDecoder>(name_, data, size);
    if (!decoder->opened())
      return nullptr;
    return decoder;
  }

 private:
  const char* name_;
  GdkPixbufFormat* format_;
};

}  // namespace

std::vector<std::unique_ptr<InstalledCodec>> MakePixbufCodecs() {
  std::vector<std::unique_ptr<InstalledCodec>> codecs;
  // The formats live as long as the process.
  GSList* formats = gdk_pixbuf_get_formats();
  // The outer loop over the wanted names fixes the order of the result. A loader that is missing
  // or disabled is left out without an error.
  for (const char* wanted : kPixbufFormats) {
    for (GSList* f = formats; f; f = f->next) {
      auto* format = static_cast<GdkPixbufFormat*>(f->data);
      if (format->name && std::strcmp(format->name, wanted) == 0 && !format->disabled) {
        codecs.push_back(std::make_unique<PixbufCodec>(wanted, format));
        break;
      }
    }
  }
  // Frees the list cells but not the format records, which the codecs still point to.
  g_slist_free(formats);
  return codecs;
}

}  // namespace lumetra
