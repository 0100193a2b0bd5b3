#include "src/core/render/image_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "src/core/render/bitmap_buffer_base.h"

namespace lumetra {

namespace {

using Pixel = BitmapBufferBase::Pixel;

// Filter weights are fixed point with this many fraction bits.
constexpr int kWeightBits = 12;
constexpr int32_t kWeightOne = 1 << kWeightBits;
// The horizontal pass keeps this many fraction bits of each channel.
constexpr int kMidBits = 8;

// The source pixels and weights that make one destination pixel along a side.
struct Taps {
  int32_t first = 0;
  std::vector<int32_t> weights;  // sum to kWeightOne
};

// Area coverage when the side shrinks, a tent at the pixel centre when it
// grows. The weights of every destination pixel sum to exactly one.
std::vector<Taps> MakeTaps(int source_size, int destination_size) {
  std::vector<Taps> taps(static_cast<size_t>(destination_size));
  const double scale = static_cast<double>(source_size) / destination_size;
  for (int j = 0; j < destination_size; ++j) {
    Taps& t = taps[static_cast<size_t>(j)];
    std::vector<double> w;
    if (scale >= 1) {
      const double begin = j * scale, end = (j + 1) * scale;
      const int first = static_cast<int>(std::floor(begin));
      const int last = std::min(source_size - 1, static_cast<int>(std::ceil(end)) - 1);
      t.first = first;
      for (int i = first; i <= last; ++i)
        w.push_back((std::min<double>(end, i + 1) - std::max<double>(begin, i)) / scale);
    } else {
      const double centre = (j + 0.5) * scale - 0.5;
      const int i0 = static_cast<int>(std::floor(centre));
      const double f = centre - i0;
      const int a = std::clamp(i0, 0, source_size - 1);
      const int b = std::clamp(i0 + 1, 0, source_size - 1);
      t.first = std::min(a, b);
      if (a == b) {
        w.push_back(1);
      } else {
        w.push_back(1 - f);
        w.push_back(f);
      }
    }
    int32_t sum = 0;
    for (double v : w) {
      const auto q = static_cast<int32_t>(std::lround(v * kWeightOne));
      t.weights.push_back(q);
      sum += q;
    }
    // Rounding leftovers go to the heaviest tap, so a flat colour stays flat.
    auto heaviest = std::max_element(t.weights.begin(), t.weights.end());
    *heaviest += kWeightOne - sum;
  }
  return taps;
}

// Both sides shrink by whole factors: each destination pixel is the rounded
// mean of one fx x fy block.
void AverageBlocks(BitmapBufferBase& dst, const BitmapBufferBase& src, int fx, int fy) {
  const uint32_t n = static_cast<uint32_t>(fx) * static_cast<uint32_t>(fy);
  const uint32_t half = n / 2;
  std::vector<uint32_t> sums(static_cast<size_t>(dst.width()) * 4);
  for (int y = 0; y < dst.height(); ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (int sy = y * fy; sy < (y + 1) * fy; ++sy) {
      const Pixel* row = src.Row(sy);
      uint32_t* s = sums.data();
      for (int x = 0; x < dst.width(); ++x, s += 4) {
        uint32_t a = 0, r = 0, g = 0, b = 0;
        for (int k = 0; k < fx; ++k) {
          const Pixel p = *row++;
          a += p >> 24;
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
        }
        s[0] += a;
        s[1] += r;
        s[2] += g;
        s[3] += b;
      }
    }
    Pixel* out = dst.Row(y);
    const uint32_t* s = sums.data();
    for (int x = 0; x < dst.width(); ++x, s += 4) {
      out[x] = ((s[0] + half) / n) << 24 | ((s[1] + half) / n) << 16 | ((s[2] + half) / n) << 8 |
               ((s[3] + half) / n);
    }
  }
}

void Resample(BitmapBufferBase& dst, const BitmapBufferBase& src) {
  RowScaler scaler(dst, src.width(), src.height());
  for (int y = 0; y < src.height(); ++y)
    scaler.AddRow(src.Row(y));
}

// The channel sums of a block of source pixels, two channels a word: red
// and blue in the 16-bit lanes of one, alpha and green in those of the
// other. A level-4 block covers at most 16 x 16 pixels, so a lane never
// carries into the next.
struct LaneSums {
  uint32_t rb = 0;
  uint32_t ag = 0;
};

constexpr uint32_t kLaneMask = 0x00FF00FF;

// The rounded mean of a block of 2^shift source pixels from its sums, as
// AverageBlocks gives it; |halves| holds half the block in both lanes.
inline Pixel MeanOf(const LaneSums& sum, uint32_t halves, int shift) {
  return (((sum.ag + halves) >> shift) & kLaneMask) << 8 |
         (((sum.rb + halves) >> shift) & kLaneMask);
}

uint32_t HalvesOf(int shift) {
  const uint32_t half = shift > 0 ? 1u << (shift - 1) : 0;
  return half | half << 16;
}

// Level |dst| from the fx x fy cells of the source above it: its sums into
// |out| and its means into the level's pixels.
void HalveSource(const BitmapBufferBase& source, int fx, int fy, int shift,
                 BitmapBufferBase& dst, LaneSums* out) {
  const uint32_t halves = HalvesOf(shift);
  const int width = dst.width();
  for (int y = 0; y < dst.height(); ++y, out += width) {
    const Pixel* r0 = source.Row(y * fy);
    const Pixel* r1 = source.Row(y * fy + fy - 1);
    Pixel* pixels = dst.Row(y);
    if (fx == 2 && fy == 2) {
      // The common case, kept simple enough to vectorise.
      for (int x = 0; x < width; ++x) {
        const Pixel a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
        LaneSums sum;
        sum.rb = (a & kLaneMask) + (b & kLaneMask) + (c & kLaneMask) + (d & kLaneMask);
        sum.ag = ((a >> 8) & kLaneMask) + ((b >> 8) & kLaneMask) + ((c >> 8) & kLaneMask) +
                 ((d >> 8) & kLaneMask);
        out[x] = sum;
        pixels[x] = MeanOf(sum, halves, shift);
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      LaneSums sum;
      for (int j = 0; j < fy; ++j) {
        const Pixel* row = j == 0 ? r0 : r1;
        for (int i = 0; i < fx; ++i) {
          const Pixel p = row[x * fx + i];
          sum.rb += p & kLaneMask;
          sum.ag += (p >> 8) & kLaneMask;
        }
      }
      out[x] = sum;
      pixels[x] = MeanOf(sum, halves, shift);
    }
  }
}

// The same from the sums of the level above.
void HalveSums(const LaneSums* above, int above_width, int fx, int fy, int shift,
               BitmapBufferBase& dst, LaneSums* out) {
  const uint32_t halves = HalvesOf(shift);
  const int width = dst.width();
  for (int y = 0; y < dst.height(); ++y, out += width) {
    const LaneSums* r0 = above + static_cast<size_t>(y * fy) * above_width;
    const LaneSums* r1 = above + static_cast<size_t>(y * fy + fy - 1) * above_width;
    Pixel* pixels = dst.Row(y);
    for (int x = 0; x < width; ++x) {
      LaneSums sum;
      for (int j = 0; j < fy; ++j) {
        const LaneSums* row = j == 0 ? r0 : r1;
        for (int i = 0; i < fx; ++i) {
          sum.rb += row[x * fx + i].rb;
          sum.ag += row[x * fx + i].ag;
        }
      }
      out[x] = sum;
      pixels[x] = MeanOf(sum, halves, shift);
    }
  }
}

}  // namespace

void ScaleLevelsFromSource(BitmapBufferBase* const* levels, int count,
                           const BitmapBufferBase& source) {
  // The level above while the chain is exact: its size, the block of source
  // pixels each of its pixels sums (as a power of two), and its sums.
  int above_width = source.width(), above_height = source.height();
  int block_shift = 0;
  std::vector<LaneSums> above_sums, sums;
  bool chained = above_width > 0 && above_height > 0;
  constexpr int kMaxBlockShift = 8;  // 256 pixels of 255: still 16 bits
  for (int i = 0; i < count; ++i) {
    BitmapBufferBase& level = *levels[i];
    const int w = level.width(), h = level.height();
    const bool halves_x = w > 0 && (above_width == w || above_width == 2 * w);
    const bool halves_y = h > 0 && (above_height == h || above_height == 2 * h);
    if (chained && halves_x && halves_y) {
      const int fx = above_width / w, fy = above_height / h;
      const int shift = block_shift + (fx == 2) + (fy == 2);
      if (shift <= kMaxBlockShift) {
        sums.resize(static_cast<size_t>(w) * h);
        if (block_shift == 0)
          HalveSource(source, fx, fy, shift, level, sums.data());
        else
          HalveSums(above_sums.data(), above_width, fx, fy, shift, level, sums.data());
        above_sums.swap(sums);
        above_width = w;
        above_height = h;
        block_shift = shift;
        continue;
      }
    }
    chained = false;
    ScaleIntoLevel(level, source);
  }
}

void ScaleIntoLevel(BitmapBufferBase& destination, const BitmapBufferBase& source) {
  const int dw = destination.width(), dh = destination.height();
  const int sw = source.width(), sh = source.height();
  if (dw <= 0 || dh <= 0)
    return;
  if (sw <= 0 || sh <= 0) {
    for (int y = 0; y < dh; ++y)
      std::fill_n(destination.Row(y), dw, Pixel{0});
    return;
  }
  if (sw % dw == 0 && sh % dh == 0) {
    AverageBlocks(destination, source, sw / dw, sh / dh);
    return;
  }
  Resample(destination, source);
}

// RowScaler.

struct RowScaler::State {
  BitmapBufferBase& destination;
  int source_width;
  int source_height;
  bool copy = false;  // same size: rows are copied as they come
  int next_source = 0;
  int next_output = 0;  // the first destination row not written yet
  int opened = 0;       // destination rows whose sums have started
  std::vector<Taps> across;
  std::vector<Taps> down;
  // One source row at the destination's width, channels kept with kMidBits
  // of fraction (at most 255 << 8, so 16 bits each).
  std::vector<uint16_t> mid;
  // The sums of destination rows next_output .. opened - 1.
  std::deque<std::vector<uint32_t>> open;
  std::vector<std::vector<uint32_t>> spare;

  State(BitmapBufferBase& d, int sw, int sh)
      : destination(d), source_width(sw), source_height(sh) {}
};

RowScaler::RowScaler(BitmapBufferBase& destination, int source_width, int source_height)
    : state_(std::make_unique<State>(destination, source_width, source_height)) {
  State& s = *state_;
  const int dw = destination.width(), dh = destination.height();
  if (dw <= 0 || dh <= 0 || source_width <= 0 || source_height <= 0) {
    s.next_output = std::max(dh, 0);
    s.next_source = source_height;
    return;
  }
  s.copy = dw == source_width && dh == source_height;
  if (s.copy)
    return;
  s.across = MakeTaps(source_width, dw);
  s.down = MakeTaps(source_height, dh);
  s.mid.resize(static_cast<size_t>(dw) * 4);
}

RowScaler::~RowScaler() = default;

bool RowScaler::done() const {
  return state_->next_output >= state_->destination.height();
}

void RowScaler::AddRow(const uint32_t* row) {
  State& s = *state_;
  if (s.next_source >= s.source_height)
    return;
  const int y = s.next_source++;
  BitmapBufferBase& dst = s.destination;
  const int dw = dst.width(), dh = dst.height();
  if (s.copy) {
    std::memcpy(dst.Row(y), row, static_cast<size_t>(dw) * sizeof(Pixel));
    s.next_output = y + 1;
    return;
  }
  constexpr int kDropBits = kWeightBits - kMidBits;
  constexpr uint32_t kDropHalf = 1u << (kDropBits - 1);
  uint16_t* m = s.mid.data();
  for (int x = 0; x < dw; ++x, m += 4) {
    const Taps& t = s.across[static_cast<size_t>(x)];
    uint32_t a = 0, r = 0, g = 0, b = 0;
    const Pixel* p = row + t.first;
    for (size_t k = 0; k < t.weights.size(); ++k) {
      const auto w = static_cast<uint32_t>(t.weights[k]);
      a += (p[k] >> 24) * w;
      r += ((p[k] >> 16) & 0xFF) * w;
      g += ((p[k] >> 8) & 0xFF) * w;
      b += (p[k] & 0xFF) * w;
    }
    m[0] = static_cast<uint16_t>((a + kDropHalf) >> kDropBits);
    m[1] = static_cast<uint16_t>((r + kDropHalf) >> kDropBits);
    m[2] = static_cast<uint16_t>((g + kDropHalf) >> kDropBits);
    m[3] = static_cast<uint16_t>((b + kDropHalf) >> kDropBits);
  }
  // Start the destination rows that this source row is the first tap of.
  const size_t sums_size = static_cast<size_t>(dw) * 4;
  while (s.opened < dh && s.down[static_cast<size_t>(s.opened)].first <= y) {
    std::vector<uint32_t> sums;
    if (!s.spare.empty()) {
      sums = std::move(s.spare.back());
      s.spare.pop_back();
    }
    sums.assign(sums_size, 0);
    s.open.push_back(std::move(sums));
    ++s.opened;
  }
  for (int j = s.next_output; j < s.opened; ++j) {
    const Taps& t = s.down[static_cast<size_t>(j)];
    const int k = y - t.first;
    if (k < 0 || k >= static_cast<int>(t.weights.size()))
      continue;
    const auto w = static_cast<uint32_t>(t.weights[static_cast<size_t>(k)]);
    uint32_t* sums = s.open[static_cast<size_t>(j - s.next_output)].data();
    const uint16_t* mid = s.mid.data();
    for (size_t i = 0; i < sums_size; ++i)
      sums[i] += mid[i] * w;
  }
  // Write the rows whose last tap this was; they end in order.
  constexpr int kOutBits = kWeightBits + kMidBits;
  constexpr uint32_t kOutHalf = 1u << (kOutBits - 1);
  while (s.next_output < s.opened) {
    const Taps& t = s.down[static_cast<size_t>(s.next_output)];
    if (t.first + static_cast<int>(t.weights.size()) - 1 > y)
      break;
    Pixel* out = dst.Row(s.next_output);
    const uint32_t* sums = s.open.front().data();
    for (int x = 0; x < dw; ++x, sums += 4) {
      auto c = [](uint32_t v) { return std::min<uint32_t>(255, (v + kOutHalf) >> kOutBits); };
      out[x] = c(sums[0]) << 24 | c(sums[1]) << 16 | c(sums[2]) << 8 | c(sums[3]);
    }
    s.spare.push_back(std::move(s.open.front()));
    s.open.pop_front();
    ++s.next_output;
  }
}

// Turning.

RotateFlip RotateFlipForOrientation(int orientation) {
  static constexpr RotateFlip kByOrientation[] = {
      RotateFlip::kNone,      RotateFlip::kNone,           RotateFlip::kFlipX,
      RotateFlip::kRotate180, RotateFlip::kRotate180FlipX, RotateFlip::kRotate90FlipX,
      RotateFlip::kRotate90,  RotateFlip::kRotate270FlipX, RotateFlip::kRotate270};
  return orientation >= 1 && orientation <= 8 ? kByOrientation[orientation] : RotateFlip::kNone;
}

bool ExchangesSides(RotateFlip code) {
  return code == RotateFlip::kRotate90 || code == RotateFlip::kRotate270 ||
         code == RotateFlip::kRotate90FlipX || code == RotateFlip::kRotate270FlipX;
}

void RotateFlipInto(BitmapBufferBase& destination,
                    const BitmapBufferBase& source,
                    RotateFlip code) {
  const int w = source.width(), h = source.height();
  // Where source pixel (x, y) lands: dx = ax + bx * x + cx * y, and the same
  // for dy.
  int ax = 0, bx = 1, cx = 0, ay = 0, by = 0, cy = 1;
  switch (code) {
    case RotateFlip::kNone:
      break;
    case RotateFlip::kFlipX:
      ax = w - 1, bx = -1;
      break;
    case RotateFlip::kRotate180:
      ax = w - 1, bx = -1, ay = h - 1, cy = -1;
      break;
    case RotateFlip::kRotate180FlipX:
      ay = h - 1, cy = -1;
      break;
    case RotateFlip::kRotate90:
      ax = h - 1, bx = 0, cx = -1, by = 1, cy = 0;
      break;
    case RotateFlip::kRotate270:
      bx = 0, cx = 1, ay = w - 1, by = -1, cy = 0;
      break;
    case RotateFlip::kRotate90FlipX:
      bx = 0, cx = 1, by = 1, cy = 0;
      break;
    case RotateFlip::kRotate270FlipX:
      ax = h - 1, bx = 0, cx = -1, ay = w - 1, by = -1, cy = 0;
      break;
  }
  const int64_t pitch = destination.allocated_width();
  Pixel* out = destination.pixels();
  // Steps through the destination for one step of x and of y in the source.
  const int64_t step_x = bx + by * pitch, step_y = cx + cy * pitch;
  for (int y = 0; y < h; ++y) {
    const Pixel* in = source.Row(y);
    int64_t at = ax + ay * pitch + step_y * y;
    for (int x = 0; x < w; ++x, at += step_x)
      out[at] = in[x];
  }
}

ScaledSize FitSizeWithin(float width, float height, float max_width, float max_height) {
  if (!(width > 0) || !(height > 0))
    return {};
  const float s = std::min({max_width / width, max_height / height, 1.0f});
  if (!(s > 0))
    return {};
  auto side = [s](float v) {
    const double scaled = std::floor(static_cast<double>(v * s) + 0.5);
    return scaled >= static_cast<double>(BitmapBufferBase::kMaxPixels)
               ? static_cast<int>(BitmapBufferBase::kMaxPixels)
               : static_cast<int>(scaled);
  };
  return ScaledSize{side(width), side(height)};
}

// ImageScaler.

ImageScaler::ImageScaler(int width, int height, RotateFlip code)
    : code_(code),
      stored_width_(ExchangesSides(code) ? height : width),
      stored_height_(ExchangesSides(code) ? width : height) {
  result_ = BitmapBufferBase::Create(width, height);
  // Every pixel in use is written; only the padding needs clearing.
  result_->ClearPadding();
  if (code_ == RotateFlip::kNone)
    stored_ = result_;
  else
    stored_ = std::make_shared<BitmapBufferBase>(stored_width_, stored_height_);
}

ImageScaler::~ImageScaler() = default;

bool ImageScaler::Begin(int source_width, int source_height) {
  if (scaler_ || source_width <= 0 || source_height <= 0)
    return false;
  scaler_ = std::make_unique<RowScaler>(*stored_, source_width, source_height);
  if (drop_alpha_)
    opaque_row_.resize(static_cast<size_t>(source_width));
  return true;
}

void ImageScaler::AddRow(const uint32_t* row) {
  if (!scaler_)
    return;
  if (drop_alpha_) {
    for (size_t i = 0; i < opaque_row_.size(); ++i)
      opaque_row_[i] = row[i] | 0xFF000000u;
    row = opaque_row_.data();
  }
  scaler_->AddRow(row);
}

std::shared_ptr<BitmapBufferBase> ImageScaler::Finish() {
  if (!scaler_ || !scaler_->done())
    return nullptr;
  if (code_ != RotateFlip::kNone)
    RotateFlipInto(*result_, *stored_, code_);
  stored_.reset();
  scaler_.reset();
  return std::move(result_);
}

void PremultiplyRow(uint32_t* row, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t p = row[i];
    const uint32_t a = p >> 24;
    if (a == 255)
      continue;
    // c * a / 255, rounded, without a division.
    auto mul = [a](uint32_t c) {
      const uint32_t v = c * a + 128;
      return (v + (v >> 8)) >> 8;
    };
    row[i] = a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
  }
}

}  // namespace lumetra
