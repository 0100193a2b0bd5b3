#pragma once

// The rasteriser: clip-space triangles into a Surface under a fixed-function
// render state. A triangle is clipped at the near plane (0 <= z as the
// device it stands in for), divided by w, mapped through the viewport and
// filled at the pixel centres it covers (integer coordinates, top-left
// rule, either winding). Colours and texture coordinates are interpolated
// with perspective correction; the stages combine them, a pixel program
// may replace the stages, and the result is blended into the target.
//
// A draw queues its triangles and flushes them: the queued triangles are
// filled in order, their rows shared out in bands among the WorkerPool's
// threads, and every pixel is computed exactly as one thread alone would.
// Triangles of many draws may wait in the queue together (Keep copies a
// draw's state for them), so that a frame is shared out once rather than
// once a draw.
//
// Threading: one thread at a time per Rasterizer; the state is passed by the
// caller with every triangle, so several targets may be drawn side by side.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/swr/surface.h"

namespace swr {

enum class Blend : uint8_t {
  kZero,
  kOne,
  kSrcColor,
  kInvSrcColor,
  kSrcAlpha,
  kInvSrcAlpha,
  kDestColor,
  kInvDestColor,
  kDestAlpha,
  kInvDestAlpha,
};

// Stage operations: arg1, arg2, arg1 x arg2, arg0 x arg1 + (1 - arg0) x arg2.
enum class StageOp : uint8_t { kDisable, kSelectArg1, kSelectArg2, kModulate, kLerp };
enum class StageArg : uint8_t { kDiffuse, kCurrent, kTexture, kFactor };

struct Stage {
  // None samples as opaque white.
  const Texture* texture = nullptr;
  Filter filter = Filter::kPoint;
  Address address = Address::kWrap;
  // Which of the two coordinate sets the stage samples with.
  int texcoord = 0;
  StageOp color_op = StageOp::kDisable;
  StageOp alpha_op = StageOp::kDisable;
  // Arguments 0, 1 and 2.
  StageArg color_args[3] = {StageArg::kCurrent, StageArg::kTexture, StageArg::kCurrent};
  StageArg alpha_args[3] = {StageArg::kCurrent, StageArg::kTexture, StageArg::kCurrent};
};

constexpr int kStageCount = 4;

struct PixelInput {
  float color[4];
  float uv[2][2];
};
// A pixel program: the pixel's colour (premultiplied red, green, blue,
// alpha) from its interpolated inputs; it replaces the stages.
using PixelProgram = void (*)(const PixelInput& in, const void* context, float* out);

struct RenderState {
  bool blend = false;
  Blend source = Blend::kOne;
  Blend destination = Blend::kZero;
  bool scissor = false;
  // Left, top, right, bottom; right and bottom excluded.
  int scissor_rect[4] = {};
  Stage stages[kStageCount];
  // ARGB.
  uint32_t factor = 0xFFFFFFFF;
  PixelProgram program = nullptr;
  const void* program_context = nullptr;
};

// A transformed vertex: position (x, y, z, w) in clip space, colour as
// premultiplied red, green, blue, alpha, and two texture coordinate sets.
struct ClipVertex {
  float position[4] = {0, 0, 0, 1};
  float color[4] = {1, 1, 1, 1};
  float uv[2][2] = {};
};

class Rasterizer {
 public:
  // Drawing goes to |target| over the viewport (x, y, width, height);
  // SetTarget resets the viewport to the whole surface.
  void SetTarget(const Surface& target);
  void SetViewport(int x, int y, int width, int height);
  const Surface& target() const { return target_; }

  // Fills the viewport, cut to the scissor rectangle when |state| has one.
  void Clear(uint32_t argb, const RenderState& state);
  // A copy of |state|, and of the texture records its stages point at,
  // that lasts until the next Flush: what a caller queues across draws
  // while changing its own state between them. The texels themselves and
  // a pixel program's context are still the caller's, read until then.
  const RenderState& Keep(const RenderState& state);
  // Queues a triangle; |state| and what it points at are read until the
  // next Flush, and must stay as they are until then.
  void QueueTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                     const RenderState& state);
  // Fills the queued triangles.
  void Flush();
  int queued() const { return static_cast<int>(queued_.size()); }
  void DrawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                    const RenderState& state) {
    QueueTriangle(a, b, c, state);
    Flush();
  }

  // Triangles that reached the filling step, and pixels written.
  int64_t triangles_filled() const { return triangles_filled_; }
  int64_t pixels_written() const { return pixels_written_; }

 private:
  struct ScreenVertex {
    double x, y;
    float rhw;
    // Colour (4) and two coordinate sets (4), each times rhw.
    float a[8];
  };
  // A triangle ready to fill: its corners, its edges opposite each corner,
  // and the pixels it may touch.
  struct Triangle {
    ScreenVertex corner[3];
    double dx[3], dy[3], from_x[3], from_y[3];
    bool inclusive[3];
    double inv_area;
    int x0, y0, x1, y1;
    const RenderState* state;
  };
  void Setup(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
             const RenderState& state);

  struct KeptState {
    RenderState state;
    Texture textures[kStageCount];
  };

  Surface target_;
  int viewport_[4] = {};
  std::vector<Triangle> queued_;
  // A deque, so that a kept state stays where it is as more are kept.
  std::deque<KeptState> kept_;
  // The queued triangles of each band, band after band, and where each
  // band's list starts: made by Flush, kept for the next one.
  std::vector<int> band_triangles_;
  std::vector<int> band_starts_;
  std::vector<int> band_cursors_;
  int64_t queued_area_ = 0;
  int64_t triangles_filled_ = 0;
  int64_t pixels_written_ = 0;
};

}  // namespace swr
