/*
 * Exercises the bitmap's life cycle, its pixel buffers and mip levels, its load signals, and the
 * image value built from it. Each test does its bitmap work inside RunOnAppThreadAndFlush, because
 * a bitmap's last release only schedules the deletion and the flush lets it happen before the call
 * returns. Bitmaps come either from pixels, which makes them loaded at once, or from a URL, which
 * leaves them pending until a result or a buffer is set. Table-driven tests run one such call per
 * row, so rows share no bitmap.
 */
#include "src/core/render/bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "src/core/render/bitmap_image.h"
#include "src/core/render/texture_limits.h"
#include "tests/support/app_thread.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThreadAndFlush;

// Tells whether a bitmap still exists without touching it: its signal drops
// the connection when the bitmap is deleted.
class Watcher : public has_slots {
 public:
  void Watch(Bitmap* bitmap) {
    // Kept only as a key for the connection lookup. It may dangle by the time BitmapAlive runs, so
    // it must not be dereferenced here.
    signal_ = &bitmap->loaded;
    bitmap->loaded.connect(this, &Watcher::Seen);
  }
  bool BitmapAlive() const { return is_connected_to(signal_); }
  // Does nothing: connecting needs a slot, and the connection itself is what gets watched.
  void Seen(Bitmap*) {}

 private:
  const signal_detail::SignalBase* signal_ = nullptr;
};

TEST(Bitmap, TheLastReleaseDeletesItLaterOnTheApplicationThread) {
  // Declared outside the lambda so that it outlives the bitmap and can be asked again after the
  // flush.
  Watcher watcher;
  RunOnAppThreadAndFlush([&] {
    BitmapPtr bitmap = Bitmap::CreateFilled(4, 4, 1, 0, 0, 1);
    EXPECT_EQ(bitmap->ref_count(), 1);
    watcher.Watch(bitmap.get());
    BitmapPtr copy = bitmap;
    EXPECT_EQ(bitmap->ref_count(), 2);
    copy.reset();
    bitmap.reset();
    // Not inside the release: it may come from the bitmap's own signal.
    EXPECT_TRUE(watcher.BitmapAlive());
  });
  EXPECT_FALSE(watcher.BitmapAlive());
}

TEST(Bitmap, MadeFromPixelsIsLoadedAtTheBuffersSize) {
  RunOnAppThreadAndFlush([] {
    // Fractional sizes are cut, not rounded: 5.9 by 3.2 gives 5 by 3.
    BitmapPtr blank = Bitmap::CreateBlank(5.9f, 3.2f, 2);
    EXPECT_EQ(blank->state(), Bitmap::kLoaded);
    EXPECT_EQ(blank->width(), 5);
    EXPECT_EQ(blank->height(), 3);
    EXPECT_EQ(blank->native_width(), 5);
    EXPECT_EQ(blank->native_height(), 3);
    EXPECT_TRUE(blank->url().empty());
    EXPECT_EQ(blank->flags(), 2);
    // The quad is four x,y corners, starting at (0, height) and ending at the origin.
    EXPECT_EQ(blank->whole_image_quad(), (TextureQuad{{0, 3, 5, 3, 5, 0, 0, 0}}));
    const BitmapBufferBase& pixels = *blank->GetBuffer();
    // Runs over the allocated pixels rather than width times height, so any padding must be zero
    // as well.
    for (int64_t i = 0; i < pixels.allocated_pixels(); ++i)
      ASSERT_EQ(pixels.pixels()[i], 0u) << i;

    BitmapPtr filled = Bitmap::CreateFilled(2, 2, 0.5f, 0.25f, 1, 1);
    // Channels are packed as alpha, red, green, blue from the top byte, and fractions are
    // truncated: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives 0x3F.
    EXPECT_EQ(filled->GetBuffer()->Row(1)[1], 0xFF7F3FFFu);
    EXPECT_EQ(filled->flags(), 0);
    EXPECT_EQ(filled->resource_id() >> 24, 1u);
    EXPECT_NE(filled->resource_id(), blank->resource_id());
  });
}

// The size of a bitmap made from pixels is checked before anything is
// allocated or filled.
TEST(Bitmap, RefusesASizeWhoseBufferWouldNotFit) {
  RunOnAppThreadAndFlush([] {
    // 65536 squared is 2^32, which wraps to 0 in a 32-bit count. 1e20 and infinity do not fit an
    // int, and NaN makes every ordered comparison false, so a bare "greater than the limit" test
    // would let it through.
    const float sizes[][2] = {{65536, 65536}, {1e20f, 2}, {-3, 4}, {NAN, 8}, {4, INFINITY}};
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
      EXPECT_THROW(Bitmap::CreateFilled(size[0], size[1], 1, 1, 1, 1), PixelBufferTooLarge);
      EXPECT_THROW(Bitmap::CreateBlank(size[0], size[1], 0), PixelBufferTooLarge);
    }
  });
}

// The allocated size differs from the visible one only in the power-of-two rows. There it is
// halved from level 0's allocation, not rounded up afresh: a height of 40 is allocated as 64, so
// level 4 is 2 high but has 4 rows allocated.
struct LevelShape {
  int width, height, allocated_width, allocated_height;
};

TEST(Bitmap, BuildsMipLevelsOnlyForMipmappedBitmapsOfSixteenOrMore) {
  struct Case {
    const char* name;
    int mode;
    int width, height, flags;
    // The expected extra_level_count, which can be lower than the number of level buffers: 16 x 16
    // has four but reports 3, while 64 x 16 ends at 4 x 1 and reports 4.
    int extra;
    std::vector<LevelShape> levels;  // levels 1 to 4 that exist
  } cases[] = {
      {"16 x 16 keeps a 1 x 1 level it does not count", 0, 16, 16, 1 | 4, 3,
       {{8, 8, 8, 8}, {4, 4, 4, 4}, {2, 2, 2, 2}, {1, 1, 1, 1}}},
      {"15 x 200 is too narrow", 0, 15, 200, 1 | 4, 0, {}},
      {"not mipmapped", 0, 256, 256, 4, 0, {}},
      {"a side stops at 1", 0, 64, 16, 1 | 4, 4,
       {{32, 8, 32, 8}, {16, 4, 16, 4}, {8, 2, 8, 2}, {4, 1, 4, 1}}},
      {"power-of-two mode", 1, 100, 40, 1 | 4, 4,
       {{50, 20, 64, 32}, {25, 10, 32, 16}, {12, 5, 16, 8}, {6, 2, 8, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The mode is a global setting that a bitmap picks up when it is made, so it is set before the
    // bitmap and put back for later tests. A failed ASSERT inside the lambda leaves only the
    // lambda, so the restore still runs.
    const int saved = PowerOfTwoTextures();
    SetPowerOfTwoTextures(c.mode);
    RunOnAppThreadAndFlush([&] {
      BitmapPtr bitmap = Bitmap::CreateBlank(static_cast<float>(c.width),
                                             static_cast<float>(c.height), c.flags);
      EXPECT_EQ(bitmap->extra_level_count(), c.extra);
      EXPECT_FALSE(bitmap->levels_built_later());
      EXPECT_EQ(bitmap->power_of_two(), c.mode);
      const BitmapBufferBase& level0 = *bitmap->GetLevelBuffer(0);
      EXPECT_EQ(level0.width(), c.width);
      if (c.mode == 1) {
        EXPECT_EQ(level0.allocated_width(), BitmapPower2Buffer::NextPowerOfTwo(c.width));
      }
      for (int i = 1; i < Bitmap::kLevelCount; ++i) {
        SCOPED_TRACE(i);
        const auto& level = bitmap->GetLevelBuffer(i);
        if (static_cast<size_t>(i) > c.levels.size()) {
          EXPECT_EQ(level, nullptr);
          continue;
        }
        ASSERT_NE(level, nullptr);
        const LevelShape& want = c.levels[static_cast<size_t>(i - 1)];
        EXPECT_EQ(level->width(), want.width);
        EXPECT_EQ(level->height(), want.height);
        EXPECT_EQ(level->allocated_width(), want.allocated_width);
        EXPECT_EQ(level->allocated_height(), want.allocated_height);
      }
      // An index past the last level yields null.
      EXPECT_EQ(bitmap->GetLevelBuffer(5), nullptr);
    });
    SetPowerOfTwoTextures(saved);
  }
}

TEST(Bitmap, FillsItsLevelsFromLevelZeroNowOrWhenAskedLater) {
  RunOnAppThreadAndFlush([] {
    // Left half opaque red, right half opaque blue.
    auto pixels = BitmapBufferBase::Create(32, 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 32; ++x)
        pixels->Row(y)[x] = x < 16 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    BitmapPtr now(new Bitmap(pixels, Bitmap::kMipmapped | Bitmap::kFillLevels));
    // Level 2 is 32 / 4 = 8 by 16 / 4 = 4, so the probes below hit both ends of its last row.
    const BitmapBufferBase& level2 = *now->GetLevelBuffer(2);
    ASSERT_EQ(level2.width(), 8);
    EXPECT_EQ(level2.Row(3)[0], 0xFFFF0000u);
    EXPECT_EQ(level2.Row(3)[7], 0xFF0000FFu);
    // Level 4 (2 x 1) from level 0 directly: one pixel per half.
    const BitmapBufferBase& level4 = *now->GetLevelBuffer(4);
    EXPECT_EQ(level4.Row(0)[0], 0xFFFF0000u);
    EXPECT_EQ(level4.Row(0)[1], 0xFF0000FFu);

    // Without the fill flag the levels are made empty for their owner.
    BitmapPtr later(new Bitmap(pixels, Bitmap::kMipmapped));
    EXPECT_TRUE(later->levels_built_later());
    EXPECT_EQ(later->GetLevelBuffer(2)->Row(3)[0], 0u);
    later->BuildMipLevels(true);
    EXPECT_EQ(later->GetLevelBuffer(2)->Row(3)[0], 0xFFFF0000u);
    EXPECT_TRUE(later->levels_built_later());  // never cleared
  });
}

// The weight says how far the drawn size lies from the chosen level towards the next: 512 drawn at
// 100 picks level 2 (128 pixels), and (128 - 100) / (128 - 64) = 0.4375. Levels built later raise
// that weight to the fourth power, which keeps the sharper level dominant. The last level has no
// next one to blend, so its weight is 0.
TEST(Bitmap, SelectMipLevelFollowsTheOnScreenSize) {
  struct Case {
    const char* name;
    int size;
    bool later;
    float region, on_screen;
    int level;
    float weight;
  } cases[] = {
      // Halved to 256, 128 and 64, stopping at 64 <= 100; one level back.
      {"512 region at 100 pixels", 512, false, 512, 100, 2, 0.4375f},
      {"the same with levels built later", 512, true, 512, 100, 2, 0.4375f * 0.4375f * 0.4375f *
                                                                      0.4375f},
      {"drawn larger than the region", 512, false, 512, 600, 0, 0},
      {"drawn tiny: the last level", 512, false, 512, 2, 4, 0},
      {"nothing on screen", 512, false, 512, 0, 0, 0},
      {"only level 0 exists", 15, false, 15, 1, 0, 0},
      // Exactly half: level 0, with level 1 blended in fully.
      {"half of a 64 bitmap", 64, false, 64, 32, 0, 1},
      {"just under half", 64, false, 64, 31, 1, 0.0625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOnAppThreadAndFlush([&] {
      const float side = static_cast<float>(c.size);
      BitmapPtr bitmap =
          Bitmap::CreateBlank(side, side, Bitmap::kMipmapped | (c.later ? 0 : Bitmap::kFillLevels));
      const float r = c.region;
      const TextureQuad quad{{0, r, r, r, r, 0, 0, 0}};
      const Bitmap::MipChoice choice = bitmap->SelectMipLevel(quad, c.on_screen, c.on_screen);
      EXPECT_EQ(choice.level, c.level);
      EXPECT_NEAR(choice.weight, c.weight, 1e-6);
    });
  }
}

// Records bare pointers without taking a reference, so the test must hold the bitmaps while it
// compares them.
class CountingDelegate : public Bitmap::Delegate {
 public:
  void bitmapLoaded(Bitmap* bitmap) override { loaded.push_back(bitmap); }
  void bitmapFailed(Bitmap* bitmap) override { failed.push_back(bitmap); }
  std::vector<Bitmap*> loaded, failed;
};

TEST(BitmapDelegate, HearsWhetherItsBitmapLoadedOrFailed) {
  RunOnAppThreadAndFlush([] {
    BitmapPtr good(new Bitmap(u"http://127.0.0.1/a.png", u"", 256, 256, Bitmap::kMipmapped));
    BitmapPtr bad(new Bitmap(u"http://127.0.0.1/b.png", u"http://127.0.0.1/", 256, 256, 0));
    // A bitmap made from a URL stays pending until SetLoadResult, which also emits the signal the
    // delegate observes.
    EXPECT_EQ(good->state(), Bitmap::kPending);
    EXPECT_EQ(good->content_length(), -1);
    EXPECT_EQ(bad->referer(), u"http://127.0.0.1/");
    CountingDelegate delegate;
    delegate.Observe(good.get());
    delegate.Observe(bad.get());
    good->SetLoadResult(Bitmap::kLoaded);
    bad->SetLoadResult(Bitmap::kFailed);
    EXPECT_EQ(delegate.loaded, std::vector<Bitmap*>{good.get()});
    EXPECT_EQ(delegate.failed, std::vector<Bitmap*>{bad.get()});
    // A null bitmap is ignored; a gone delegate hears nothing more.
    delegate.BitmapLoaded(nullptr);
    {
      CountingDelegate short_lived;
      short_lived.Observe(good.get());
    }
    good->loaded.emit(good.get());
    // One entry from SetLoadResult and one from the emit above; the null call added none.
    EXPECT_EQ(delegate.loaded.size(), 2u);
  });
}

TEST(BitmapImage, IsTheWholeBitmapAtItsSizeWhenMade) {
  RunOnAppThreadAndFlush([] {
    BitmapPtr pending(new Bitmap(u"http://127.0.0.1/c.png", u"", 64, 64, 0));
    BitmapImage before(pending);
    BitmapImage zero;
    zero.bitmap = pending;
    // While pending there is no size to copy, so the image equals a default one with just the
    // bitmap set.
    EXPECT_EQ(before, zero);
    EXPECT_EQ(pending->ref_count(), 3);  // the images share the bitmap

    // The loader's decode stores the pixels; an image made afterwards
    // differs from one made while pending.
    pending->SetBuffer(BitmapBufferBase::Create(40, 30), false);
    BitmapImage after(pending);
    EXPECT_FALSE(after == before);
    // The size comes from the 40 by 30 buffer, not from the 64 by 64 given to the constructor.
    EXPECT_EQ(after.quad, (TextureQuad{{0, 30, 40, 30, 40, 0, 0, 0}}));
    EXPECT_EQ(after.width, 40);
    EXPECT_EQ(after.height, 30);
    EXPECT_FALSE(after.transposed);

    // A null bitmap must be accepted and leave the default values.
    EXPECT_EQ(BitmapImage(nullptr), BitmapImage());
  });
}

}  // namespace
}  // namespace lumetra
