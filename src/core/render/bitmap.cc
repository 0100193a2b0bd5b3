/*
 * Keeps an image's pixels as a chain of mip levels and chooses which of them to draw. Bitmaps made
 * from pixels start out loaded, while those made from a URL start pending; fetching, HTTP events
 * and the last release are passed to BitmapLoader. SetBuffer installs level 0 and has
 * BuildMipLevels make the smaller levels, whose count then bounds SelectMipLevel. A load ends in
 * SetLoadResult, whose signal reaches the waiting delegates.
 */
#include "src/core/render/bitmap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/property_group.h"
#include "src/core/app/screen.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "src/core/app/string_utils.h"
#include "src/core/render/bitmap_loader.h"
#include "src/core/render/image_scaling.h"
#include "src/core/render/texture_limits.h"
#include "src/core/service/system_info.h"

namespace lumetra {

namespace {

// A float side truncated to whole pixels. One that is negative, not a number
// or beyond any buffer is refused here, as an oversized buffer is, rather
// than converted (which would be undefined).
int64_t PixelSide(float side, float width, float height) {
  // Sides between -1 and 0 pass and truncate to 0. Width and height serve only the error's text.
  if (!(side > -1.0f) || side >= static_cast<float>(BitmapBufferBase::kMaxPixels))
    throw PixelBufferTooLarge(width, height);
  return static_cast<int64_t>(side);
}

// The next mip side: half, but never below 1.
int HalfSide(int side) {
  return std::max(side >> 1, 1);
}

}  // namespace

// Delegate.

void Bitmap::Delegate::Observe(Bitmap* bitmap) {
  if (bitmap)
    bitmap->loaded.connect(this, &Delegate::BitmapLoaded);
}

void Bitmap::Delegate::BitmapLoaded(Bitmap* bitmap) {
  if (!bitmap)
    return;
  if (bitmap->state() == kLoaded)
    bitmapLoaded(bitmap);
  else if (bitmap->state() == kFailed)
    bitmapFailed(bitmap);
}

// Construction.

Bitmap::Bitmap(std::u16string url, std::u16string referer, float max_width, float max_height,
               int32_t flags)
    : url_(std::move(url)),
      referer_(std::move(referer)),
      max_width_(max_width),
      max_height_(max_height),
      mip_textures_(this),
      flags_(flags),
      power_of_two_(PowerOfTwoTextures()) {}

Bitmap::Bitmap(std::shared_ptr<BitmapBufferBase> buffer, int32_t flags)
    : state_(kLoaded), mip_textures_(this), flags_(flags), power_of_two_(PowerOfTwoTextures()) {
  // The state is already kLoaded and no signal is emitted, so a delegate that starts observing now
  // is not called for it. Without kFillLevels a mipmapped bitmap gets cleared levels, to be filled
  // by a later BuildMipLevels(true).
  SetBuffer(std::move(buffer), (flags & kFillLevels) != 0);
}

Bitmap::~Bitmap() = default;

BitmapPtr Bitmap::CreateBlank(float width, float height, int32_t flags) {
  std::shared_ptr<BitmapBufferBase> buffer =
      BitmapBufferBase::Create(PixelSide(width, width, height), PixelSide(height, width, height));
  // Small buffers come from the heap uninitialised, so this is what makes every pixel 0, padding
  // included.
  buffer->Clear();
  return BitmapPtr(new Bitmap(std::move(buffer), flags));
}

BitmapPtr Bitmap::CreateFilled(float width, float height, float red, float green, float blue,
                               float alpha) {
  std::shared_ptr<BitmapBufferBase> buffer =
      BitmapBufferBase::Create(PixelSide(width, width, height), PixelSide(height, width, height));
  BitmapBufferBase::Fill(*buffer, PackColor(red, green, blue, alpha));
  return BitmapPtr(new Bitmap(std::move(buffer), 0));
}

// Loading.

BitmapPtr Bitmap::urlWithRefererAndSize(const std::u16string& url,
                                        float max_width,
                                        float max_height,
                                        const std::u16string& referer,
                                        int32_t flags,
                                        const LocalReadScope& local) {
  return BitmapLoader::Instance().Load(url, max_width, max_height, referer, flags, local);
}

BitmapPtr Bitmap::LoadUrl(const std::u16string& url, int32_t flags) {
  const BitmapSize limit = GetScreenSizeLimit();
  return urlWithRefererAndSize(url, limit.width, limit.height, std::u16string(), flags);
}

BitmapPtr Bitmap::GetResourceBitmap(const std::u16string& name) {
  return BitmapLoader::Instance().GetResourceBitmap(name);
}

BitmapSize Bitmap::GetScreenSizeLimit() {
  const float most = static_cast<float>(MaxTextureSize());
  BitmapSize size;
  // Without a primary screen the size stays 0 x 0, which makes GetMaxThumbnailSize settle on the
  // small edge.
  if (std::shared_ptr<Screen> screen = Screen::GetPrimary()) {
    const LmRect bounds = screen->GetBounds();
    size.width = std::min(bounds.width, most);
    size.height = std::min(bounds.height, most);
  }
  return size;
}

BitmapSize Bitmap::GetMaxThumbnailSize() {
  DCHECK_ON_APPLICATION_THREAD();
  constexpr float kLargeEdge = 256;
  constexpr float kSmallEdge = 128;
  // Small screens, and machines known to be short of memory or of graphics
  // memory, get the small edge.
  constexpr float kLargeEdgeMinScreenHeight = 768;
  constexpr uint64_t kLargeEdgeMinMemoryKb = 1048575;
  constexpr int64_t kLargeEdgeMinGraphicsMemoryKb = 65535;
  std::u16string text;
  if (PropertyGroup* prefs = SharedServiceMgr::Instance().localConfig.get())
    prefs->Get(kPrefGfxMaxThumbnailSize, text);
  if (text != u"auto" && !text.empty()) {
    size_t end = 0;
    const bool digits = text.find_first_not_of(u"0123456789") == std::u16string::npos;
    // Nine digits at most keep the value within int32_t. Texts such as "1", "12px" or a ten-digit
    // number fall through to the automatic choice below.
    const int32_t value = digits && text.size() <= 9 ? ParseDecimalDigits(text, &end) : 0;
    if (digits && end == text.size() && value > 1)
      return BitmapSize{static_cast<float>(value), static_cast<float>(value)};
  }
  float edge = kSmallEdge;
  const uint64_t memory_kb = SystemInfo::Instance().arch.physicalMemory / 1024;
  // An amount of 0 counts as unknown, not as short. 1048575 KB is short, 1048576 KB is not.
  const bool short_of_memory = memory_kb > 0 && memory_kb <= kLargeEdgeMinMemoryKb;
  // 0 until a renderer found out how much its adapter has.
  const int64_t graphics_kb = SystemInfo::Instance().renderer_info.graphics_memory_kb();
  const bool short_of_graphics_memory =
      graphics_kb > 0 && graphics_kb <= kLargeEdgeMinGraphicsMemoryKb;
  // The comparison is strict: a limit exactly 768 high still gets 128.
  if (GetScreenSizeLimit().height > kLargeEdgeMinScreenHeight && !short_of_memory &&
      !short_of_graphics_memory)
    edge = kLargeEdge;
  return BitmapSize{edge, edge};
}

void Bitmap::dataAvailable(HttpRequest* request) {
  BitmapLoader::Instance().DataAvailable(this, request);
}

void Bitmap::readyStateChanged(HttpRequest* request) {
  BitmapLoader::Instance().ReadyStateChanged(this, request);
}

// Counting.

void Bitmap::AddRef() {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

void Bitmap::Release() {
  // fetch_sub returns the old count, so 1 means this was the last reference. The acquire-release
  // order makes writes done by other threads before their own releases visible to the one that
  // hands the bitmap over, and nothing here may touch the bitmap afterwards.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    BitmapLoader::ReleaseBitmap(this);
}

// Levels.

void Bitmap::SetBuffer(std::shared_ptr<BitmapBufferBase> buffer, bool fill_levels) {
  const float w = buffer ? static_cast<float>(buffer->width()) : 0;
  const float h = buffer ? static_cast<float>(buffer->height()) : 0;
  width_ = native_width_ = w;
  height_ = native_height_ = h;
  // Corners run lower-left, lower-right, upper-right, upper-left with y downward. SelectMipLevel
  // relies on this order when it takes the width from uv[2] - uv[0] and the height from uv[3] -
  // uv[5].
  whole_image_quad_ = TextureQuad{{0, h, w, h, w, 0, 0, 0}};
  levels_[0] = std::move(buffer);
  // The old levels are dropped here as well because BuildMipLevels returns early for small or
  // unmipmapped bitmaps and would leave them beside the new level 0.
  for (int i = 1; i < kLevelCount; ++i)
    levels_[i].reset();
  extra_level_count_ = 0;
  BuildMipLevels(fill_levels);
}

void Bitmap::BuildMipLevels(bool fill) {
  if (!(flags_ & kMipmapped) || width_ < kMinMipmappedSize || height_ < kMinMipmappedSize ||
      !levels_[0])
    return;
  // The flag stays set when a later call fills the levels, so SelectMipLevel goes on using its
  // reduced blend for this bitmap.
  if (!fill)
    levels_built_later_ = true;
  int w = static_cast<int>(width_), h = static_cast<int>(height_);
  int aw = w, ah = h;
  // The allocated sides are halved along with the used ones. A 100 x 60 image allocated as 128 x
  // 64 gets a 50 x 30 level allocated as 64 x 32.
  if (power_of_two_ == 1) {
    aw = static_cast<int>(BitmapPower2Buffer::NextPowerOfTwo(aw));
    ah = static_cast<int>(BitmapPower2Buffer::NextPowerOfTwo(ah));
  }
  for (int i = 1; i < kLevelCount; ++i)
    levels_[i].reset();
  extra_level_count_ = 0;
  // These pointers own nothing; levels_ keeps the buffers alive while they are scaled.
  BitmapBufferBase* made[kLevelCount - 1] = {};
  int count = 0;
  for (int i = 1; i < kLevelCount; ++i) {
    w = HalfSide(w);
    h = HalfSide(h);
    aw = HalfSide(aw);
    ah = HalfSide(ah);
    auto level = std::make_shared<BitmapBufferBase>(w, h, aw, ah);
    // Cleared whole; when it is filled next, every pixel in use is written
    // anyway, so only the padding needs it.
    if (fill)
      level->ClearPadding();
    else
      level->Clear();
    made[count++] = level.get();
    levels_[i] = std::move(level);
    // A 1 x 1 level is kept but not counted.
    if (w == 1 && h == 1)
      break;
    // For 16 x 16 the levels are 8, 4, 2 and 1 pixels wide and the count ends at 3, so
    // SelectMipLevel cannot choose the last one.
    extra_level_count_ = i;
  }
  // Each level is level 0 scaled down; the chain shares the work.
  if (fill)
    ScaleLevelsFromSource(made, count, *levels_[0]);
}

const std::shared_ptr<BitmapBufferBase>& Bitmap::GetLevelBuffer(int level) const {
  // A reference is returned, so the empty result for an out-of-range level needs an object that
  // outlives the call.
  static const std::shared_ptr<BitmapBufferBase> kNone;
  return level >= 0 && level < kLevelCount ? levels_[level] : kNone;
}

void Bitmap::MarkTexturesDirty() {
  mip_textures_.MarkTexturesDirty();
}

Bitmap::MipChoice Bitmap::SelectMipLevel(const TextureQuad& quad, float width,
                                         float height) const {
  MipChoice choice;
  const float b = width, c = height;
  const int n = extra_level_count_;
  if (n >= 1 && b >= kMinDrawnSize && c >= kMinDrawnSize) {
    float e = quad.uv[2] - quad.uv[0];
    float d = std::fabs(quad.uv[3] - quad.uv[5]);
    // Halves the region until one side is no larger than it is drawn. A 256 x 256 region drawn at
    // 100 x 100 passes 128 (weight 1.22) and stops at 64 with level 2 and weight 2 - 100/64 =
    // 0.44.
    while (b < e && c < d) {
      d *= 0.5f;
      e *= 0.5f;
      choice.weight = std::min(2 - c / d, 2 - b / e);
      if (++choice.level >= n)
        break;
    }
    // The loop has gone one level too far unless it ran out of levels. Stepping back draws the
    // example from level 1, with 0.44 of level 2 blended in.
    if (choice.level > 0 && (b >= e || c >= d))
      --choice.level;
    // Level 4 is the last of the chain, so there is no next level to blend.
    if (choice.level == 4 || choice.weight < 0)
      choice.weight = 0;
    else if (choice.weight > 1)
      choice.weight = 1;
  }
  if (levels_built_later_) {
    // The fourth power leaves 0 and 1 alone but turns 0.5 into 0.0625, which favours the larger
    // level.
    const float w2 = choice.weight * choice.weight;
    choice.weight = w2 * w2;
  }
  return choice;
}

void Bitmap::SetLoadResult(State result) {
  // The state must be set before the signal, because Delegate::BitmapLoaded reads it to tell
  // success from failure.
  state_ = result;
  loaded.emit(this);
}

}  // namespace lumetra
