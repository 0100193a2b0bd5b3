#include "platform/swr/rasterizer.h"

#include <algorithm>
#include <cmath>

namespace swr {

namespace {

// Colour (4) and two coordinate sets (4), each divided by w.
constexpr int kAttributes = 8;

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

struct Rasterizer::ScreenVertex {
  double x, y;
  float rhw;
  // Attributes times rhw.
  float a[kAttributes];
};

void Rasterizer::SetTarget(const Surface& target) {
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

void Rasterizer::DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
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
    Fill(screen[0], screen[i], screen[i + 1], state);
}

void Rasterizer::Fill(const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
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

  // Edges opposite a, b and c; a pixel on an edge belongs to the triangle
  // when the edge is a top or a left one.
  const ScreenVertex* from[3] = {&b, &c, &a};
  const ScreenVertex* to[3] = {&c, &a, &b};
  double dx[3], dy[3];
  bool inclusive[3];
  for (int e = 0; e < 3; ++e) {
    dx[e] = to[e]->x - from[e]->x;
    dy[e] = to[e]->y - from[e]->y;
    inclusive[e] = dy[e] < 0 || (dy[e] == 0 && dx[e] > 0);
  }
  const double inv_area = 1 / area;
  const ScreenVertex* corner[3] = {&a, &b, &c};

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

  for (int y = y0; y < y1; ++y) {
    double row[3];
    for (int e = 0; e < 3; ++e)
      row[e] = dx[e] * (y - from[e]->y) - dy[e] * (x0 - from[e]->x);
    uint32_t* out = target_.Row(y);
    for (int x = x0; x < x1; ++x) {
      const double e0 = row[0], e1 = row[1], e2 = row[2];
      row[0] -= dy[0];
      row[1] -= dy[1];
      row[2] -= dy[2];
      if (e0 < 0 || e1 < 0 || e2 < 0)
        continue;
      if ((e0 == 0 && !inclusive[0]) || (e1 == 0 && !inclusive[1]) || (e2 == 0 && !inclusive[2]))
        continue;
      const float w[3] = {static_cast<float>(e0 * inv_area), static_cast<float>(e1 * inv_area),
                          static_cast<float>(e2 * inv_area)};
      const float rhw = w[0] * corner[0]->rhw + w[1] * corner[1]->rhw + w[2] * corner[2]->rhw;
      if (!(rhw > 0))
        continue;
      const float inv = 1 / rhw;
      float attr[kAttributes];
      for (int k = 0; k < kAttributes; ++k)
        attr[k] = (w[0] * corner[0]->a[k] + w[1] * corner[1]->a[k] + w[2] * corner[2]->a[k]) * inv;
      PixelInput in;
      std::copy_n(attr, 4, in.color);
      in.uv[0][0] = attr[4];
      in.uv[0][1] = attr[5];
      in.uv[1][0] = attr[6];
      in.uv[1][1] = attr[7];

      float src[4];
      if (state.program) {
        state.program(in, state.program_context, src);
      } else {
        float current[4];
        std::copy_n(in.color, 4, current);
        for (int s = 0; s < stage_count; ++s) {
          const Stage& stage = state.stages[s];
          float texel[4] = {1, 1, 1, 1};
          if (uses_texture[s] && stage.texture) {
            const float* uv = in.uv[stage.texcoord & 1];
            Sample(*stage.texture, uv[0], uv[1], stage.filter, stage.address, texel);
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
      for (float& v : src)
        v = std::clamp(v, 0.0f, 1.0f);
      if (state.blend) {
        float dst[4];
        Unpack(out[x], dst);
        float blended[4];
        for (int i = 0; i < 4; ++i)
          blended[i] = src[i] * Factor(state.source, i, src, dst) +
                       dst[i] * Factor(state.destination, i, src, dst);
        out[x] = Pack(blended);
      } else {
        out[x] = Pack(src);
      }
      ++pixels_written_;
    }
  }
}

}  // namespace swr
