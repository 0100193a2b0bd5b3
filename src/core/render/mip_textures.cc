/*
 * Keeps one texture set per window, made by the first AddTexture, and removes it either with its
 * textures (DestroySet) or without them (DiscardSet).
 */
#include "src/core/render/mip_textures.h"

#include <utility>

#include "src/core/render/bitmap_texture_instance.h"

namespace lumetra {

MipTextures::MipTextures(Bitmap* bitmap)
    : RenderResource(kResourceBitmapTextures, MakeResourceId(kResourceBitmapTextures)),
      bitmap_(bitmap) {}

MipTextures::~MipTextures() {
  // DestroySet erases the entry, which invalidates its iterator, so the loop starts again from
  // begin() until the map is empty.
  while (!sets_.empty())
    DestroySet(sets_.begin()->first);
}

MipTextureSet* MipTextures::GetSet(Window* window) const {
  auto it = sets_.find(window);
  return it == sets_.end() ? nullptr : it->second.get();
}

BitmapTextureInstance* MipTextures::GetTexture(Window* window, int level) {
  MipTextureSet* set = GetSet(window);
  return set ? set->GetTexture(level) : nullptr;
}

void MipTextures::AddTexture(Window* window, BitmapTextureInstance* texture, int level) {
  // The lookup inserts an empty entry for a new window, and the reference lets the new set be
  // stored in place without a second search.
  std::unique_ptr<MipTextureSet>& set = sets_[window];
  if (!set)
    set = std::make_unique<MipTextureSet>(bitmap_, window);
  set->SetTexture(level, texture);
}

std::unique_ptr<MipTextureSet> MipTextures::TakeSet(Window* window) {
  auto it = sets_.find(window);
  if (it == sets_.end())
    return nullptr;
  // Out of the map before it goes, so nothing reached from its destruction
  // finds it half destroyed.
  std::unique_ptr<MipTextureSet> set = std::move(it->second);
  sets_.erase(it);
  return set;
}

void MipTextures::DestroySet(Window* window) {
  TakeSet(window).reset();
}

void MipTextures::DiscardSet(Window* window) {
  // Abandon has to run before |set| leaves scope: its destructor then finds only null pointers and
  // deletes nothing.
  if (std::unique_ptr<MipTextureSet> set = TakeSet(window))
    set->Abandon();
}

void MipTextures::MarkTexturesDirty() {
  for (auto& [window, set] : sets_)
    set->MarkAllDirty();
}

void MipTextures::MarkDirty(const LmRect& rect) {
  for (auto& [window, set] : sets_)
    set->MarkDirty(rect);
}

}  // namespace lumetra
