#include "platform/swr/rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/swr/worker_pool.h"

namespace swr {

namespace {

// Below this w a vertex is behind the eye however the projection puts z.
constexpr float kMinW = 1e-6f;

int WrapOrClamp(int i, int size, Address address) {
  if (address == Address::kClamp)
    return std::clamp(i, 0, size - 1);
  const int m = i % size;
  return m < 0 ? m + size : m;
}

void Texel(const Texture& t, int x, int y, Address address, float* rgba) {
  x = WrapOrClamp(x, t.width, address);
  y = WrapOrClamp(y, t.height, address);
  Unpack(t.pixels[static_cast<int64_t>(y) * t.pitch + x], rgba);
}

float Factor(Blend f, int channel, const float* src, const float* dst) {
  switch (f) {
    case Blend::kZero:
      return 0;
    case Blend::kOne:
      return 1;
    case Blend::kSrcColor:
      return src[channel];
    case Blend::kInvSrcColor:
      return 1 - src[channel];
    case Blend::kSrcAlpha:
      return src[3];
    case Blend::kInvSrcAlpha:
      return 1 - src[3];
    case Blend::kDestColor:
      return dst[channel];
    case Blend::kInvDestColor:
      return 1 - dst[channel];
    case Blend::kDestAlpha:
      return dst[3];
    case Blend::kInvDestAlpha:
      return 1 - dst[3];
  }
  return 0;
}

// One vertex clipped against the plane where |distance| is 0: the point
// between |a| and |b| at parameter t.
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex r;
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  for (int i = 0; i < 4; ++i) {
    r.position[i] = mix(a.position[i], b.position[i]);
    r.color[i] = mix(a.color[i], b.color[i]);
  }
  for (int s = 0; s < 2; ++s) {
    r.uv[s][0] = mix(a.uv[s][0], b.uv[s][0]);
    r.uv[s][1] = mix(a.uv[s][1], b.uv[s][1]);
  }
  return r;
}

// Sutherland-Hodgman against one plane; |in| and |out| hold up to 9.
template <typename Distance>
int ClipPolygon(const ClipVertex* in, int n, ClipVertex* out, Distance distance) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& p = in[i];
    const ClipVertex& q = in[(i + 1) % n];
    const float dp = distance(p), dq = distance(q);
    if (dp >= 0)
      out[m++] = p;
    if ((dp >= 0) != (dq >= 0))
      out[m++] = Between(p, q, dp / (dp - dq));
  }
  return m;
}

}  // namespace

uint32_t Pack(const float* rgba) {
  auto byte = [](float v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
  };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

void Sample(const Texture& t, float u, float v, Filter filter, Address address, float* rgba) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1;
    return;
  }
  if (!std::isfinite(u) || !std::isfinite(v))
    u = v = 0;
  if (filter == Filter::kPoint) {
    Texel(t, static_cast<int>(std::floor(u * static_cast<float>(t.width))),
          static_cast<int>(std::floor(v * static_cast<float>(t.height))), address, rgba);
    return;
  }
  const float x = u * static_cast<float>(t.width) - 0.5f;
  const float y = v * static_cast<float>(t.height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const float ax = x - fx, ay = y - fy;
  float c00[4], c10[4], c01[4], c11[4];
  Texel(t, x0, y0, address, c00);
  Texel(t, x0 + 1, y0, address, c10);
  Texel(t, x0, y0 + 1, address, c01);
  Texel(t, x0 + 1, y0 + 1, address, c11);
  for (int i = 0; i < 4; ++i) {
    const float top = c00[i] + (c10[i] - c00[i]) * ax;
    const float bottom = c01[i] + (c11[i] - c01[i]) * ax;
    rgba[i] = top + (bottom - top) * ay;
  }
}


namespace {

// A draw's rows are shared out in bands this tall, so that any triangle
// taller than a few bands is filled by several threads.
constexpr int kBandRows = 4;
// A draw smaller than this (the triangles' bounding boxes, in pixels) is
// filled on the calling thread: handing it out would cost more.
constexpr int64_t kInlineArea = 4096;

// Unpack's channels from a table: the same products, made once.
struct UnitTable {
  float v[256];
  UnitTable() {
    constexpr float k = 1.0f / 255;
    for (int i = 0; i < 256; ++i)
      v[i] = static_cast<float>(i) * k;
  }
};
const UnitTable kUnit;

inline void FastUnpack(uint32_t argb, float* rgba) {
  rgba[0] = kUnit.v[(argb >> 16) & 0xFF];
  rgba[1] = kUnit.v[(argb >> 8) & 0xFF];
  rgba[2] = kUnit.v[argb & 0xFF];
  rgba[3] = kUnit.v[argb >> 24];
}

inline uint32_t FastPack(const float* rgba) {
  auto byte = [](float v) {
    return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
  };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

// std::floor without the library call, exact where floats are integers
// only past 2^23; the rest goes to std::floor.
inline float Floor(float x, int* i) {
  if (x > -8388608.0f && x < 8388608.0f) {
    int n = static_cast<int>(x);
    float f = static_cast<float>(n);
    if (f > x) {
      --n;
      f -= 1;
    }
    *i = n;
    return f;
  }
  const float f = std::floor(x);
  *i = static_cast<int>(f);
  return f;
}

inline int Wrap(int i, int size, Address address) {
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size))
    return i;
  return WrapOrClamp(i, size, address);
}

inline const uint32_t* TexelAt(const Texture& t, int x, int y) {
  return t.pixels + static_cast<int64_t>(y) * t.pitch + x;
}

// Sample, inlined, with the unpacking table.
inline void FastSample(const Texture& t, float u, float v, Filter filter, Address address, float* rgba) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) {
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1;
    return;
  }
  if (!std::isfinite(u) || !std::isfinite(v))
    u = v = 0;
  int ix, iy;
  if (filter == Filter::kPoint) {
    Floor(u * static_cast<float>(t.width), &ix);
    Floor(v * static_cast<float>(t.height), &iy);
    FastUnpack(*TexelAt(t, Wrap(ix, t.width, address), Wrap(iy, t.height, address)), rgba);
    return;
  }
  const float x = u * static_cast<float>(t.width) - 0.5f;
  const float y = v * static_cast<float>(t.height) - 0.5f;
  const float fx = Floor(x, &ix), fy = Floor(y, &iy);
  const float ax = x - fx, ay = y - fy;
  const int x0 = Wrap(ix, t.width, address), x1 = Wrap(ix + 1, t.width, address);
  const int y0 = Wrap(iy, t.height, address), y1 = Wrap(iy + 1, t.height, address);
  float c00[4], c10[4], c01[4], c11[4];
  FastUnpack(*TexelAt(t, x0, y0), c00);
  FastUnpack(*TexelAt(t, x1, y0), c10);
  FastUnpack(*TexelAt(t, x0, y1), c01);
  FastUnpack(*TexelAt(t, x1, y1), c11);
  for (int i = 0; i < 4; ++i) {
    const float top = c00[i] + (c10[i] - c00[i]) * ax;
    const float bottom = c01[i] + (c11[i] - c01[i]) * ax;
    rgba[i] = top + (bottom - top) * ay;
  }
}

// How a triangle's pixels get their colour: a pixel program, one stage
// that modulates the texture by the diffuse colour, or the stage chain.
enum class Shading { kProgram, kModulate, kStages };
// The blend factor pairs drawn most, and any other.
enum class Blending { kOff, kPremultiplied, kAlpha, kAdd, kAny };

Shading ShadingOf(const RenderState& state) {
  if (state.program)
    return Shading::kProgram;
  const Stage& s = state.stages[0];
  const bool single = s.color_op == StageOp::kModulate && s.alpha_op == StageOp::kModulate &&
                      s.color_args[1] == StageArg::kTexture && s.alpha_args[1] == StageArg::kTexture &&
                      s.color_args[2] == StageArg::kDiffuse && s.alpha_args[2] == StageArg::kDiffuse &&
                      state.stages[1].color_op == StageOp::kDisable;
  return single ? Shading::kModulate : Shading::kStages;
}

Blending BlendingOf(const RenderState& state) {
  if (!state.blend)
    return Blending::kOff;
  if (state.source == Blend::kOne && state.destination == Blend::kInvSrcAlpha)
    return Blending::kPremultiplied;
  if (state.source == Blend::kSrcAlpha && state.destination == Blend::kInvSrcAlpha)
    return Blending::kAlpha;
  if (state.source == Blend::kOne && state.destination == Blend::kOne)
    return Blending::kAdd;
  return Blending::kAny;
}

// The stage chain's colour for one pixel.
void RunStages(const RenderState& state, int stage_count, const bool* uses_texture, const float* factor,
               const PixelInput& in, float* src) {
  float current[4];
  std::copy_n(in.color, 4, current);
  for (int s = 0; s < stage_count; ++s) {
    const Stage& stage = state.stages[s];
    float texel[4] = {1, 1, 1, 1};
    if (uses_texture[s] && stage.texture) {
      const float* uv = in.uv[stage.texcoord & 1];
      FastSample(*stage.texture, uv[0], uv[1], stage.filter, stage.address, texel);
    }
    auto arg = [&](StageArg which) -> const float* {
      switch (which) {
        case StageArg::kDiffuse:
          return in.color;
        case StageArg::kCurrent:
          return current;
        case StageArg::kTexture:
          return texel;
        case StageArg::kFactor:
          return factor;
      }
      return current;
    };
    auto combine = [](StageOp op, const float* a0, const float* a1, const float* a2, int i) {
      switch (op) {
        case StageOp::kSelectArg1:
          return a1[i];
        case StageOp::kSelectArg2:
          return a2[i];
        case StageOp::kModulate:
          return a1[i] * a2[i];
        case StageOp::kLerp:
          return a0[i] * a1[i] + (1 - a0[i]) * a2[i];
        case StageOp::kDisable:
          break;
      }
      return a1[i];
    };
    float next[4];
    const float* c0 = arg(stage.color_args[0]);
    const float* c1 = arg(stage.color_args[1]);
    const float* c2 = arg(stage.color_args[2]);
    for (int i = 0; i < 3; ++i)
      next[i] = combine(stage.color_op, c0, c1, c2, i);
    if (stage.alpha_op == StageOp::kDisable) {
      next[3] = current[3];
    } else {
      // Lerp's weight is argument 0's alpha for every channel.
      const float* l0 = arg(stage.alpha_args[0]);
      next[3] = combine(stage.alpha_op, l0, arg(stage.alpha_args[1]), arg(stage.alpha_args[2]), 3);
    }
    std::copy_n(next, 4, current);
  }
  std::copy_n(current, 4, src);
}

// The rows [y_begin, y_end) of one triangle; the pixels written.
template <Shading kShading, Blending kBlending, typename Triangle>
int64_t FillRows(const Triangle& t, const Surface& target, int y_begin, int y_end) {
  const RenderState& state = *t.state;
  bool uses_texture[kStageCount] = {};
  int stage_count = 0;
  for (; stage_count < kStageCount; ++stage_count) {
    const Stage& s = state.stages[stage_count];
    if (s.color_op == StageOp::kDisable)
      break;
    for (int k = 0; k < 3; ++k)
      uses_texture[stage_count] = uses_texture[stage_count] || s.color_args[k] == StageArg::kTexture ||
                                  s.alpha_args[k] == StageArg::kTexture;
  }
  float factor[4];
  Unpack(state.factor, factor);
  const Stage& first = state.stages[0];
  const Texture* texture = first.texture;
  const int texcoord = first.texcoord & 1;
  const auto& c0 = t.corner[0];
  const auto& c1 = t.corner[1];
  const auto& c2 = t.corner[2];
  int64_t written = 0;

  for (int y = y_begin; y < y_end; ++y) {
    double row[3];
    for (int e = 0; e < 3; ++e)
      row[e] = t.dx[e] * (y - t.from_y[e]) - t.dy[e] * (t.x0 - t.from_x[e]);
    uint32_t* out = target.Row(y);
    for (int x = t.x0; x < t.x1; ++x) {
      const double e0 = row[0], e1 = row[1], e2 = row[2];
      row[0] -= t.dy[0];
      row[1] -= t.dy[1];
      row[2] -= t.dy[2];
      if (e0 < 0 || e1 < 0 || e2 < 0)
        continue;
      if ((e0 == 0 && !t.inclusive[0]) || (e1 == 0 && !t.inclusive[1]) || (e2 == 0 && !t.inclusive[2]))
        continue;
      const float w[3] = {static_cast<float>(e0 * t.inv_area), static_cast<float>(e1 * t.inv_area),
                          static_cast<float>(e2 * t.inv_area)};
      const float rhw = w[0] * c0.rhw + w[1] * c1.rhw + w[2] * c2.rhw;
      if (!(rhw > 0))
        continue;
      const float inv = 1 / rhw;
      float attr[8];
      for (int k = 0; k < 8; ++k)
        attr[k] = (w[0] * c0.a[k] + w[1] * c1.a[k] + w[2] * c2.a[k]) * inv;
      PixelInput in;
      std::copy_n(attr, 4, in.color);
      in.uv[0][0] = attr[4];
      in.uv[0][1] = attr[5];
      in.uv[1][0] = attr[6];
      in.uv[1][1] = attr[7];

      float src[4];
      if constexpr (kShading == Shading::kProgram) {
        state.program(in, state.program_context, src);
      } else if constexpr (kShading == Shading::kModulate) {
        float texel[4] = {1, 1, 1, 1};
        if (texture)
          FastSample(*texture, in.uv[texcoord][0], in.uv[texcoord][1], first.filter, first.address, texel);
        for (int i = 0; i < 4; ++i)
          src[i] = texel[i] * in.color[i];
      } else {
        RunStages(state, stage_count, uses_texture, factor, in, src);
      }
      for (float& v : src)
        v = std::clamp(v, 0.0f, 1.0f);
      if constexpr (kBlending == Blending::kOff) {
        out[x] = FastPack(src);
      } else {
        float dst[4];
        FastUnpack(out[x], dst);
        float blended[4];
        for (int i = 0; i < 4; ++i) {
          if constexpr (kBlending == Blending::kPremultiplied)
            blended[i] = src[i] * 1.0f + dst[i] * (1 - src[3]);
          else if constexpr (kBlending == Blending::kAlpha)
            blended[i] = src[i] * src[3] + dst[i] * (1 - src[3]);
          else if constexpr (kBlending == Blending::kAdd)
            blended[i] = src[i] * 1.0f + dst[i] * 1.0f;
          else
            blended[i] = src[i] * Factor(state.source, i, src, dst) +
                         dst[i] * Factor(state.destination, i, src, dst);
        }
        out[x] = FastPack(blended);
      }
      ++written;
    }
  }
  return written;
}

template <Shading kShading, typename Triangle>
int64_t FillRowsBlended(const Triangle& t, const Surface& target, int y_begin, int y_end) {
  switch (BlendingOf(*t.state)) {
    case Blending::kOff:
      return FillRows<kShading, Blending::kOff>(t, target, y_begin, y_end);
    case Blending::kPremultiplied:
      return FillRows<kShading, Blending::kPremultiplied>(t, target, y_begin, y_end);
    case Blending::kAlpha:
      return FillRows<kShading, Blending::kAlpha>(t, target, y_begin, y_end);
    case Blending::kAdd:
      return FillRows<kShading, Blending::kAdd>(t, target, y_begin, y_end);
    case Blending::kAny:
      break;
  }
  return FillRows<kShading, Blending::kAny>(t, target, y_begin, y_end);
}

template <typename Triangle>
int64_t FillTriangleRows(const Triangle& t, const Surface& target, int y_begin, int y_end) {
  switch (ShadingOf(*t.state)) {
    case Shading::kProgram:
      return FillRowsBlended<Shading::kProgram>(t, target, y_begin, y_end);
    case Shading::kModulate:
      return FillRowsBlended<Shading::kModulate>(t, target, y_begin, y_end);
    case Shading::kStages:
      break;
  }
  return FillRowsBlended<Shading::kStages>(t, target, y_begin, y_end);
}

}  // namespace

void Rasterizer::SetTarget(const Surface& target) {
  Flush();
  target_ = target;
  SetViewport(0, 0, target.width, target.height);
}

void Rasterizer::SetViewport(int x, int y, int width, int height) {
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
}

void Rasterizer::Clear(uint32_t argb, const RenderState& state) {
  Flush();
  int x0 = std::max(viewport_[0], 0), y0 = std::max(viewport_[1], 0);
  int x1 = std::min(viewport_[0] + viewport_[2], target_.width);
  int y1 = std::min(viewport_[1] + viewport_[3], target_.height);
  if (state.scissor) {
    x0 = std::max(x0, state.scissor_rect[0]);
    y0 = std::max(y0, state.scissor_rect[1]);
    x1 = std::min(x1, state.scissor_rect[2]);
    y1 = std::min(y1, state.scissor_rect[3]);
  }
  if (!target_.pixels)
    return;
  for (int y = y0; y < y1; ++y)
    std::fill(target_.Row(y) + x0, target_.Row(y) + std::max(x0, x1), argb);
}

void Rasterizer::QueueTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               const RenderState& state) {
  if (!target_.pixels)
    return;
  ClipVertex first[9] = {a, b, c};
  ClipVertex second[9];
  int n = ClipPolygon(first, 3, second, [](const ClipVertex& v) { return v.position[3] - kMinW; });
  n = ClipPolygon(second, n, first, [](const ClipVertex& v) { return v.position[2]; });
  if (n < 3)
    return;
  ScreenVertex screen[9];
  const double half_w = viewport_[2] * 0.5, half_h = viewport_[3] * 0.5;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& v = first[i];
    const float rhw = 1 / v.position[3];
    ScreenVertex& s = screen[i];
    s.x = viewport_[0] + (v.position[0] * static_cast<double>(rhw) + 1) * half_w;
    s.y = viewport_[1] + (1 - v.position[1] * static_cast<double>(rhw)) * half_h;
    s.rhw = rhw;
    for (int k = 0; k < 4; ++k)
      s.a[k] = v.color[k] * rhw;
    s.a[4] = v.uv[0][0] * rhw;
    s.a[5] = v.uv[0][1] * rhw;
    s.a[6] = v.uv[1][0] * rhw;
    s.a[7] = v.uv[1][1] * rhw;
  }
  for (int i = 1; i + 1 < n; ++i)
    Setup(screen[0], screen[i], screen[i + 1], state);
}

void Rasterizer::Setup(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
                       const RenderState& state) {
  const ScreenVertex* pb = &b0;
  const ScreenVertex* pc = &c0;
  auto edge = [](const ScreenVertex& p, const ScreenVertex& q, double x, double y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  double area = edge(a, *pb, pc->x, pc->y);
  if (area < 0) {
    std::swap(pb, pc);
    area = -area;
  }
  if (!(area > 0) || !std::isfinite(area))
    return;
  const ScreenVertex& b = *pb;
  const ScreenVertex& c = *pc;

  int x0 = std::max(viewport_[0], 0), y0 = std::max(viewport_[1], 0);
  int x1 = std::min(viewport_[0] + viewport_[2], target_.width);
  int y1 = std::min(viewport_[1] + viewport_[3], target_.height);
  if (state.scissor) {
    x0 = std::max(x0, state.scissor_rect[0]);
    y0 = std::max(y0, state.scissor_rect[1]);
    x1 = std::min(x1, state.scissor_rect[2]);
    y1 = std::min(y1, state.scissor_rect[3]);
  }
  const double min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
  const double min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
  x0 = std::max(x0, static_cast<int>(std::max(std::ceil(min_x), -1.0)));
  y0 = std::max(y0, static_cast<int>(std::max(std::ceil(min_y), -1.0)));
  x1 = std::min(x1, static_cast<int>(std::min(std::floor(max_x), 1e9)) + 1);
  y1 = std::min(y1, static_cast<int>(std::min(std::floor(max_y), 1e9)) + 1);
  if (x0 >= x1 || y0 >= y1)
    return;
  ++triangles_filled_;

  Triangle& t = queued_.emplace_back();
  t.corner[0] = a;
  t.corner[1] = b;
  t.corner[2] = c;
  // Edges opposite a, b and c; a pixel on an edge belongs to the triangle
  // when the edge is a top or a left one.
  const ScreenVertex* from[3] = {&b, &c, &a};
  const ScreenVertex* to[3] = {&c, &a, &b};
  for (int e = 0; e < 3; ++e) {
    t.dx[e] = to[e]->x - from[e]->x;
    t.dy[e] = to[e]->y - from[e]->y;
    t.from_x[e] = from[e]->x;
    t.from_y[e] = from[e]->y;
    t.inclusive[e] = t.dy[e] < 0 || (t.dy[e] == 0 && t.dx[e] > 0);
  }
  t.inv_area = 1 / area;
  t.x0 = x0;
  t.y0 = y0;
  t.x1 = x1;
  t.y1 = y1;
  t.state = &state;
  queued_area_ += static_cast<int64_t>(x1 - x0) * (y1 - y0);
}

void Rasterizer::Flush() {
  if (queued_.empty())
    return;
  int top = queued_.front().y0, bottom = queued_.front().y1;
  for (const Triangle& t : queued_) {
    top = std::min(top, t.y0);
    bottom = std::max(bottom, t.y1);
  }
  // Each band is written by one thread only, and gets the triangles in
  // the order they came.
  const int bands = (bottom - top + kBandRows - 1) / kBandRows;
  std::atomic<int64_t> written{0};
  auto fill = [&](int band) {
    const int y0 = top + band * kBandRows, y1 = std::min(y0 + kBandRows, bottom);
    int64_t n = 0;
    for (const Triangle& t : queued_) {
      if (t.y0 < y1 && y0 < t.y1)
        n += FillTriangleRows(t, target_, std::max(y0, t.y0), std::min(y1, t.y1));
    }
    written.fetch_add(n, std::memory_order_relaxed);
  };
  if (queued_area_ < kInlineArea) {
    for (int band = 0; band < bands; ++band)
      fill(band);
  } else {
    WorkerPool::Shared().Run(bands, fill);
  }
  pixels_written_ += written.load(std::memory_order_relaxed);
  queued_.clear();
  queued_area_ = 0;
}

}  // namespace swr
