/*
 * Paints two kinds of progress bar from image parts: a small one filled to a fraction, and a
 * larger one with a glow that sweeps across it. Both scale their parts to the bar's height, draw
 * the caps at the scaled width and stretch the middle between them. The caller keeps sweepStart
 * from one frame to the next, as the sweep's progress is measured from it.
 */
#include "src/core/toolkit/progress_bar_style.h"

#include <cmath>
#include <utility>

#include "src/core/render/frame_clock.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"

namespace lumetra {

namespace {

// x0..x1 by y0..y1, corners lower-left first as the quads run.
Quad Span(float x0, float y0, float x1, float y1) {
  return Quad{{x0, y1, 0, x1, y1, 0, x1, y0, 0, x0, y0, 0}};
}

void DrawSpan(Window* window, const BitmapImage& image, float x0, float y0, float x1, float y1) {
  window->DrawImageQuad(Span(x0, y0, x1, y1), image.bitmap.get(), image.quad);
}

}  // namespace

MiniProgressBarStyle::MiniProgressBarStyle()
    : MiniProgressBarStyle(Parts{UIParts::Instance().GetPart("pb.mini.l"),
                                 UIParts::Instance().GetPart("pb.mini.m"),
                                 UIParts::Instance().GetPart("pb.mini.r"),
                                 UIParts::Instance().GetPart("pb.mini.l.on"),
                                 UIParts::Instance().GetPart("pb.mini.m.on"),
                                 UIParts::Instance().GetPart("pb.mini.r.on")}) {}

MiniProgressBarStyle::MiniProgressBarStyle(Parts chosen) : parts(std::move(chosen)) {}

void MiniProgressBarStyle::Draw(Window* window, float x, float y, float w, float h, float alpha) {
  // Without the atlas there is nothing to scale by.
  if (!window || parts.right.height <= 0)
    return;
  // The right cap's height sets the scale for all parts: a cap 6 wide and 10 high in a bar 5 high
  // is drawn 3 wide.
  const float s = h / parts.right.height;
  const float l = parts.left.width * s, r = parts.right.width * s, b = parts.left.height * s;
  window->SetAlpha(alpha);
  DrawSpan(window, parts.left, x, y, x + l, y + b);
  DrawSpan(window, parts.middle, x + l, y, x + w - r, y + b);
  DrawSpan(window, parts.right, x + w - r, y, x + w, y + b);
  // The fill is painted over the empty track. With w = 100 and caps 3 wide, a fraction of 0.5 puts
  // the middle at 3 to 47 and the right cap at 47 to 50, while 0.05 gives 5, less than both caps.
  const float f = fraction * w;
  // A fill too short for both caps shows nothing.
  if (f <= l + r)
    return;
  DrawSpan(window, parts.leftOn, x, y, x + l, y + b);
  DrawSpan(window, parts.middleOn, x + l, y, x + f - r, y + b);
  DrawSpan(window, parts.rightOn, x + f - r, y, x + f, y + b);
}

ProgressBarStyle::ProgressBarStyle()
    : ProgressBarStyle(UIParts::Instance().GetPart("progress.glow"),
                       UIParts::Instance().GetPart("progress.left"),
                       UIParts::Instance().GetPart("progress.mid")) {}

ProgressBarStyle::ProgressBarStyle(BitmapImage glowPart, BitmapImage left, BitmapImage mid)
    : glow(std::move(glowPart)), leftCap(left), middle(std::move(mid)), rightCap(MirroredImage(left)) {}

ProgressBarStyle::~ProgressBarStyle() = default;

void ProgressBarStyle::DrawIndeterminate(Window* window, float x, float y, float w, float h,
                                         float alpha, double& sweepStart) {
  if (!window || rightCap.height <= 0)
    return;
  const float s = h / rightCap.height;
  const float l = leftCap.width * s, b = leftCap.height * s, r = rightCap.width * s;
  window->SetAlpha(alpha);
  DrawSpan(window, leftCap, x, y, x + l, y + b);
  DrawSpan(window, middle, x + l, y, x + w - r, y + b);
  DrawSpan(window, rightCap, x + w - r, y, x + w, y + b);
  const double now = GetFrameClock();
  // t is the share of the sweep that has passed. At 1 or more a new sweep starts from the current
  // time, so a long pause between draws does not leave it partway through.
  float t = static_cast<float>((now - sweepStart) / kSweepPeriod);
  if (t >= 1) {
    sweepStart = now;
    t = 0;
  }
  // The glow starts 20 left of the bar and ends with its right edge 20 past the bar's end. The
  // distance travelled is cut to a whole number.
  const float glowX = std::trunc(t * (w - kGlowWidth + 40)) + (x - 20);
  float glowAlpha = alpha;
  // The glow fades in from 0 and out again to 0, which hides the jump back to the start; halfway
  // through the first fade it has half of alpha.
  if (t < kFadeFraction)
    glowAlpha = alpha * t / kFadeFraction;
  else if (t > 1 - kFadeFraction)
    glowAlpha = alpha * (1 - t) / kFadeFraction;
  window->SetAlpha(glowAlpha);
  const float g = glow.height * s * 1.5f;
  // Centres the glow on the bar: a glow 30 high on a bar 20 high starts 5 above it and ends 5
  // below.
  const float glowY = y + (h - g) / 2;
  DrawSpan(window, glow, glowX, glowY, glowX + kGlowWidth, glowY + g);
}

}  // namespace lumetra
