/*
 * Checks a software rasterizer pixel by pixel on targets held in memory. Helpers turn pixel
 * positions into clip-space vertices and generate repeatable pictures and meshes; the tests
 * compare what is drawn either with values worked out by hand or with a second drawing that should
 * reach the same pixels by another route. Triangles go in through DrawTriangle, or through
 * QueueTriangle, whose pixels are read only after a Flush. The coverage tests add a fixed colour
 * to the target, so that a pixel missed or hit twice shows as a wrong sum.
 */
#include "platform/swr/rasterizer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace swr {
namespace {

// A target of its own pixels, filled with one value.
struct Target {
  // The surface points into |pixels|, which is declared first so that it exists when its address
  // is taken. A copied Target would go on drawing into the pixels of the original.
  Target(int w, int h, uint32_t fill = 0xFF000000)
      : pixels(static_cast<size_t>(w) * h, fill), surface{pixels.data(), w, h, w} {
    r.SetTarget(surface);
  }
  // The pitch counts pixels, not bytes, and equals the width here.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * surface.pitch + x]; }
  int Count(uint32_t value) const {
    int n = 0;
    for (uint32_t p : pixels)
      n += p == value;
    return n;
  }
  std::vector<uint32_t> pixels;
  Surface surface;
  Rasterizer r;
};

// A vertex at pixel position (x, y) of a |w| x |h| viewport, at w = 1.
ClipVertex At(float x, float y, int w, int h, const float (&color)[4] = {1, 1, 1, 1}, float u = 0,
              float v = 0) {
  ClipVertex c;
  // Maps 0..w to -1..1, and 0..h to 1..-1 because clip y points up. In a viewport 16 wide, x = 4
  // becomes 4 / 8 - 1 = -0.5.
  c.position[0] = x / (w * 0.5f) - 1;
  c.position[1] = 1 - y / (h * 0.5f);
  c.position[2] = 0.5f;
  c.position[3] = 1;
  for (int i = 0; i < 4; ++i)
    c.color[i] = color[i];
  // Both coordinate sets get the same values, so a stage reads the same point whichever set it
  // uses.
  c.uv[0][0] = c.uv[1][0] = u;
  c.uv[0][1] = c.uv[1][1] = v;
  return c;
}

RenderState Untextured() {
  RenderState s;
  s.stages[0].color_op = StageOp::kSelectArg1;
  s.stages[0].alpha_op = StageOp::kSelectArg1;
  // Index 1 is the argument that kSelectArg1 passes on, so the vertex colour reaches the target
  // unchanged.
  s.stages[0].color_args[1] = s.stages[0].alpha_args[1] = StageArg::kDiffuse;
  return s;
}

// The rectangle whose pixel edges are x0..x1, y0..y1, as two triangles;
// pixel centres lie on integer coordinates, so the edges sit half a pixel
// before them.
void DrawRect(Target& t, float x0, float y0, float x1, float y1, const RenderState& state,
              const float (&color)[4] = {1, 1, 1, 1}) {
  const int w = t.surface.width, h = t.surface.height;
  // For x0 = 3 and x1 = 11 the edges lie at 2.5 and 10.5, so the centres 3 to 10 are inside: eight
  // columns, with x1 itself excluded.
  const ClipVertex a = At(x0 - 0.5f, y0 - 0.5f, w, h, color, 0, 0);
  const ClipVertex b = At(x1 - 0.5f, y0 - 0.5f, w, h, color, 1, 0);
  const ClipVertex c = At(x1 - 0.5f, y1 - 0.5f, w, h, color, 1, 1);
  const ClipVertex d = At(x0 - 0.5f, y1 - 0.5f, w, h, color, 0, 1);
  // Both triangles use the diagonal from a to c, whose pixels must go to just one of them.
  t.r.DrawTriangle(a, b, c, state);
  t.r.DrawTriangle(a, c, d, state);
}

// A picture with every channel and alpha varying, premultiplied.
std::vector<uint32_t> Pattern(int w, int h, uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) {
    // The sequence depends only on the seed and unsigned wrap-around, so the same seed gives the
    // same picture on every run.
    seed = seed * 1664525u + 1013904223u;
    // Keeps alpha at 0x20 or more, so no pixel is fully transparent.
    const uint32_t a = (seed >> 24) | 0x20;
    // Scaling by a / 255 keeps each channel no greater than alpha, as premultiplied colour
    // requires: with a = 0x20, a channel of 255 becomes 32.
    const uint32_t r = (seed >> 16 & 0xFF) * a / 255, g = (seed >> 8 & 0xFF) * a / 255, b = (seed & 0xFF) * a / 255;
    p[i] = a << 24 | r << 16 | g << 8 | b;
  }
  return p;
}

// A drawing that covers a 300 x 200 target from a slanted, perspective
// quad: big enough that its rows are shared among the pool's threads.
struct WideScene {
  // Declared before |texture|, whose initialiser takes the address of these texels.
  std::vector<uint32_t> texels = Pattern(37, 23, 7);
  Texture texture{texels.data(), 37, 23, 37};
  RenderState state;
  ClipVertex v[4];

  WideScene(Filter filter, Address address, Blend source, Blend destination) {
    state.blend = true;
    state.source = source;
    state.destination = destination;
    Stage& s = state.stages[0];
    // The state points at a member of this object, so a copy of the state can be drawn with only
    // while the scene is alive.
    s.texture = &texture;
    s.filter = filter;
    s.address = address;
    s.color_op = s.alpha_op = StageOp::kModulate;
    s.color_args[1] = s.alpha_args[1] = StageArg::kTexture;
    s.color_args[2] = s.alpha_args[2] = StageArg::kDiffuse;
    // Each row is x, y, w, u, v, with x and y as they should be after the division by w. Some
    // corners lie outside -1..1 and the texture coordinates leave 0..1, so clipping and the
    // address modes are both put to use.
    const float corners[4][5] = {{-1.1f, 1.2f, 1.3f, -0.2f, -0.3f},
                                 {1.05f, 0.9f, 0.8f, 2.4f, -0.1f},
                                 {0.95f, -1.1f, 1.1f, 2.2f, 1.9f},
                                 {-0.9f, -0.95f, 0.9f, -0.4f, 2.1f}};
    const float colors[4][4] = {{0.9f, 0.5f, 0.2f, 0.9f}, {0.3f, 0.8f, 0.6f, 0.8f}, {0.7f, 0.7f, 0.7f, 0.6f},
                                {0.2f, 0.4f, 0.9f, 1.0f}};
    for (int k = 0; k < 4; ++k) {
      const float w = corners[k][2];
      // Multiplied by w because the rasterizer divides by it: the first corner is stored as -1.1 *
      // 1.3 = -1.43 and comes out at -1.1 again, while the differing w values make the texturing
      // perspective.
      v[k].position[0] = corners[k][0] * w;
      v[k].position[1] = corners[k][1] * w;
      v[k].position[2] = 0.5f * w;
      v[k].position[3] = w;
      for (int i = 0; i < 4; ++i)
        v[k].color[i] = colors[k][i];
      v[k].uv[0][0] = v[k].uv[1][0] = corners[k][3];
      v[k].uv[0][1] = v[k].uv[1][1] = corners[k][4];
    }
  }

  void Draw(Rasterizer& r, const RenderState& s) const {
    r.QueueTriangle(v[0], v[1], v[2], s);
    r.QueueTriangle(v[0], v[2], v[3], s);
    // Flushing here means that |s| and its texture need to live only for the length of this call.
    // Draws that are flushed later take their state from Keep.
    r.Flush();
  }
};

constexpr int kWideWidth = 300;
constexpr int kWideHeight = 200;

struct WideCase {
  const char* name;
  Filter filter;
  Address address;
  Blend source, destination;
};
// Between them these use linear and point sampling, each with clamping and with wrapping, and
// blend factors taken from the source as well as from the target.
constexpr WideCase kWideCases[] = {
    {"bilinear, clamped, premultiplied", Filter::kLinear, Address::kClamp, Blend::kOne, Blend::kInvSrcAlpha},
    {"bilinear, wrapped, alpha", Filter::kLinear, Address::kWrap, Blend::kSrcAlpha, Blend::kInvSrcAlpha},
    {"point, wrapped, added", Filter::kPoint, Address::kWrap, Blend::kOne, Blend::kOne},
    {"point, clamped, by the target", Filter::kPoint, Address::kClamp, Blend::kDestColor, Blend::kInvDestAlpha},
};

TEST(Rasterizer, ADrawSharedAmongThreadsLeavesThePixelsOfOneRowAtATime) {
  for (const WideCase& c : kWideCases) {
    SCOPED_TRACE(c.name);
    const WideScene scene(c.filter, c.address, c.source, c.destination);
    const std::vector<uint32_t> backdrop = Pattern(kWideWidth, kWideHeight, 99);
    Target shared(kWideWidth, kWideHeight), one_row(kWideWidth, kWideHeight);
    // The backdrop has exactly as many pixels as the target, so the assignment reuses the storage
    // the surface points to. A larger picture would reallocate it and leave the surface pointing
    // at freed memory.
    shared.pixels = one_row.pixels = backdrop;
    scene.Draw(shared.r, scene.state);
    // A scissor one row tall keeps each draw on this thread and leaves the
    // row's own sums as they are.
    for (int y = 0; y < kWideHeight; ++y) {
      RenderState row = scene.state;
      row.scissor = true;
      // Left, top, right, bottom, with the last two exclusive, so this is row y alone.
      const int rect[4] = {0, y, kWideWidth, y + 1};
      std::copy(rect, rect + 4, row.scissor_rect);
      scene.Draw(one_row.r, row);
    }
    // Guards against two pictures that agree only because little or nothing was drawn.
    EXPECT_GT(shared.r.pixels_written(), kWideWidth * kWideHeight / 2);
    EXPECT_EQ(shared.r.pixels_written(), one_row.r.pixels_written());
    EXPECT_EQ(shared.pixels, one_row.pixels);
  }
}

// Overlapping draws of every case, each with its own texture record in one
// reused state and texture variable, queued with kept states and filled in
// one flush: the same pixels as drawing and filling them one at a time.
TEST(Rasterizer, DrawsQueuedTogetherKeepTheirOwnStatesAndOrder) {
  // Outlives the loop below, since only the records that point to these texels are wiped before
  // the flush.
  std::vector<uint32_t> texels[2] = {Pattern(37, 23, 7), Pattern(5, 9, 8)};
  const std::vector<uint32_t> backdrop = Pattern(kWideWidth, kWideHeight, 3);
  Target together(kWideWidth, kWideHeight), apart(kWideWidth, kWideHeight);
  together.pixels = apart.pixels = backdrop;
  int draw = 0;
  for (const WideCase& c : kWideCases) {
    for (int t = 0; t < 2; ++t, ++draw) {
      WideScene scene(c.filter, c.address, c.source, c.destination);
      // Texels, width, height and pitch: 37 x 23 for the first picture, 5 x 9 for the second.
      Texture record{texels[t].data(), t ? 5 : 37, t ? 9 : 23, t ? 5 : 37};
      scene.state.stages[0].texture = &record;
      // Each draw a little lower and cut to a band of its own rows, so
      // that the draws overlap in some rows only.
      scene.state.scissor = true;
      // Bands are 80 rows tall and start 19 rows apart, so successive draws share 61 rows. The
      // eighth, draw 7, asks for rows 133 to 212 and so runs past the 200 rows of the target.
      const int rect[4] = {draw * 7, draw * 19, kWideWidth, draw * 19 + 80};
      std::copy(rect, rect + 4, scene.state.scissor_rect);
      scene.Draw(apart.r, scene.state);
      // Keep must copy the texture record along with the state that points to it, because both are
      // overwritten before the flush. The reference it returns has to stay valid until then.
      const RenderState& kept = together.r.Keep(scene.state);
      together.r.QueueTriangle(scene.v[0], scene.v[1], scene.v[2], kept);
      together.r.QueueTriangle(scene.v[0], scene.v[2], scene.v[3], kept);
      // What the caller's own state and record held is gone before the
      // flush.
      record = Texture{};
      scene.state = RenderState{};
    }
  }
  // Two triangles for each of the eight draws, all still waiting.
  EXPECT_EQ(together.r.queued(), 2 * draw);
  together.r.Flush();
  EXPECT_EQ(together.r.queued(), 0);
  EXPECT_EQ(together.r.pixels_written(), apart.r.pixels_written());
  EXPECT_EQ(together.pixels, apart.pixels);
  // Without this, two targets left equally untouched would pass.
  EXPECT_NE(together.pixels, backdrop);
}

TEST(Rasterizer, TheModulatingStageDrawsAsTheStageChainDoes) {
  for (const WideCase& c : kWideCases) {
    SCOPED_TRACE(c.name);
    const WideScene scene(c.filter, c.address, c.source, c.destination);
    // A second stage that passes the colour on unchanged takes the drawing
    // through the general stage chain.
    RenderState chain = scene.state;
    Stage& pass = chain.stages[1];
    pass.color_op = pass.alpha_op = StageOp::kSelectArg1;
    // The alpha is passed on as well, since the blend factors depend on it.
    pass.color_args[1] = pass.alpha_args[1] = StageArg::kCurrent;
    const std::vector<uint32_t> backdrop = Pattern(kWideWidth, kWideHeight, 5);
    Target fast(kWideWidth, kWideHeight), general(kWideWidth, kWideHeight);
    fast.pixels = general.pixels = backdrop;
    scene.Draw(fast.r, scene.state);
    scene.Draw(general.r, chain);
    // Exact equality, so both paths must also round alike.
    EXPECT_EQ(fast.pixels, general.pixels);
  }
}

TEST(Rasterizer, TwoTrianglesOfARectangleCoverEachPixelOnce) {
  Target t(16, 12);
  RenderState s = Untextured();
  s.blend = true;
  s.source = s.destination = Blend::kOne;
  // 0.25 of 255 rounds to 0x40. Added to black, one hit reads 0x40, two would read 0x80 and none
  // 0x00; alpha starts at 0xFF and saturates there.
  const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  DrawRect(t, 3, 2, 11, 9, s, quarter);
  // Added once everywhere inside, never twice along the shared diagonal.
  EXPECT_EQ(t.Count(0xFF404040), 8 * 7);
  EXPECT_EQ(t.Count(0xFF000000), 16 * 12 - 8 * 7);
  EXPECT_EQ(t.At(3, 2), 0xFF404040u);
  // The last pixel inside; the right edge at 11 and the bottom edge at 9 are excluded, as the next
  // two checks show.
  EXPECT_EQ(t.At(10, 8), 0xFF404040u);
  EXPECT_EQ(t.At(11, 8), 0xFF000000u);
  EXPECT_EQ(t.At(10, 9), 0xFF000000u);
}

TEST(Rasterizer, NeighbouringRectanglesShareNoPixels) {
  Target t(20, 10);
  RenderState s = Untextured();
  s.blend = true;
  s.source = s.destination = Blend::kOne;
  const float some[4] = {0.25f, 0, 0, 0};
  DrawRect(t, 2, 2, 7.5f, 8, s, some);
  // DrawRect moves the common edge from 7.5 to 7.0, exactly through the centres of column 7. One
  // rectangle alone must claim that column, which makes columns 2 to 12 and rows 2 to 7: 11 * 6
  // pixels.
  DrawRect(t, 7.5f, 2, 13, 8, s, some);
  EXPECT_EQ(t.Count(0xFF400000), 11 * 6) << "no gap and no overlap at x = 7.5";
}

// Meshes that cover the whole target: slanted edges of every direction,
// slivers a fraction of a pixel wide, corners off the pixel centres.
std::vector<std::array<float, 6>> CoveringMesh(int kind, int w, int h) {
  // Each entry holds the x and y of three corners in pixel positions. Neighbouring triangles
  // repeat their common corners bit for bit, without which a gap or overlap could come from the
  // mesh itself.
  std::vector<std::array<float, 6>> triangles;
  uint32_t seed = 12345;
  auto jitter = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, so the result lies in -0.5 up to but not including
    // 0.5.
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  if (kind == 0) {
    // A grid of jittered points, its cells cut along alternate diagonals.
    constexpr int kCols = 7, kRows = 5;
    float px[kRows + 1][kCols + 1], py[kRows + 1][kCols + 1];
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kCols; ++c) {
        // Points on the rim are not moved, so the outline stays four pixels outside the target on
        // every side.
        const bool rim = r == 0 || c == 0 || r == kRows || c == kCols;
        // For a width of 96 the columns are 104 / 7, or about 14.9 pixels, apart and move by at
        // most 1.5, so no cell can fold over its neighbour.
        px[r][c] = -4 + (w + 8.0f) * c / kCols + (rim ? 0 : 3 * jitter());
        py[r][c] = -4 + (h + 8.0f) * r / kRows + (rim ? 0 : 3 * jitter());
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        const float a[2] = {px[r][c], py[r][c]}, b[2] = {px[r][c + 1], py[r][c + 1]};
        const float d[2] = {px[r + 1][c], py[r + 1][c]}, e[2] = {px[r + 1][c + 1], py[r + 1][c + 1]};
        if ((r + c) % 2) {
          triangles.push_back({a[0], a[1], b[0], b[1], e[0], e[1]});
          triangles.push_back({a[0], a[1], e[0], e[1], d[0], d[1]});
        } else {
          triangles.push_back({a[0], a[1], b[0], b[1], d[0], d[1]});
          triangles.push_back({b[0], b[1], e[0], e[1], d[0], d[1]});
        }
      }
    }
    return triangles;
  }
  // A fan around a point off the centres, out to a square far outside the
  // target; many spokes make slivers.
  const int spokes = kind == 1 ? 23 : 997;
  const float cx = w * 0.43f + 0.37f, cy = h * 0.56f + 0.19f;
  std::vector<std::array<float, 2>> rim;
  for (int i = 0; i < spokes; ++i) {
    // The whole part of t picks a side of the square and the fraction the place along it. For 23
    // spokes on a 96 x 70 target, i = 10 gives t = 1.74: the right side at x = 106, with y = -10 +
    // 90 * 0.74, about 56.5.
    const float t = static_cast<float>(i) / spokes * 4;
    const int side = static_cast<int>(t);
    const float f = t - side;
    // The points need not fall on the square's corners, so some triangles cut a corner off; the
    // ten-pixel margin keeps such cuts outside the target.
    const float lo = -10, hx = w + 10.0f, hy = h + 10.0f;
    const float sx[4] = {lo + (hx - lo) * f, hx, hx - (hx - lo) * f, lo};
    const float sy[4] = {lo, lo + (hy - lo) * f, hy, hy - (hy - lo) * f};
    rim.push_back({sx[side], sy[side]});
  }
  for (int i = 0; i < spokes; ++i) {
    const auto& p = rim[static_cast<size_t>(i)];
    // The remainder joins the last point to the first and closes the fan.
    const auto& q = rim[static_cast<size_t>((i + 1) % spokes)];
    triangles.push_back({cx, cy, p[0], p[1], q[0], q[1]});
  }
  return triangles;
}

TEST(Rasterizer, TrianglesSharingEdgesCoverEachPixelOnce) {
  constexpr int kW = 96, kH = 70;
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"a jittered grid", 0}, {"a fan", 1}, {"a fan of slivers", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(kW, kH);
    RenderState s = Untextured();
    s.blend = true;
    s.source = s.destination = Blend::kOne;
    const float quarter[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (const auto& tri : CoveringMesh(c.kind, kW, kH)) {
      const ClipVertex a = At(tri[0], tri[1], kW, kH, quarter), b = At(tri[2], tri[3], kW, kH, quarter);
      const ClipVertex d = At(tri[4], tri[5], kW, kH, quarter);
      // |s| stays alive and unchanged until the Flush below, so it is queued without Keep.
      t.r.QueueTriangle(a, b, d, s);
    }
    t.r.Flush();
    EXPECT_EQ(t.Count(0xFF404040), kW * kH) << "each pixel added once, none missed, none twice";
    // Counts writes rather than colours: the total must be 96 * 70 = 6720.
    EXPECT_EQ(t.r.pixels_written(), kW * kH);
  }
}

TEST(Rasterizer, BlendFactorsCombineSourceAndTarget) {
  // In the "alpha" case red is 1 * 0.5 = 0x80, blue is 1 * (1 - 0.5) = 0x80, and alpha is 0.5 *
  // 0.5 + 1 * 0.5 = 0.75, or 0xBF. In the "add" case red would be 0x100 and saturates at 0xFF.
  struct Case {
    const char* name;
    Blend source, destination;
    float color[4];
    uint32_t target, expected;
  } cases[] = {
      {"premultiplied over", Blend::kOne, Blend::kInvSrcAlpha, {0.5f, 0, 0, 0.5f}, 0xFF0000FF, 0xFF800080},
      {"alpha", Blend::kSrcAlpha, Blend::kInvSrcAlpha, {1, 0, 0, 0.5f}, 0xFF0000FF, 0xBF800080},
      {"add", Blend::kOne, Blend::kOne, {0.5f, 0.5f, 0, 0}, 0xFF808080, 0xFFFFFF80},
      {"multiply", Blend::kZero, Blend::kSrcColor, {0.5f, 1, 0, 1}, 0xFF80FF80, 0xFF40FF00},
      {"inverse target alpha", Blend::kInvDestAlpha, Blend::kZero, {1, 1, 1, 1}, 0x80000000, 0x7F7F7F7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(4, 4, c.target);
    RenderState s = Untextured();
    s.blend = true;
    s.source = c.source;
    s.destination = c.destination;
    DrawRect(t, 0, 0, 4, 4, s, c.color);
    // Pixel (1, 1) lies on the diagonal shared by the two triangles, so blending it twice would
    // show here as well.
    EXPECT_EQ(t.At(1, 1), c.expected) << std::hex << t.At(1, 1);
  }
}

TEST(Rasterizer, TexturesArePointOrBilinearSampled) {
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const Texture texture{texels, 2, 2, 2};
  RenderState s;
  s.stages[0].texture = &texture;
  // The remaining arguments keep their defaults and the vertices are white, so modulating leaves
  // the texel as it is.
  s.stages[0].color_op = s.stages[0].alpha_op = StageOp::kModulate;
  {
    Target t(4, 4);
    DrawRect(t, 0, 0, 4, 4, s);
    // Each texel covers a 2 x 2 block.
    EXPECT_EQ(t.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(t.At(3, 0), 0xFF00FF00u);
    EXPECT_EQ(t.At(1, 3), 0xFF0000FFu);
    EXPECT_EQ(t.At(2, 2), 0xFFFFFFFFu);
  }
  {
    s.stages[0].filter = Filter::kLinear;
    s.stages[0].address = Address::kClamp;
    float rgba[4];
    // The middle of the texture is equally far from all four texels. Each channel is 1 in two of
    // them, counting white, so it averages to 0.5.
    Sample(texture, 0.5f, 0.5f, Filter::kLinear, Address::kClamp, rgba);
    EXPECT_NEAR(rgba[0], 0.5f, 1e-6);
    EXPECT_NEAR(rgba[1], 0.5f, 1e-6);
    EXPECT_NEAR(rgba[2], 0.5f, 1e-6);
    Sample(texture, 0.25f, 0.25f, Filter::kLinear, Address::kClamp, rgba);
    EXPECT_NEAR(rgba[0], 1, 1e-6) << "a texel centre reads the texel";
    // At u = 0 the sample lies half a texel left of the first centre, so it mixes red with the
    // green of the other column. Clamping would give pure red.
    Sample(texture, 0.0f, 0.25f, Filter::kLinear, Address::kWrap, rgba);
    EXPECT_NEAR(rgba[0], 0.5f, 1e-6) << "the left edge wraps to the right column";
    EXPECT_NEAR(rgba[1], 0.5f, 1e-6);
  }
}

TEST(Rasterizer, StagesModulateAndLerpByTheFactor) {
  const uint32_t level0[1] = {0xFFFF0000};
  const uint32_t level1[1] = {0xFF0000FF};
  const Texture t0{level0, 1, 1, 1}, t1{level1, 1, 1, 1};
  RenderState s;
  s.stages[0].texture = &t0;
  s.stages[0].color_op = s.stages[0].alpha_op = StageOp::kSelectArg1;
  s.stages[1].texture = &t1;
  s.stages[1].color_op = s.stages[1].alpha_op = StageOp::kLerp;
  for (int i = 0; i < 3; ++i) {
    // The lerp takes argument 1 in proportion to argument 0 and argument 2 for the rest, so the
    // factor weighs the second texture against the result of stage 0.
    s.stages[1].color_args[i] = std::array{StageArg::kFactor, StageArg::kTexture, StageArg::kCurrent}[i];
    s.stages[1].alpha_args[i] = s.stages[1].color_args[i];
  }
  // Multiplies the lerp by the vertex colour, so both textures are scaled by one half, alpha
  // included: 1 becomes 0x80.
  s.stages[2].color_op = s.stages[2].alpha_op = StageOp::kModulate;
  s.stages[2].color_args[1] = s.stages[2].alpha_args[1] = StageArg::kDiffuse;
  s.factor = 0x40404040;  // a quarter of the way to level 1
  Target t(2, 2);
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  DrawRect(t, 0, 0, 2, 2, s, half);
  // (0.75 red + 0.25 blue) x 0.5.
  EXPECT_EQ(t.At(0, 0), 0x80600020u) << std::hex << t.At(0, 0);
}

TEST(Rasterizer, ScissorAndViewportBoundWhatIsWritten) {
  Target t(10, 10);
  RenderState s = Untextured();
  s.scissor = true;
  // Left, top, right, bottom, with right and bottom exclusive: columns 2 to 5 and rows 3 and 4,
  // eight pixels.
  const int rect[4] = {2, 3, 6, 5};
  std::copy(std::begin(rect), std::end(rect), s.scissor_rect);
  DrawRect(t, 0, 0, 10, 10, s);
  EXPECT_EQ(t.Count(0xFFFFFFFF), 4 * 2);
  EXPECT_EQ(t.At(2, 3), 0xFFFFFFFFu);
  EXPECT_EQ(t.At(6, 3), 0xFF000000u);
  t.r.Clear(0xFF123456, s);
  EXPECT_EQ(t.Count(0xFF123456), 8) << "clears keep to the scissor too";
}

TEST(Rasterizer, ClearsFillExactlyTheirRectangleAtAnySize) {
  struct Case {
    const char* name;
    int width, height;
    // Given as x, y, width and height, whereas the scissor rectangle is given by its edges.
    int viewport[4];
    bool scissor;
    int scissor_rect[4];
  };
  // Window-sized clears are shared among the pool's threads, in parts that
  // need not divide the rows evenly.
  const Case cases[] = {
      {"a small target", 40, 30, {0, 0, 40, 30}, false, {}},
      {"a window", 1280, 720, {0, 0, 1280, 720}, false, {}},
      {"a window, scissored", 1280, 720, {0, 0, 1280, 720}, true, {37, 11, 1203, 709}},
      {"a narrow tall viewport", 900, 1000, {13, 7, 70, 990}, false, {}},
      {"a wide viewport past the target", 1500, 400, {-20, 50, 1600, 333}, false, {}},
      {"a scissor outside the viewport", 800, 600, {0, 0, 400, 600}, true, {500, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(c.width, c.height);
    t.r.SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    RenderState s;
    s.scissor = c.scissor;
    std::copy(std::begin(c.scissor_rect), std::end(c.scissor_rect), s.scissor_rect);
    t.r.Clear(0xFF123456, s);
    // The expected area is the overlap of target, viewport and scissor. The viewport from -20 with
    // width 1600 becomes columns 0 to 1499; in the last case x runs from 500 to 400, so no pixel
    // is inside and nothing may be cleared.
    int x0 = std::max(c.viewport[0], 0), y0 = std::max(c.viewport[1], 0);
    int x1 = std::min(c.viewport[0] + c.viewport[2], c.width), y1 = std::min(c.viewport[1] + c.viewport[3], c.height);
    if (c.scissor) {
      x0 = std::max(x0, c.scissor_rect[0]);
      y0 = std::max(y0, c.scissor_rect[1]);
      x1 = std::min(x1, c.scissor_rect[2]);
      y1 = std::min(y1, c.scissor_rect[3]);
    }
    // Wrong pixels are summed so that a failure gives one message rather than up to a million.
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        wrong += t.At(x, y) != (inside ? 0xFF123456u : 0xFF000000u);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Rasterizer, TrianglesReachingBehindTheEyeAreClipped) {
  Target t(8, 8);
  RenderState s = Untextured();
  ClipVertex a = At(0, 0, 8, 8), b = At(8, 0, 8, 8), c = At(4, 8, 8, 8);
  c.position[2] = -1;  // behind the near plane
  // With a negative w, dividing first would mirror this corner to the other side of the screen, so
  // the triangle has to be cut before the division.
  c.position[3] = -0.5f;
  t.r.DrawTriangle(a, b, c, s);
  // Kept for the end of the test, where a triangle wholly behind the eye must not change it.
  const int lit = t.Count(0xFFFFFFFF);
  EXPECT_GT(lit, 0);
  EXPECT_LT(lit, 8 * 8);
  EXPECT_EQ(t.At(4, 0), 0xFFFFFFFFu) << "the part in front is drawn";
  t.r.DrawTriangle(c, c, c, s);  // nothing left in front: no crash, nothing drawn
  EXPECT_EQ(t.Count(0xFFFFFFFF), lit);
}

TEST(Rasterizer, TextureCoordinatesFollowPerspective) {
  // A quad whose far edge is four times as deep: the texture's midline is
  // drawn nearer the far edge than the screen's midline.
  const uint32_t texels[2] = {0xFFFFFFFF, 0xFF000000};
  const Texture texture{texels, 1, 2, 1};
  RenderState s;
  s.stages[0].texture = &texture;
  s.stages[0].color_op = s.stages[0].alpha_op = StageOp::kSelectArg1;
  Target t(4, 64);
  auto corner = [](float x, float y, float w, float u, float v) {
    ClipVertex c;
    // Multiplied by w so that the corners land at the given x and y after the division, whatever
    // their depth.
    c.position[0] = x * w;
    c.position[1] = y * w;
    c.position[2] = 0.5f * w;
    c.position[3] = w;
    c.uv[0][0] = u;
    c.uv[0][1] = v;
    return c;
  };
  // The top edge is the far one, at w = 4, and the bottom edge the near one, at w = 1.
  const ClipVertex a = corner(-1, 1, 4, 0, 0), b = corner(1, 1, 4, 1, 0);
  const ClipVertex c = corner(1, -1, 1, 1, 1), d = corner(-1, -1, 1, 0, 1);
  t.r.DrawTriangle(a, b, c, s);
  t.r.DrawTriangle(a, c, d, s);
  int white_rows = 0;
  for (int y = 0; y < 64; ++y)
    white_rows += t.At(1, y) == 0xFFFFFFFF;
  // v = s / (1/4 + 3s/4) is 1/2 a fifth of the way down, not halfway.
  EXPECT_NEAR(white_rows, 64 / 5, 1);
}

}  // namespace
}  // namespace swr
