#include "tests/support/drawing_scenes.h"

#include "src/core/render/window.h"

namespace ovtest {

using namespace lumetra;

BitmapPtr MakeBitmap(int width, int height, const std::function<uint32_t(int, int)>& pixel, int32_t flags) {
  auto buffer = BitmapBufferBase::Create(width, height);
  buffer->ClearPadding();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      buffer->Row(y)[x] = pixel(x, y);
  }
  return BitmapPtr(new Bitmap(buffer, flags));
}

void DrawSolidScene(Window& w) {
  w.Clear(0.1f, 0.1f, 0.2f, 1);
  // Opaque red, then half-transparent green over it (premultiplied).
  w.SetColor(1, 0, 0, 1);
  w.DrawSolidQuad(Quad::FromRect(8, 8, 48, 32));
  w.SetColor(0, 1, 0, 0.5f);
  w.DrawSolidQuad(Quad::FromRect(32, 24, 48, 32));
  // Blue added to the background.
  w.SetBlendMode(kBlendAdd);
  w.SetColor(0, 0, 1, 1);
  w.DrawSolidQuad(Quad::FromRect(88, 8, 32, 32));
  // Orange multiplied into a white square.
  w.SetBlendMode(kBlendPremultiplied);
  w.SetColor(1, 1, 1, 1);
  w.DrawSolidQuad(Quad::FromRect(96, 48, 48, 40));
  w.SetBlendMode(kBlendMultiply);
  w.SetColor(1, 0.5f, 0, 1);
  w.DrawSolidQuad(Quad::FromRect(112, 56, 40, 40));
  w.SetBlendMode(kBlendPremultiplied);
  // Yellow at the tree's half opacity, and a white frame.
  w.opacity = 0.5f;
  w.SetColor(1, 1, 0, 1);
  w.DrawSolidQuad(Quad::FromRect(8, 64, 64, 24));
  w.opacity = 1;
  w.SetColor(1, 1, 1, 1);
  w.DrawFrameRect(2, 2, 156, 92);
}

void DrawGradientScene(Window& w) {
  w.Clear(0, 0, 0, 1);
  // Blue at the bottom to yellow at the top.
  w.DrawVerticalGradient(LmRect{8, 8, 56, 80}, Rgba(0, 0, 1), Rgba(1, 1, 0));
  // A colour per corner: lower-left red, lower-right green, upper-right
  // blue, upper-left white.
  const Color corners[4] = {Rgba(1, 0, 0), Rgba(0, 1, 0), Rgba(0, 0, 1), Rgba(1, 1, 1)};
  w.DrawGradientQuad(Quad::FromRect(72, 8, 48, 80), corners);
  // Transparent to half-opaque white over both (premultiplied).
  const Color fade[4] = {Rgba(0, 0, 0, 0), Rgba(0.5f, 0.5f, 0.5f, 0.5f), Rgba(0.5f, 0.5f, 0.5f, 0.5f),
                         Rgba(0, 0, 0, 0)};
  w.DrawGradientQuad(Quad::FromRect(40, 36, 112, 24), fade);
}

std::vector<BitmapPtr> MakeImageSceneBitmaps() {
  return {
      // Red across, green down, and a blue checker of 4-pixel squares.
      MakeBitmap(32, 32, [](int x, int y) { return Argb(x * 8, y * 8, ((x / 4 + y / 4) & 1) ? 220 : 40); }),
      // Not a power of two: its texture is 32 x 16 with the pixels top-left.
      MakeBitmap(20, 12, [](int x, int y) { return x < 10 ? Argb(255, 255, y * 20) : Argb(0, 128, 255); }),
      // Half-transparent white, premultiplied.
      Bitmap::CreateFilled(16, 16, 0.5f, 0.5f, 0.5f, 0.5f),
  };
}

void DrawImageScene(Window& w, const std::vector<BitmapPtr>& bitmaps) {
  w.Clear(0.25f, 0.25f, 0.25f, 1);
  Bitmap* pattern = bitmaps[0].get();
  w.DrawImage(Quad::FromRect(8, 8, 32, 32), pattern);
  w.DrawImage(Quad::FromRect(48, 8, 64, 64), pattern);
  // Tinted per corner.
  const Color tint[4] = {Rgba(1, 0, 0), Rgba(0, 1, 0), Rgba(0, 0, 1), Rgba(1, 1, 1)};
  w.DrawImageQuadColored(Quad::FromRect(8, 52, 32, 32), pattern, pattern->whole_image_quad(), tint);
  // The pattern's upper-left quarter stretched, at half the current alpha.
  w.SetAlpha(0.5f);
  const TextureQuad quarter{{0, 16, 16, 16, 16, 0, 0, 0}};
  w.DrawImageQuad(Quad::FromRect(48, 76, 64, 16), pattern, quarter);
  w.SetAlpha(1);
  w.DrawImage(Quad::FromRect(120, 8, 20, 12), bitmaps[1].get());
  w.DrawImage(Quad::FromRect(120, 28, 30, 18), bitmaps[1].get());
  w.DrawImage(Quad::FromRect(120, 56, 32, 32), bitmaps[2].get());
}

}  // namespace ovtest
