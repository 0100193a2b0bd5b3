// A feed filled with 10,000 items and each item looked up again by its
// guid, as a reader adds a large feed and the launch selects an item. The
// item records are made before the clock runs; adding includes the Media
// RSS text of each item. Rates are items per second.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/string_utils.h"
#include "src/core/feeds/content_feed.h"

namespace {

constexpr int kItems = 10000;

std::vector<lumetra::ContentItemPtr> MakeItems() {
  std::vector<lumetra::ContentItemPtr> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) {
    auto item = std::make_shared<lumetra::ContentItem>();
    const std::u16string n = lumetra::Utf8ToWideString(std::to_string(i));
    item->guid = u"tag:photos.example,2008:photo/" + n;
    item->title = u"Photo " + n + u" & friends";
    item->link = u"http://photos.example/p/" + n;
    lumetra::MediaContent thumbnail;
    thumbnail.url = u"http://img.photos.example/t/" + n + u".jpg";
    thumbnail.width = 75;
    thumbnail.height = 75;
    thumbnail.type = u"image/jpeg";
    item->thumbnails.push_back(thumbnail);
    thumbnail.url = u"http://img.photos.example/b/" + n + u".jpg";
    thumbnail.width = 1024;
    thumbnail.height = 768;
    item->contents.push_back(thumbnail);
    items.push_back(std::move(item));
  }
  return items;
}

void BM_AddItemsAndFindByGuid(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<lumetra::ContentItemPtr> items = MakeItems();
    std::shared_ptr<lumetra::ContentFeed> feed = lumetra::ContentFeed::CreateEmpty();
    state.ResumeTiming();
    for (const auto& item : items)
      feed->AddItem(u"http://photos.example/feed.xml", item, true);
    for (const auto& item : items) {
      lumetra::ContentItemPtr found = feed->FindItemByGuid(item->guid);
      benchmark::DoNotOptimize(found);
      if (found != item)
        state.SkipWithError("an item was not found by its guid");
    }
    state.PauseTiming();
    feed.reset();
    items.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_AddItemsAndFindByGuid)->Unit(benchmark::kMillisecond);

// The lookups alone, on a feed filled once.
void BM_FindByGuid(benchmark::State& state) {
  std::vector<lumetra::ContentItemPtr> items = MakeItems();
  std::shared_ptr<lumetra::ContentFeed> feed = lumetra::ContentFeed::CreateEmpty();
  for (const auto& item : items)
    feed->AddItem(u"http://photos.example/feed.xml", item, true);
  for (auto _ : state) {
    for (const auto& item : items)
      benchmark::DoNotOptimize(feed->FindItemByGuid(item->guid));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_FindByGuid)->Unit(benchmark::kMillisecond);

}  // namespace
