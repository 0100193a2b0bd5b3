#include "src/core/render/mip_textures.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_texture_instance.h"
#include "src/core/render/mip_texture_set.h"
#include "src/core/render/mip_textures_delegate.h"
#include "src/core/render/render_resource.h"
#include "src/core/render/render_resource_registry.h"
#include "tests/support/app_thread.h"
#include "tests/support/recording_window.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using ovtest::RunOnAppThreadAndFlush;

BitmapPtr Mipmapped(float side) {
  return Bitmap::CreateBlank(side, side, Bitmap::kMipmapped | Bitmap::kFillLevels);
}

TEST(PrepareBitmapTexture, MakesOneTexturePerLevelOnFirstUseAndReusesIt) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    BitmapPtr bitmap = Mipmapped(64);
    const uint32_t serial_before = TakeResourceSerial();
    ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), 0));
    EXPECT_EQ(window.textures_created, 1);
    MipTextureSet* set = bitmap->mip_textures().GetSet(&window);
    ASSERT_NE(set, nullptr);
    BitmapTextureInstance* level0 = set->texture(0);
    ASSERT_NE(level0, nullptr);
    EXPECT_GT(level0->serial(), serial_before);
    EXPECT_EQ(level0->resource_id(), bitmap->resource_id());
    EXPECT_EQ(level0->level(), 0);
    EXPECT_EQ(set->extra_level_count(), 4);
    EXPECT_EQ(set->full_rect(), (LmRect{0, 0, 64, 64}));
    // A new set starts dirty everywhere; the upload waits for the fetch.
    EXPECT_TRUE(window.uploads.empty());
    EXPECT_EQ(set->GetTexture(0), level0);
    ASSERT_EQ(window.uploads.size(), 1u);
    EXPECT_EQ(window.uploads[0].rect, (LmRect{0, 0, 64, 64}));
    EXPECT_TRUE(set->dirty_rect(0).IsEmpty());

    // Found again, clean: nothing made, nothing uploaded.
    ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), 0));
    EXPECT_EQ(window.textures_created, 1);
    EXPECT_EQ(window.uploads.size(), 1u);

    // Another level joins the same set; its first preparation finds it dirty.
    ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), 1));
    EXPECT_EQ(bitmap->mip_textures().GetSet(&window), set);
    EXPECT_EQ(window.textures_created, 2);
    ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), 1));
    ASSERT_EQ(window.uploads.size(), 2u);
    EXPECT_EQ(window.uploads[1].level, 1);
    EXPECT_EQ(window.uploads[1].rect, (LmRect{0, 0, 64, 64}));
  });
}

TEST(PrepareBitmapTexture, RefusesWhatCannotBeDrawnAndTriesAgainNextTime) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    BitmapPtr loaded = Mipmapped(32);
    BitmapPtr empty = Bitmap::CreateBlank(0, 8, 0);
    BitmapPtr pending(new Bitmap(u"http://127.0.0.1/p.png", u"", 64, 64, Bitmap::kMipmapped));
    pending->SetBuffer(BitmapBufferBase::Create(16, 16), true);  // decoded, not yet delivered
    struct Case {
      const char* name;
      Bitmap* bitmap;
      int level;
    } cases[] = {
        {"no bitmap", nullptr, 0},     {"no width", empty.get(), 0},
        {"still pending", pending.get(), 0}, {"level 5", loaded.get(), 5},
        {"level -1", loaded.get(), -1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_FALSE(window.PrepareBitmapTexture(c.bitmap, c.level));
    }
    EXPECT_EQ(window.textures_created, 0);
    EXPECT_EQ(pending->mip_textures().GetSet(&window), nullptr);

    // A back end that makes no texture leaves the set as it was.
    window.refuse_textures = true;
    EXPECT_FALSE(window.PrepareBitmapTexture(loaded.get(), 0));
    EXPECT_EQ(loaded->mip_textures().GetSet(&window), nullptr);
    window.refuse_textures = false;
    EXPECT_TRUE(window.PrepareBitmapTexture(loaded.get(), 0));
    EXPECT_EQ(window.textures_created, 1);
  });
}

TEST(MipTextureSet, UploadsOnlyTheDirtyRectanglesOfTheLevelsInUse) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow window;
    BitmapPtr bitmap = Mipmapped(16);  // levels 1 to 3 counted, a 1 x 1 level 4
    for (int level : {0, 3, 4}) {
      ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), level));
      bitmap->mip_textures().GetTexture(&window, level);
    }
    MipTextureSet* set = bitmap->mip_textures().GetSet(&window);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->extra_level_count(), 3);
    window.uploads.clear();

    // Two marks union; levels past the extra level count are left alone.
    set->MarkDirty(LmRect{2, 3, 4, 5});
    set->MarkDirty(LmRect{10, 10, 2, 2});
    EXPECT_EQ(set->dirty_rect(0), (LmRect{2, 3, 10, 9}));
    EXPECT_EQ(set->dirty_rect(3), (LmRect{2, 3, 10, 9}));
    EXPECT_TRUE(set->dirty_rect(4).IsEmpty());
    ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), 3));
    ASSERT_EQ(window.uploads.size(), 1u);
    EXPECT_EQ(window.uploads[0].level, 3);
    EXPECT_EQ(window.uploads[0].rect, (LmRect{2, 3, 10, 9}));
    EXPECT_TRUE(set->dirty_rect(3).IsEmpty());
    EXPECT_FALSE(set->dirty_rect(0).IsEmpty());  // until level 0 is fetched

    // An owner that drew into part of level 0 marks that part in every
    // window's set.
    RecordingWindow second;
    ASSERT_TRUE(second.PrepareBitmapTexture(bitmap.get(), 0));
    second.uploads.clear();
    bitmap->mip_textures().GetTexture(&second, 0);
    bitmap->mip_textures().MarkDirty(LmRect{1, 1, 2, 2});
    EXPECT_EQ(set->dirty_rect(3), (LmRect{1, 1, 2, 2}));
    bitmap->mip_textures().GetTexture(&second, 0);
    ASSERT_EQ(second.uploads.size(), 2u);
    EXPECT_EQ(second.uploads[1].rect, (LmRect{1, 1, 2, 2}));

    // After drawing into level 0 the owner marks the whole bitmap.
    window.uploads.clear();
    bitmap->MarkTexturesDirty();
    for (int level : {0, 3, 4})
      bitmap->mip_textures().GetTexture(&window, level);
    ASSERT_EQ(window.uploads.size(), 3u);
    for (const auto& upload : window.uploads)
      EXPECT_EQ(upload.rect, (LmRect{0, 0, 16, 16}));
  });
}

// A device rebuild destroys each set with its textures; the registry's walk
// must then skip the textures it has not reached yet instead of calling into
// freed memory.
TEST(MipTextureSet, SurvivesADeviceRebuildWithTwoLevelsInUse) {
  RunOnAppThreadAndFlush([] {
    RecordingWindow window, other;
    BitmapPtr bitmap = Mipmapped(64);
    for (RecordingWindow* w : {&window, &other}) {
      for (int level : {0, 1}) {
        ASSERT_TRUE(w->PrepareBitmapTexture(bitmap.get(), level));
        bitmap->mip_textures().GetTexture(w, level);
      }
    }
    // Level 0's texture, the set's delegate, then level 1's texture.
    const auto& instances = RenderResourceRegistry::Instance().GetInstances(bitmap->resource_id());
    ASSERT_EQ(instances.size(), 6u);
    EXPECT_EQ(instances[1]->kind(), kResourceBitmapTextures);
    EXPECT_NE(dynamic_cast<MipTexturesDelegate*>(instances[1]), nullptr);

    window.uploads.clear();
    window.SimulateDeviceRebuild();
    EXPECT_EQ(window.LiveTextures(), 0);
    EXPECT_EQ(window.textures_destroyed, 2);
    EXPECT_EQ(bitmap->mip_textures().GetSet(&window), nullptr);
    EXPECT_EQ(other.LiveTextures(), 2);
    EXPECT_EQ(RenderResourceRegistry::Instance().GetInstances(bitmap->resource_id()).size(), 3u);

    // Drawn again, the textures come back with the whole level uploaded.
    for (int level : {0, 1}) {
      ASSERT_TRUE(window.PrepareBitmapTexture(bitmap.get(), level));
      bitmap->mip_textures().GetTexture(&window, level);
    }
    EXPECT_EQ(window.LiveTextures(), 2);
    ASSERT_EQ(window.uploads.size(), 2u);
    EXPECT_EQ(window.uploads[1].rect, (LmRect{0, 0, 64, 64}));
  });
}

TEST(MipTextures, AClosingWindowAndADyingBitmapLeaveNoTextureBehind) {
  std::unique_ptr<RecordingWindow> closing, staying;
  uint32_t id = 0;
  RunOnAppThreadAndFlush([&] {
    closing = std::make_unique<RecordingWindow>();
    staying = std::make_unique<RecordingWindow>();
    BitmapPtr bitmap = Mipmapped(32);
    id = bitmap->resource_id();
    for (RecordingWindow* w : {closing.get(), staying.get()}) {
      for (int level : {0, 2})
        ASSERT_TRUE(w->PrepareBitmapTexture(bitmap.get(), level));
    }
    closing->Close();
    EXPECT_EQ(closing->textures_created, 2);
    EXPECT_EQ(closing->LiveTextures(), 0);
    EXPECT_EQ(bitmap->mip_textures().GetSet(closing.get()), nullptr);
    EXPECT_EQ(bitmap->mip_textures().set_count(), 1u);
    EXPECT_EQ(staying->LiveTextures(), 2);
    bitmap.reset();  // the last reference: the bitmap goes in a later task
    EXPECT_EQ(staying->LiveTextures(), 2);
  });
  RunOnAppThreadAndFlush([&] {
    EXPECT_EQ(staying->LiveTextures(), 0);
    EXPECT_TRUE(RenderResourceRegistry::Instance().GetInstances(id).empty());
    closing.reset();
    staying.reset();
  });
}

}  // namespace
}  // namespace lumetra
