/*
 * Fills textured, blended triangles into a 32-bit surface. QueueTriangle clips and projects a
 * triangle and passes the pieces to Setup, which orients, bounds and queues them. Flush sorts the
 * queue into bands of rows, fills these inline or on the worker pool, and empties the queue. Each
 * triangle's state picks a FillRows instance, with a four-pixel SSE2 path for plain modulation
 * that must match the one-pixel arithmetic. Queued triangles point at their state, so it must last
 * until the flush; Keep makes a copy that does.
 */
#include "platform/swr/rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/swr/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace swr {

namespace {

// Below this w a vertex is behind the eye however the projection puts z.
constexpr float kMinW = 1e-6f;

// The remainder keeps the sign of i, so a negative one is moved up by size. With size 4, wrapping
// takes -1 to 3 and 5 to 1, while clamping takes them to 0 and 3. The size must be above 0.
int WrapOrClamp(int i, int size, Address address) {
  if (address == Address::kClamp)
    return std::clamp(i, 0, size - 1);
  const int m = i % size;
  return m < 0 ? m + size : m;
}

// The row offset is computed in 64 bits, with the pitch counted in pixels.
void Texel(const Texture& t, int x, int y, Address address, float* rgba) {
  x = WrapOrClamp(x, t.width, address);
  y = WrapOrClamp(y, t.height, address);
  Unpack(t.pixels[static_cast<int64_t>(y) * t.pitch + x], rgba);
}

// Colour factors are taken channel by channel, so for channel 3 they are the alpha; alpha factors
// are the same for all four channels.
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
  // Position and attributes are mixed in clip space, before the division by w, where they are
  // linear, so the new corner keeps the right perspective.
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
  // Walks the edges p to q, keeps p when it is inside, and adds the crossing when the ends lie on
  // different sides. Distance 0 counts as inside. With dp = 3 and dq = -1 the crossing is at t =
  // 0.75; the divisor cannot be 0 because only one end is negative. An empty polygon stays empty.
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
  // Adding 0.5 before truncation rounds to the nearest byte: 0.5 gives 128.
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

void Sample(const Texture& t, float u, float v, Filter filter, Address address, float* rgba) {
  if (!t.pixels || t.width <= 0 || t.height <= 0) {
    // A missing texture reads as white, so modulating by it leaves the other colour as it was.
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1;
    return;
  }
  // Infinity or NaN has no integer to convert to, so such a point reads coordinate (0, 0).
  if (!std::isfinite(u) || !std::isfinite(v))
    u = v = 0;
  if (filter == Filter::kPoint) {
    // Texel i covers the coordinates from i / width up to (i + 1) / width: with width 4, u = 0.6
    // gives 2.4 and so texel 2.
    Texel(t, static_cast<int>(std::floor(u * static_cast<float>(t.width))),
          static_cast<int>(std::floor(v * static_cast<float>(t.height))), address, rgba);
    return;
  }
  // Texel centres lie at half steps, hence the 0.5. With width 4, u = 0.5 gives x = 1.5: texels 1
  // and 2, half of each.
  const float x = u * static_cast<float>(t.width) - 0.5f;
  const float y = v * static_cast<float>(t.height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const float ax = x - fx, ay = y - fy;
  float c00[4], c10[4], c01[4], c11[4];
  // Each neighbour is wrapped or clamped by itself, so at the border wrapping blends the last
  // texel with the first, and clamping blends the edge texel with itself.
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
// taller than a few bands is filled by several threads, and the last band
// a draw waits for is short.
constexpr int kBandRows = 2;
// A draw smaller than this (the triangles' bounding boxes, in pixels) is
// filled on the calling thread: handing it out would cost more.
constexpr int64_t kInlineArea = 4096;
// A clear smaller than this is done on the calling thread; a larger one in
// parts of about kClearPartArea pixels.
constexpr int64_t kInlineClearArea = 65536;
constexpr int64_t kClearPartArea = 32768;

// Unpack's channels from a table: the same products, made once.
struct UnitTable {
  // Each entry is i times 1/255, not i divided by 255, because quad::Unpack multiplies too and the
  // two paths must round alike.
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

// The same arithmetic as Pack, and quad::Pack repeats it for four pixels; a change to one must be
// made in all three.
inline uint32_t FastPack(const float* rgba) {
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

// std::floor without the library call, exact where floats are integers
// only past 2^23; the rest goes to std::floor.
inline float Floor(float x, int* i) {
  // The conversion truncates towards zero, so a negative fraction must step down once: -1.5
  // becomes -1, then -2. The limits are 2^23 either way.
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
  // As unsigned, a negative index becomes a huge one, so a single comparison finds both kinds of
  // outside index, and the common inside case skips the remainder.
  if (static_cast<unsigned>(i) < static_cast<unsigned>(size))
    return i;
  return WrapOrClamp(i, size, address);
}

inline const uint32_t* TexelAt(const Texture& t, int x, int y) {
  return t.pixels + static_cast<int64_t>(y) * t.pitch + x;
}

// Sample, inlined, with the unpacking table.
[[gnu::always_inline]] inline void FastSample(const Texture& t,
                                              float u,
                                              float v,
                                              Filter filter,
                                              Address address,
                                              float* rgba) {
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
  // Each index is folded once and serves two of the four texels.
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

// A pixel program takes precedence over whatever the stages hold.
Shading ShadingOf(const RenderState& state) {
  if (state.program)
    return Shading::kProgram;
  const Stage& s = state.stages[0];
  // The first stage's current colour is the diffuse one.
  auto diffuse = [](StageArg a) { return a == StageArg::kDiffuse || a == StageArg::kCurrent; };
  // The test is strict about order: texture must be argument 1 and diffuse argument 2, or the draw
  // goes to the general chain. Stage 1 must be disabled because the short path would leave it out.
  // Argument 0 is not tested since modulation does not read it.
  const bool single = s.color_op == StageOp::kModulate && s.alpha_op == StageOp::kModulate &&
                      s.color_args[1] == StageArg::kTexture &&
                      s.alpha_args[1] == StageArg::kTexture && diffuse(s.color_args[2]) &&
                      diffuse(s.alpha_args[2]) && state.stages[1].color_op == StageOp::kDisable;
  return single ? Shading::kModulate : Shading::kStages;
}

// Named pairs get blending code with their factors built in. Any other pair, such as kOne with
// kZero, goes to kAny, which looks its factors up per channel.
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
void RunStages(const RenderState& state,
               int stage_count,
               const bool* uses_texture,
               const float* factor,
               const PixelInput& in,
               float* src) {
  float current[4];
  // The chain starts from the diffuse colour, so with no active stage the result is the diffuse
  // colour itself. Each stage then reads what the one before it left; the caller clamps the end
  // result.
  std::copy_n(in.color, 4, current);
  for (int s = 0; s < stage_count; ++s) {
    const Stage& stage = state.stages[s];
    float texel[4] = {1, 1, 1, 1};
    // Sampling is skipped when no argument reads the texture; a stage that reads one but has none
    // sees white.
    if (uses_texture[s] && stage.texture) {
      // The mask keeps the set number to 0 or 1, the two sets a pixel carries.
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
    // A disabled alpha operation passes on the alpha so far, while the colour operation still
    // applies.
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

// Calls covered(out, x, e0, e1, e2) for each pixel of the rows [y_begin,
// y_end) that the triangle covers, with its edge values, and row_done(out)
// after each row. The edges step along a row by subtraction, from the
// triangle's left bound, so a pixel's values depend on its row only. Each
// step moves an edge's value the same way (a rounded subtraction never
// overtakes the exact one), so a row's covered pixels are side by side and
// the walk ends at the first pixel past them.
template <typename Triangle, typename Covered, typename RowDone>
[[gnu::always_inline]] inline void WalkRows(const Triangle& t,
                                            const Surface& target,
                                            int y_begin,
                                            int y_end,
                                            Covered&& covered,
                                            RowDone&& row_done) {
  for (int y = y_begin; y < y_end; ++y) {
    double row[3];
    // Pixels are sampled at whole coordinates, so these are the edge values at the point (x0, y).
    // Each is twice the area between that edge and the point, and is positive on the inside.
    for (int e = 0; e < 3; ++e)
      row[e] = t.dx[e] * (y - t.from_y[e]) - t.dy[e] * (t.x0 - t.from_x[e]);
    uint32_t* out = target.Row(y);
    bool inside = false;
    for (int x = t.x0; x < t.x1; ++x) {
      // The values are copied before the step, so the skip below leaves the edges already moved
      // on. One pixel to the right lowers an edge's value by its dy.
      const double e0 = row[0], e1 = row[1], e2 = row[2];
      row[0] -= t.dy[0];
      row[1] -= t.dy[1];
      row[2] -= t.dy[2];
      // A pixel exactly on an edge counts only if that edge is inclusive. Two triangles sharing an
      // edge run along it in opposite directions, so just one of them takes the pixel, and
      // blending does not hit it twice.
      if (e0 < 0 || e1 < 0 || e2 < 0 || (e0 == 0 && !t.inclusive[0]) ||
          (e1 == 0 && !t.inclusive[1]) || (e2 == 0 && !t.inclusive[2])) {
        if (inside)
          break;
        continue;
      }
      inside = true;
      covered(out, x, e0, e1, e2);
    }
    // Lets a batching caller store its last, partly filled batch while the row pointer is still at
    // hand.
    row_done(out);
  }
}

#if defined(__SSE2__)
// Four pixels at once, one per lane, for the modulating stage: every lane
// does what the one-pixel code does, operation for operation and in the
// same order, so the pixels are the same; a lane the vector forms cannot
// take (a coordinate past 2^23, a wrap's remainder, a colour that is not
// a number) sends its step back to the one-pixel code.
namespace quad {

// Takes a where the mask's bits are set and b elsewhere; each lane of the mask must be all ones or
// all zeros.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// With the sign bit cleared, infinity is not below infinity, and a comparison with NaN is false,
// so both give a zero mask.
inline __m128 IsFinite(__m128 v) {
  const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  return _mm_cmplt_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::infinity()));
}

// Floor lane by lane as the scalar Floor, when every lane is below 2^23.
inline bool Floor(__m128 x, __m128* f, __m128i* i) {
  const __m128 magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  // NaN lanes fail this comparison too. One failing lane refuses all four, and the outputs are
  // then left unset.
  if (_mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(8388608.0f))) != 0xF)
    return false;
  __m128i n = _mm_cvttps_epi32(x);
  __m128 t = _mm_cvtepi32_ps(n);
  // Truncation lands above x for a negative fraction. The mask is all ones there, which is -1 as
  // an integer, so adding it steps the index down.
  const __m128 above = _mm_cmpgt_ps(t, x);
  n = _mm_add_epi32(n, _mm_castps_si128(above));  // -1 where above
  t = _mm_sub_ps(t, _mm_and_ps(above, _mm_set1_ps(1)));
  *f = t;
  *i = n;
  return true;
}

// Indices inside 0 to size - 1, as WrapOrClamp leaves them; false when a
// lane needs the wrap's remainder.
inline bool Fold(__m128i* i, int size, Address address) {
  // With size 4, the lanes -1, 0, 3, 4 clamp to 0, 0, 3, 3. When wrapping, the same lanes give
  // false and stay unchanged, since SSE2 has no integer remainder.
  const __m128i low = _mm_cmplt_epi32(*i, _mm_setzero_si128());
  const __m128i high = _mm_cmpgt_epi32(*i, _mm_set1_epi32(size - 1));
  if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0)
    return true;
  if (address != Address::kClamp)
    return false;
  *i = Select(low, _mm_setzero_si128(), Select(high, _mm_set1_epi32(size - 1), *i));
  return true;
}

// One vector per channel, with lane i belonging to pixel i.
struct Channels {
  __m128 c[4];  // red, green, blue, alpha
};

// Multiplies by 1/255 exactly as the scalar table was made. Alpha needs no mask because the shift
// brings in zeros.
inline Channels Unpack(__m128i argb) {
  const __m128i byte = _mm_set1_epi32(0xFF);
  const __m128 k = _mm_set1_ps(1.0f / 255);
  Channels out;
  out.c[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(argb, 16), byte)), k);
  out.c[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(argb, 8), byte)), k);
  out.c[2] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(argb, byte)), k);
  out.c[3] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(argb, 24)), k);
  return out;
}

// The order of arguments matters: these instructions give back their second operand when either is
// NaN, so a NaN in v passes through both and Pack can detect it.
inline __m128 Clamp(__m128 v) {
  return _mm_min_ps(_mm_set1_ps(1), _mm_max_ps(_mm_setzero_ps(), v));
}

// Packs the four pixels; false when a lane is not a number, which the
// scalar Pack turns to a byte its own way.
inline bool Pack(const Channels& p, __m128i* argb) {
  __m128i bytes[4];
  __m128 nan = _mm_setzero_ps();
  for (int k = 0; k < 4; ++k) {
    const __m128 v = _mm_add_ps(_mm_mul_ps(Clamp(p.c[k]), _mm_set1_ps(255)), _mm_set1_ps(0.5f));
    // A value is unordered with itself only when it is NaN.
    nan = _mm_or_ps(nan, _mm_cmpunord_ps(v, v));
    bytes[k] = _mm_cvttps_epi32(v);
  }
  if (_mm_movemask_ps(nan))
    return false;
  *argb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(bytes[3], 24), _mm_slli_epi32(bytes[0], 16)),
                       _mm_or_si128(_mm_slli_epi32(bytes[1], 8), bytes[2]));
  return true;
}

// A texture as the four-pixel sampler reads it: its sizes as vectors, made
// once per triangle, and whether a texel's index fits 32 bits, so that the
// indices are made four at a time.
struct QuadTexture {
  // Borrowed: the texture must outlast this object.
  const Texture* t;
  __m128 width, height;
  __m128i pitch;
  // True for 1024 x 1024 texels at pitch 1024, whose indices stay near a million; false for a
  // negative pitch or an index range past 2^31, which are addressed in 64 bits through TexelAt.
  bool narrow;

  explicit QuadTexture(const Texture& texture)
      : t(&texture),
        width(_mm_set1_ps(static_cast<float>(texture.width))),
        height(_mm_set1_ps(static_cast<float>(texture.height))),
        pitch(_mm_set1_epi32(texture.pitch)),
        narrow(texture.pitch >= 0 && static_cast<int64_t>(texture.height) * texture.pitch + texture.width <
                                         std::numeric_limits<int32_t>::max()) {}
};

// Lane by lane a * b, for products that fit 32 bits.
inline __m128i MultiplyLow(__m128i a, __m128i b) {
  // This SSE2 multiply takes lanes 0 and 2 and gives 64-bit products, so lanes 1 and 3 are shifted
  // down for a second one. The shuffles keep the low halves, and the unpacking puts them back in
  // the order 0, 1, 2, 3.
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i Gather(const Texture& t, const int* x, const int* y) {
  // SSE2 cannot load from four separate addresses, so the lanes are fetched one by one.
  return _mm_setr_epi32(
      static_cast<int>(*TexelAt(t, x[0], y[0])), static_cast<int>(*TexelAt(t, x[1], y[1])),
      static_cast<int>(*TexelAt(t, x[2], y[2])), static_cast<int>(*TexelAt(t, x[3], y[3])));
}

inline __m128i Gather(const uint32_t* pixels, __m128i index) {
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  return _mm_setr_epi32(static_cast<int>(pixels[at[0]]), static_cast<int>(pixels[at[1]]),
                        static_cast<int>(pixels[at[2]]), static_cast<int>(pixels[at[3]]));
}

// The texels at |index| and the one after it, for four lanes: the first
// of each pair in |left|, the second in |right|.
inline void GatherPairs(const uint32_t* pixels, __m128i index, __m128i* left, __m128i* right) {
  // Each load reads two adjacent texels, so index + 1 must be inside the texture as well; the
  // caller checks this. The pairs arrive as left, right, left, right, and the shuffles pick the
  // even and the odd places.
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  const __m128 p01 = _mm_castsi128_ps(
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[0])),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[1]))));
  const __m128 p23 = _mm_castsi128_ps(
      _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[2])),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + at[3]))));
  *left = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm_castps_si128(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
}

inline void Bilinear(const Channels& c00,
                     const Channels& c10,
                     const Channels& c01,
                     const Channels& c11,
                     __m128 ax,
                     __m128 ay,
                     Channels* out) {
  // Keeps the scalar order, along the upper row, along the lower row, then between them, so that
  // rounding comes out the same.
  for (int k = 0; k < 4; ++k) {
    const __m128 top = _mm_add_ps(c00.c[k], _mm_mul_ps(_mm_sub_ps(c10.c[k], c00.c[k]), ax));
    const __m128 bottom = _mm_add_ps(c01.c[k], _mm_mul_ps(_mm_sub_ps(c11.c[k], c01.c[k]), ax));
    out->c[k] = _mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), ay));
  }
}

// The texture at four points; false when a lane needs the scalar path.
[[gnu::always_inline]] inline bool Sample(const QuadTexture& q,
                                          __m128 u,
                                          __m128 v,
                                          Filter filter,
                                          Address address,
                                          Channels* out) {
  const Texture& t = *q.t;
  // A lane with either coordinate infinite or NaN has both set to 0, as FastSample does.
  const __m128 finite = _mm_and_ps(IsFinite(u), IsFinite(v));
  u = _mm_and_ps(u, finite);
  v = _mm_and_ps(v, finite);
  __m128 fx, fy;
  __m128i ix, iy;
  if (filter == Filter::kPoint) {
    // False leaves the output unset, and the caller then samples all four points one at a time.
    if (!Floor(_mm_mul_ps(u, q.width), &fx, &ix) || !Floor(_mm_mul_ps(v, q.height), &fy, &iy) ||
        !Fold(&ix, t.width, address) || !Fold(&iy, t.height, address))
      return false;
    if (q.narrow) {
      *out = Unpack(Gather(t.pixels, _mm_add_epi32(MultiplyLow(iy, q.pitch), ix)));
      return true;
    }
    alignas(16) int xs[4], ys[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), iy);
    *out = Unpack(Gather(t, xs, ys));
    return true;
  }
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 x = _mm_sub_ps(_mm_mul_ps(u, q.width), half);
  const __m128 y = _mm_sub_ps(_mm_mul_ps(v, q.height), half);
  if (!Floor(x, &fx, &ix) || !Floor(y, &fy, &iy))
    return false;
  const __m128 ax = _mm_sub_ps(x, fx), ay = _mm_sub_ps(y, fy);
  const __m128i one = _mm_set1_epi32(1);
  // The right and lower neighbours are made before any folding, so each wraps or clamps by itself.
  __m128i ix1 = _mm_add_epi32(ix, one), iy1 = _mm_add_epi32(iy, one);
  if (!Fold(&ix, t.width, address) || !Fold(&ix1, t.width, address) ||
      !Fold(&iy, t.height, address) || !Fold(&iy1, t.height, address))
    return false;
  if (q.narrow) {
    const __m128i row0 = MultiplyLow(iy, q.pitch), row1 = MultiplyLow(iy1, q.pitch);
    __m128i p00, p10, p01, p11;
    // Fails when a lane's neighbour was clamped: in a texture 4 wide, index 3 has neighbour 3, not
    // 4, and a paired load would read past the row.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(ix1, _mm_add_epi32(ix, one))) == 0xFFFF) {
      // Neighbours side by side in memory: each row's pair in one load.
      GatherPairs(t.pixels, _mm_add_epi32(row0, ix), &p00, &p10);
      GatherPairs(t.pixels, _mm_add_epi32(row1, ix), &p01, &p11);
    } else {
      p00 = Gather(t.pixels, _mm_add_epi32(row0, ix));
      p10 = Gather(t.pixels, _mm_add_epi32(row0, ix1));
      p01 = Gather(t.pixels, _mm_add_epi32(row1, ix));
      p11 = Gather(t.pixels, _mm_add_epi32(row1, ix1));
    }
    Bilinear(Unpack(p00), Unpack(p10), Unpack(p01), Unpack(p11), ax, ay, out);
    return true;
  }
  // Wide textures: the indices are stored and each texel is addressed in 64 bits.
  alignas(16) int xs[2][4], ys[2][4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs[0]), ix);
  _mm_store_si128(reinterpret_cast<__m128i*>(xs[1]), ix1);
  _mm_store_si128(reinterpret_cast<__m128i*>(ys[0]), iy);
  _mm_store_si128(reinterpret_cast<__m128i*>(ys[1]), iy1);
  Bilinear(Unpack(Gather(t, xs[0], ys[0])), Unpack(Gather(t, xs[1], ys[0])), Unpack(Gather(t, xs[0], ys[1])),
           Unpack(Gather(t, xs[1], ys[1])), ax, ay, out);
  return true;
}

}  // namespace quad

// Up to four covered pixels of a row, shaded together. A row's covered
// pixels are side by side (each edge's value only falls, or only rises,
// along the row), so a batch is |count| pixels from |x|. What stays the
// same over a triangle is made once, as vectors.
template <Blending kBlending, typename Triangle>
struct ModulateBatch {
  // The triangle, its state and its texture are borrowed for the length of one fill.
  const Triangle& t;
  const RenderState& state;
  const Texture* texture;
  Filter filter;
  Address address;
  __m128d inv_area;
  // For each corner: rhw, then the colour and the stage's coordinates,
  // each times rhw.
  __m128 corner[3][7];
  // Empty when the stage has no texture; Shade then leaves the diffuse colour as it is.
  std::optional<quad::QuadTexture> sampler;
  int count = 0;
  int x = 0;
  // e[k][i] is the value of edge k at pixel x + i. The alignment is needed by the aligned loads in
  // Shade.
  alignas(16) double e[3][4] = {};

  ModulateBatch(const Triangle& triangle, const RenderState& render_state)
      : t(triangle),
        state(render_state),
        texture(render_state.stages[0].texture),
        filter(render_state.stages[0].filter),
        address(render_state.stages[0].address),
        inv_area(_mm_set1_pd(triangle.inv_area)) {
    // Set 0 lies in a[4] and a[5], set 1 in a[6] and a[7].
    const int texcoord = render_state.stages[0].texcoord & 1;
    for (int c = 0; c < 3; ++c) {
      const auto& v = triangle.corner[c];
      corner[c][0] = _mm_set1_ps(v.rhw);
      for (int k = 0; k < 4; ++k)
        corner[c][1 + k] = _mm_set1_ps(v.a[k]);
      corner[c][5] = _mm_set1_ps(v.a[4 + 2 * texcoord]);
      corner[c][6] = _mm_set1_ps(v.a[5 + 2 * texcoord]);
    }
    if (texture)
      sampler.emplace(*texture);
  }

  // There is room for four pixels, so the caller must shade as soon as count reaches 4. Pixels
  // must come side by side, since only the first position is stored.
  void Add(int at, double e0, double e1, double e2) {
    if (count == 0)
      x = at;
    e[0][count] = e0;
    e[1][count] = e1;
    e[2][count] = e2;
    ++count;
  }

  // The pixels written.
  int64_t Shade(uint32_t* row) {
    const int n = count;
    // Emptied before any return below, so the next Add starts a new batch even when nothing gets
    // drawn.
    count = 0;
    uint32_t* out = row + x;
    for (int i = n; i < 4; ++i) {
      // Idle lanes repeat the first, and are not stored.
      for (int k = 0; k < 3; ++k)
        e[k][i] = e[k][0];
    }
    // The products are made in double and then rounded to float, two lanes at a time, just as the
    // scalar code converts its weights.
    __m128 w[3];
    for (int k = 0; k < 3; ++k) {
      const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(_mm_load_pd(&e[k][0]), inv_area));
      const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(_mm_load_pd(&e[k][2]), inv_area));
      w[k] = _mm_movelh_ps(low, high);
    }
    // The sum runs (0 + 1) + 2 as in the scalar code; another grouping could round differently.
    auto weigh = [&](int k) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(w[0], corner[0][k]), _mm_mul_ps(w[1], corner[1][k])),
                        _mm_mul_ps(w[2], corner[2][k]));
    };
    const __m128 rhw = weigh(0);
    // kLiveOf[n] has the low n bits set, so 3 pixels give 7 and the idle lanes drop out. A lane
    // whose rhw is zero, negative or NaN drops out too, as the comparison is false.
    constexpr int kLiveOf[5] = {0, 1, 3, 7, 15};
    const int live = _mm_movemask_ps(_mm_cmpgt_ps(rhw, _mm_setzero_ps())) & kLiveOf[n];
    if (!live)
      return 0;
    // Dead lanes may become infinite or NaN here; at worst that sends the batch through scalar
    // packing, and they are not stored.
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1), rhw);
    auto attribute = [&](int k) { return _mm_mul_ps(weigh(k), inv); };
    quad::Channels src;
    for (int k = 0; k < 4; ++k)
      src.c[k] = attribute(1 + k);
    if (texture) {
      const __m128 u = attribute(5), v = attribute(6);
      quad::Channels texel;
      // One lane the vector sampler cannot take has all four sampled again by FastSample, then
      // turned back into one vector per channel.
      if (!quad::Sample(*sampler, u, v, filter, address, &texel)) {
        alignas(16) float us[4], vs[4];
        _mm_store_ps(us, u);
        _mm_store_ps(vs, v);
        alignas(16) float lanes[4][4];
        for (int i = 0; i < 4; ++i) {
          float rgba[4];
          FastSample(*texture, us[i], vs[i], filter, address, rgba);
          for (int k = 0; k < 4; ++k)
            lanes[k][i] = rgba[k];
        }
        for (int k = 0; k < 4; ++k)
          texel.c[k] = _mm_load_ps(lanes[k]);
      }
      for (int k = 0; k < 4; ++k)
        src.c[k] = _mm_mul_ps(texel.c[k], src.c[k]);
    }
    // Clamped before blending, as the scalar path does, so that 1 - alpha stays between 0 and 1.
    for (int k = 0; k < 4; ++k)
      src.c[k] = quad::Clamp(src.c[k]);
    // Number of bits set in the live mask, which is the number of pixels written: 1011 in binary
    // gives 3.
    constexpr int kPopCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    quad::Channels result = src;
    if constexpr (kBlending != Blending::kOff) {
      alignas(16) uint32_t dsts[4];
      // With fewer than four pixels a whole vector load would read beyond the batch, perhaps past
      // the end of the row, so the lanes are filled singly and the idle ones repeat the first.
      if (n == 4) {
        _mm_store_si128(reinterpret_cast<__m128i*>(dsts), _mm_loadu_si128(reinterpret_cast<const __m128i*>(out)));
      } else {
        for (int i = 0; i < 4; ++i)
          dsts[i] = i < n ? out[i] : out[0];
      }
      const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i*>(dsts));
      // Factors known only at run time are looked up per lane and channel; this branch stores its
      // pixels itself and returns.
      if constexpr (kBlending == Blending::kAny) {
        alignas(16) float lanes[4][4];
        for (int k = 0; k < 4; ++k)
          _mm_store_ps(lanes[k], src.c[k]);
        for (int i = 0; i < 4; ++i) {
          if (!(live >> i & 1))
            continue;
          const float s4[4] = {lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i]};
          float dst[4];
          FastUnpack(dsts[i], dst);
          float blended[4];
          for (int k = 0; k < 4; ++k)
            blended[k] = s4[k] * Factor(state.source, k, s4, dst) +
                         dst[k] * Factor(state.destination, k, s4, dst);
          out[i] = FastPack(blended);
        }
        return kPopCount[live];
      } else {
        const quad::Channels dst = quad::Unpack(old);
        const __m128 one = _mm_set1_ps(1);
        const __m128 alpha = src.c[3];
        for (int k = 0; k < 4; ++k) {
          // For a source of 0.5 with alpha 0.5 over a destination of 1, the premultiplied form
          // gives 0.5 + 0.5 = 1 and the alpha form 0.25 + 0.5 = 0.75.
          if constexpr (kBlending == Blending::kPremultiplied)
            result.c[k] = _mm_add_ps(src.c[k], _mm_mul_ps(dst.c[k], _mm_sub_ps(one, alpha)));
          else if constexpr (kBlending == Blending::kAlpha)
            result.c[k] = _mm_add_ps(_mm_mul_ps(src.c[k], alpha),
                                     _mm_mul_ps(dst.c[k], _mm_sub_ps(one, alpha)));
          else
            result.c[k] = _mm_add_ps(src.c[k], dst.c[k]);
        }
      }
    }
    alignas(16) uint32_t packed[4];
    __m128i argb;
    if (quad::Pack(result, &argb)) {
      // All four lanes live means n is 4, so the whole vector store touches covered pixels only.
      if (live == 0xF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), argb);
        return 4;
      }
      _mm_store_si128(reinterpret_cast<__m128i*>(packed), argb);
    } else {
      // Some lane is NaN: the batch is packed pixel by pixel with the scalar code instead.
      alignas(16) float lanes[4][4];
      for (int k = 0; k < 4; ++k)
        _mm_store_ps(lanes[k], result.c[k]);
      for (int i = 0; i < 4; ++i) {
        const float rgba[4] = {lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i]};
        packed[i] = FastPack(rgba);
      }
    }
    // Lanes that are not live keep what the surface already held.
    for (int i = 0; i < n; ++i) {
      if (live >> i & 1)
        out[i] = packed[i];
    }
    return kPopCount[live];
  }
};

// Feeds covered pixels to a batch and shades it when it holds four or the row ends: ten covered
// pixels go as 4, 4 and 2.
template <Blending kBlending, typename Triangle>
int64_t FillModulateRows(const Triangle& t, const Surface& target, int y_begin, int y_end) {
  ModulateBatch<kBlending, Triangle> batch(t, *t.state);
  int64_t written = 0;
  WalkRows(
      t, target, y_begin, y_end,
      [&](uint32_t* out, int x, double e0, double e1, double e2) {
        // Side by side as the edges go; a gap would only start a batch.
        if (batch.count && x != batch.x + batch.count)
          written += batch.Shade(out);
        batch.Add(x, e0, e1, e2);
        if (batch.count == 4)
          written += batch.Shade(out);
      },
      [&](uint32_t* out) {
        if (batch.count)
          written += batch.Shade(out);
      });
  return written;
}
#endif

// The rows [y_begin, y_end) of one triangle; the pixels written.
template <Shading kShading, Blending kBlending, typename Triangle>
int64_t FillRows(const Triangle& t, const Surface& target, int y_begin, int y_end) {
#if defined(__SSE2__)
  // With SSE2 the modulating branches below are not reached; they serve builds without it and must
  // give the same pixels.
  if constexpr (kShading == Shading::kModulate)
    return FillModulateRows<kBlending>(t, target, y_begin, y_end);
#endif
  const RenderState& state = *t.state;
  bool uses_texture[kStageCount] = {};
  int stage_count = 0;
  // The chain ends at the first stage whose colour operation is disabled, even if a later one is
  // enabled. A stage counts as reading its texture when any colour or alpha argument names it.
  for (; stage_count < kStageCount; ++stage_count) {
    const Stage& s = state.stages[stage_count];
    if (s.color_op == StageOp::kDisable)
      break;
    for (int k = 0; k < 3; ++k)
      uses_texture[stage_count] = uses_texture[stage_count] ||
                                  s.color_args[k] == StageArg::kTexture ||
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

  auto shade = [&](uint32_t* out, int x, double e0, double e1, double e2) {
    // The three edge values add up to the triangle's doubled area, so these weights add up to 1,
    // and each belongs to the corner opposite its edge.
    const float w[3] = {static_cast<float>(e0 * t.inv_area), static_cast<float>(e1 * t.inv_area),
                        static_cast<float>(e2 * t.inv_area)};
    const float rhw = w[0] * c0.rhw + w[1] * c1.rhw + w[2] * c2.rhw;
    // Written as a negated comparison so that NaN is skipped as well.
    if (!(rhw > 0))
      return;
    // Dividing by the interpolated rhw restores perspective. Halfway between a corner with u = 0,
    // rhw = 1 and one with u = 1, rhw = 0.5, the sums are 0.25 and 0.75, so u is 1/3, not 1/2.
    const float inv = 1 / rhw;
    auto attribute = [&](int k) {
      return (w[0] * c0.a[k] + w[1] * c1.a[k] + w[2] * c2.a[k]) * inv;
    };
    PixelInput in;
    for (int k = 0; k < 4; ++k)
      in.color[k] = attribute(k);
    if constexpr (kShading == Shading::kModulate) {
      // The one coordinate set the stage reads.
      in.uv[texcoord][0] = attribute(4 + 2 * texcoord);
      in.uv[texcoord][1] = attribute(5 + 2 * texcoord);
    } else {
      // A program or a later stage may read either set, so both are made.
      in.uv[0][0] = attribute(4);
      in.uv[0][1] = attribute(5);
      in.uv[1][0] = attribute(6);
      in.uv[1][1] = attribute(7);
    }

    float src[4];
    if constexpr (kShading == Shading::kProgram) {
      state.program(in, state.program_context, src);
    } else if constexpr (kShading == Shading::kModulate) {
      float texel[4] = {1, 1, 1, 1};
      if (texture)
        FastSample(*texture, in.uv[texcoord][0], in.uv[texcoord][1], first.filter, first.address,
                   texel);
      for (int i = 0; i < 4; ++i)
        src[i] = texel[i] * in.color[i];
    } else {
      RunStages(state, stage_count, uses_texture, factor, in, src);
    }
    // Programs and stages may leave the range 0 to 1; it is restored before blending uses the
    // alpha.
    for (float& v : src)
      v = std::clamp(v, 0.0f, 1.0f);
    if constexpr (kBlending == Blending::kOff) {
      out[x] = FastPack(src);
    } else {
      float dst[4];
      FastUnpack(out[x], dst);
      float blended[4];
      // Every channel reads the unchanged src and dst, so the alpha factors are the same for all
      // four. The vector batch uses the same formulas.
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
  };
  // Each pixel is stored as it is shaded, so nothing is left to do at a row's end.
  WalkRows(t, target, y_begin, y_end, shade, [](uint32_t*) {});
  return written;
}

// Turns the run-time blend mode into a template argument once per triangle and band, so the pixel
// loop does not have to test it.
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

// The outer of two choices: 3 ways of shading times 5 of blending make 15 instances of FillRows.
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
  // Triangles already queued belong to the old surface and must be filled before it is replaced.
  Flush();
  target_ = target;
  // Resets the viewport, so a caller with its own must set it again after this call.
  SetViewport(0, 0, target.width, target.height);
}

// Needs no flush: queued triangles were projected and bounded with the viewport of their time, so
// a change affects only later ones.
void Rasterizer::SetViewport(int x, int y, int width, int height) {
  viewport_[0] = x;
  viewport_[1] = y;
  viewport_[2] = width;
  viewport_[3] = height;
}

void Rasterizer::Clear(uint32_t argb, const RenderState& state) {
  // Triangles queued earlier must be drawn first, or they would appear on top of the clear.
  Flush();
  // The area is the viewport cut to the surface, and to the scissor when that is on: x = -10 with
  // width 100 clears columns 0 to 89. Of the state, only the scissor is read.
  int x0 = std::max(viewport_[0], 0), y0 = std::max(viewport_[1], 0);
  int x1 = std::min(viewport_[0] + viewport_[2], target_.width);
  int y1 = std::min(viewport_[1] + viewport_[3], target_.height);
  if (state.scissor) {
    x0 = std::max(x0, state.scissor_rect[0]);
    y0 = std::max(y0, state.scissor_rect[1]);
    x1 = std::min(x1, state.scissor_rect[2]);
    y1 = std::min(y1, state.scissor_rect[3]);
  }
  if (!target_.pixels || x0 >= x1 || y0 >= y1)
    return;
  auto fill = [&](int y_begin, int y_end) {
    for (int y = y_begin; y < y_end; ++y)
      std::fill(target_.Row(y) + x0, target_.Row(y) + x1, argb);
  };
  const int64_t area = static_cast<int64_t>(x1 - x0) * (y1 - y0);
  if (area < kInlineClearArea) {
    fill(y0, y1);
    return;
  }
  // A window's clear is megabytes of stores: shared out, it takes a part
  // of the time one thread would.
  const int rows = std::max<int>(1, static_cast<int>(kClearPartArea / (x1 - x0)));
  // Rounded up so the last rows are not lost. For 1920 x 1080, 32768 / 1920 gives 17 rows a part
  // and 65 parts, the last stopping at the bottom edge; an area wider than 32768 gets one row a
  // part.
  const int parts = (y1 - y0 + rows - 1) / rows;
  // The parts hold separate rows, so no two threads write the same pixel.
  WorkerPool::Shared().Run(parts, [&](int part) {
    const int from = y0 + part * rows;
    fill(from, std::min(from + rows, y1));
  });
}

void Rasterizer::QueueTriangle(const ClipVertex& a,
                               const ClipVertex& b,
                               const ClipVertex& c,
                               const RenderState& state) {
  // Without a surface the triangle is dropped here, before any clipping.
  if (!target_.pixels)
    return;
  ClipVertex first[9] = {a, b, c};
  ClipVertex second[9];
  // The w plane comes first, so that every corner left can be divided by its w; then z must not be
  // negative. The two arrays take turns, and the result ends up in first. Each plane adds at most
  // one corner, so 3 can become 5. The sides need no clipping because Setup cuts the bounds to the
  // viewport.
  int n = ClipPolygon(first, 3, second, [](const ClipVertex& v) { return v.position[3] - kMinW; });
  n = ClipPolygon(second, n, first, [](const ClipVertex& v) { return v.position[2]; });
  if (n < 3)
    return;
  ScreenVertex screen[9];
  // Maps -1 to 1 onto the viewport, with y turned to grow downwards. In an 800 x 600 viewport at
  // the origin, x = y = 0.5 with w = 1 lands at (600, 150).
  const double half_w = viewport_[2] * 0.5, half_h = viewport_[3] * 0.5;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& v = first[i];
    const float rhw = 1 / v.position[3];
    ScreenVertex& s = screen[i];
    s.x = viewport_[0] + (v.position[0] * static_cast<double>(rhw) + 1) * half_w;
    s.y = viewport_[1] + (1 - v.position[1] * static_cast<double>(rhw)) * half_h;
    s.rhw = rhw;
    // Attributes times rhw are linear across the screen, which lets the fill interpolate them
    // plainly and divide by rhw for each pixel.
    for (int k = 0; k < 4; ++k)
      s.a[k] = v.color[k] * rhw;
    s.a[4] = v.uv[0][0] * rhw;
    s.a[5] = v.uv[0][1] * rhw;
    s.a[6] = v.uv[1][0] * rhw;
    s.a[7] = v.uv[1][1] * rhw;
  }
  // The clipped polygon is convex, so a fan from corner 0 covers it: 5 corners make 3 triangles.
  for (int i = 1; i + 1 < n; ++i)
    Setup(screen[0], screen[i], screen[i + 1], state);
}

void Rasterizer::Setup(const ScreenVertex& a,
                       const ScreenVertex& b0,
                       const ScreenVertex& c0,
                       const RenderState& state) {
  const ScreenVertex* pb = &b0;
  const ScreenVertex* pc = &c0;
  auto edge = [](const ScreenVertex& p, const ScreenVertex& q, double x, double y) {
    return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
  };
  // Twice the signed area. A negative one means the opposite winding; swapping two corners makes
  // it positive, so both windings are drawn and the inside has positive edge values.
  double area = edge(a, *pb, pc->x, pc->y);
  if (area < 0) {
    std::swap(pb, pc);
    area = -area;
  }
  // Drops triangles without area and those with NaN or infinite corners, for which 1 / area would
  // be useless.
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
  // Finds the whole coordinates inside the bounds: 2.3 to 5.0 gives x0 = 3 and x1 = 6, so pixels
  // 3, 4 and 5. The floor of -1 keeps far negative values within int, and the cap of 1e9 below
  // does so for far positive ones, with room for the + 1.
  x0 = std::max(x0, static_cast<int>(std::max(std::ceil(min_x), -1.0)));
  y0 = std::max(y0, static_cast<int>(std::max(std::ceil(min_y), -1.0)));
  x1 = std::min(x1, static_cast<int>(std::min(std::floor(max_x), 1e9)) + 1);
  y1 = std::min(y1, static_cast<int>(std::min(std::floor(max_y), 1e9)) + 1);
  // A sliver between sample points or a triangle out of view ends here and is not counted as
  // filled.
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
  // Edge e must face corner e, because the fill uses its value times inv_area as that corner's
  // weight.
  for (int e = 0; e < 3; ++e) {
    t.dx[e] = to[e]->x - from[e]->x;
    t.dy[e] = to[e]->y - from[e]->y;
    t.from_x[e] = from[e]->x;
    t.from_y[e] = from[e]->y;
    // With y growing downwards and the inside positive, a left edge runs upwards, so dy < 0, and a
    // top edge runs to the right.
    t.inclusive[e] = t.dy[e] < 0 || (t.dy[e] == 0 && t.dx[e] > 0);
  }
  t.inv_area = 1 / area;
  t.x0 = x0;
  t.y0 = y0;
  t.x1 = x1;
  t.y1 = y1;
  // Only the address is kept, so the state must stay in place and unchanged until the flush.
  t.state = &state;
  // Sums bounding boxes, not covered pixels; Flush uses it to choose between filling inline and
  // sharing out.
  queued_area_ += static_cast<int64_t>(x1 - x0) * (y1 - y0);
}

// Copies the state and its texture records and points the copy at those records, so the caller may
// change its own. The texels are not copied and must last until the flush, as must whatever the
// program's context points to. The container must not move its elements as it grows, or these
// pointers would dangle.
const RenderState& Rasterizer::Keep(const RenderState& state) {
  KeptState& kept = kept_.emplace_back();
  kept.state = state;
  for (int s = 0; s < kStageCount; ++s) {
    if (const Texture* t = state.stages[s].texture) {
      kept.textures[s] = *t;
      kept.state.stages[s].texture = &kept.textures[s];
    }
  }
  return kept.state;
}

void Rasterizer::Flush() {
  // States can have been kept though all their triangles were dropped, so they are released here
  // too.
  if (queued_.empty()) {
    kept_.clear();
    return;
  }
  int top = queued_.front().y0, bottom = queued_.front().y1;
  for (const Triangle& t : queued_) {
    top = std::min(top, t.y0);
    bottom = std::max(bottom, t.y1);
  }
  // Each band is written by one thread only, and gets the triangles in
  // the order they came: each band's list, made here, holds the triangles
  // that reach it, in order, so that a band of a frame's many draws does
  // not look at every triangle of the frame.
  const int bands = (bottom - top + kBandRows - 1) / kBandRows;
  // A counting sort. Counts go one place up, so that the running sum turns them into starts. With
  // triangles over rows 0 to 3 and 2 to 3, the counts 0, 1, 2 become the starts 0, 1, 3: band 0
  // lists triangle 0, and band 1 lists 0 and 1.
  band_starts_.assign(static_cast<size_t>(bands) + 1, 0);
  for (const Triangle& t : queued_) {
    for (int b = (t.y0 - top) / kBandRows, end = (t.y1 - 1 - top) / kBandRows; b <= end; ++b)
      ++band_starts_[static_cast<size_t>(b) + 1];
  }
  for (int b = 0; b < bands; ++b)
    band_starts_[static_cast<size_t>(b) + 1] += band_starts_[static_cast<size_t>(b)];
  band_triangles_.resize(static_cast<size_t>(band_starts_.back()));
  // A separate copy moves forward as the lists are filled, because the fill still needs the
  // starts.
  band_cursors_.assign(band_starts_.begin(), band_starts_.end() - 1);
  // Going through the queue in order leaves each band's list in drawing order, which blending
  // depends on.
  for (int i = 0; i < static_cast<int>(queued_.size()); ++i) {
    const Triangle& t = queued_[static_cast<size_t>(i)];
    for (int b = (t.y0 - top) / kBandRows, end = (t.y1 - 1 - top) / kBandRows; b <= end; ++b)
      band_triangles_[static_cast<size_t>(band_cursors_[static_cast<size_t>(b)]++)] = i;
  }
  std::atomic<int64_t> written{0};
  auto fill = [&](int band) {
    // The last band is cut at the bottom row and may be shorter.
    const int y0 = top + band * kBandRows, y1 = std::min(y0 + kBandRows, bottom);
    int64_t n = 0;
    for (int i = band_starts_[static_cast<size_t>(band)], end = band_starts_[static_cast<size_t>(band) + 1];
         i < end; ++i) {
      const Triangle& t = queued_[static_cast<size_t>(band_triangles_[static_cast<size_t>(i)])];
      // The band's rows are cut to those of the triangle, which may begin or end inside the band.
      n += FillTriangleRows(t, target_, std::max(y0, t.y0), std::min(y1, t.y1));
    }
    // Added once per band; relaxed order is enough because only the total is wanted.
    written.fetch_add(n, std::memory_order_relaxed);
  };
  if (queued_area_ < kInlineArea) {
    for (int band = 0; band < bands; ++band)
      fill(band);
  } else {
    WorkerPool::Shared().Run(bands, fill);
  }
  pixels_written_ += written.load(std::memory_order_relaxed);
  // Cleared after all bands are done, since the fill reads the queue and, through it, the kept
  // states.
  queued_.clear();
  queued_area_ = 0;
  kept_.clear();
}

}  // namespace swr
