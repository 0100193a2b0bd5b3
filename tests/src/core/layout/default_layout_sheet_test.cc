/*
 * Checks which picture the built-in layout sheet shows for a feed item. Each test makes items from
 * Media RSS or Atom text, lays them out through a real layout request in a given display state,
 * and searches the finished node tree for the first content that has a source. Items and feeds are
 * made and released on the application thread, while the tests wait and compare on their own
 * thread. The selected and full-screen states must show the picture; the thumbnail states must
 * show none.
 */
#include "src/core/layout/default_layout_sheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "src/core/app/settings_override.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/content_item.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/layout/layout_request.h"
#include "src/core/layout/node.h"
#include "src/core/layout/ov_layout_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/layout_settle.h"

namespace orvella_layout {
namespace {

using lumetra::ContentFeed;
using lumetra::ContentItem;
using lumetra::OvLayoutLayer;

// What a layout of the built-in sheet shows as its picture.
struct Picture {
  // Stays false when no node had a source, which keeps a missing picture apart from one with empty
  // fields.
  bool found = false;
  std::string id, url, referer;
};

// Walks the tree depth first, a parent before its children. The first content with a source is
// taken, and the found flag keeps later ones from overwriting it. Only the first of its sources is
// read.
void FindPicture(const Node& node, Picture& picture) {
  if (const auto* content = dynamic_cast<const Content*>(&node);
      content && !picture.found && !content->media_sources().empty()) {
    picture.found = true;
    picture.id = content->id();
    picture.url = content->media_sources().front().url;
    picture.referer = content->media_sources().front().referer;
  }
  for (const auto& child : node.children())
    FindPicture(*child, picture);
}

// Takes the result out of a finished request. The cast is valid only because this listener is
// given to CreateLayoutRequest objects alone.
class Done : public LayoutRequest::Listener {
 public:
  void requestFinished(LayoutRequest* request) override {
    // The set is copied before the flag goes up and before the release, as the request may not be
    // used after that.
    set = static_cast<CreateLayoutRequest*>(request)->layout_set();
    done = true;
    request->Release();
  }
  LayoutSet set;
  // Atomic because the flag may be raised on another thread than the one that checks it.
  std::atomic<bool> done{false};
};

// Items of a feed that names no sheet, so the installation's built-in one
// lays them out.
class DefaultLayoutSheetTest : public testing::Test {
 protected:
  // The override is in place before the settings are opened and the feed is made. TearDown clears
  // it again so that it does not reach other tests.
  void SetUp() override {
    lumetra::SetSettingOverride(kLayoutSettingsGroup, kDefaultStyleSheetKey, u"");
    ovtest::RunOnAppThreadAndFlush([this] {
      profile.OpenSettings();
      feed = std::make_shared<ContentFeed>(0, u"http://photos.example/feed.xml");
    });
  }
  void TearDown() override {
    // Released here on the application thread, rather than by the fixture's destructor on the
    // test's thread.
    ovtest::RunOnAppThreadAndFlush([this] { feed.reset(); });
    lumetra::ClearSettingOverrides();
  }

  // The picture of the unnamed layout of the item whose Media RSS text is
  // |xml|, in |state|.
  Picture PictureOf(const std::string& xml, int state) {
    // Declared outside the calls so that the item lives through the layout, yet is both made and
    // released on the application thread.
    std::shared_ptr<ContentItem> item;
    ovtest::RunOnAppThreadAndFlush([&] {
      item = std::make_shared<ContentItem>(feed);
      item->mediaRss = lumetra::Utf8ToWideString(xml);
    });
    Picture picture = PictureOf(item, state);
    ovtest::RunOnAppThreadAndFlush([&] { item.reset(); });
    return picture;
  }
  Picture PictureOf(const std::shared_ptr<ContentItem>& item, int state) {
    Done done;
    ovtest::RunOnAppThreadAndFlush([&] {
      // Not deleted here: the listener releases the request when it has finished.
      auto* request = new CreateLayoutRequest;
      // Set before the start, so the end of the request cannot be missed. The listener is on this
      // function's stack, so the request has to finish before the function returns.
      request->listener = &done;
      request->Start(item, state, false);
    });
    ovtest::SettleLayouts();
    EXPECT_TRUE(done.done);
    Picture picture;
    auto layout = done.set.find(u"");
    EXPECT_NE(layout, done.set.end()) << "no layout";
    // The expectations above do not stop the function, so the iterator is tested again before use.
    // A missing layout then gives a picture that was not found.
    if (layout != done.set.end() && layout->second && layout->second->root)
      FindPicture(*layout->second->root, picture);
    return picture;
  }

  ovtest::FreshProfile profile;
  std::shared_ptr<ContentFeed> feed;
};

// Declares the media and ov prefixes that the bodies use. Text with another root, such as the Atom
// entry, has to bring its own declarations.
std::string Item(const std::string& body) {
  return "<item xmlns:media='http://search.yahoo.com/mrss/' "
         "xmlns:ov='http://schemas.orvella.net/layout/2008'><title>Harbour</title>" +
         body + "</item>";
}

TEST_F(DefaultLayoutSheetTest, TheSelectedCellAndThePageShowTheFirstPicture) {
  constexpr char kP[] = "http://p.example/";
  struct Case {
    const char* name;
    std::string xml;
    std::string url;  // empty: no picture
    // Rows that leave this out get an empty string, which means that the picture must have no
    // referer.
    std::string referer;
  } cases[] = {
      {"a lone content keeps its place (no group)",
       Item("<media:content url='http://p.example/full.jpg' type='image/jpeg' width='800' "
            "height='600'/><media:thumbnail url='http://p.example/thumb.jpg'/>"),
       "full.jpg"},
      {"several contents, grouped best first",
       Item("<media:group><media:thumbnail url='http://p.example/thumb.jpg'/>"
            "<media:content url='http://p.example/big.jpg'/>"
            "<media:content url='http://p.example/small.jpg'/></media:group>"),
       "big.jpg"},
      {"a content in a group of its own",
       Item("<media:group><media:content url='http://p.example/grouped.jpg'/></media:group>"),
       "grouped.jpg"},
      {"a video is passed over for the picture after it",
       Item("<media:group><media:content url='http://p.example/clip.mp4' type='video/mp4'/>"
            "<media:content url='http://p.example/still.png' type='Image/PNG'/></media:group>"),
       "still.png"},
      {"a content of no type is a picture", Item("<media:content url='http://p.example/untyped'/>"),
       "untyped"},
      {"an image enclosure, with its referer",
       Item("<enclosure url='http://p.example/enclosed.jpg' type='image/jpeg' "
            "ov:url='http://p.example/page.html'/>"),
       "enclosed.jpg", "http://p.example/page.html"},
      {"a content's referer",
       Item("<media:content url='http://p.example/full.jpg' "
            "ov:referer='http://p.example/album.html'/>"),
       "full.jpg", "http://p.example/album.html"},
      {"a sound enclosure leaves the thumbnail",
       Item("<enclosure url='http://p.example/talk.mp3' type='audio/mpeg'/>"
            "<media:thumbnail url='http://p.example/thumb.jpg'/>"),
       "thumb.jpg"},
      {"only a thumbnail", Item("<media:thumbnail url='http://p.example/thumb.jpg'/>"),
       "thumb.jpg"},
      {"an Atom entry",
       "<entry xmlns='http://www.w3.org/2005/Atom' xmlns:media='http://search.yahoo.com/mrss/'>"
       "<title>Harbour</title><media:content url='http://p.example/atom.jpg'/></entry>",
       "atom.jpg"},
      {"nothing to show", Item("<link>http://p.example/page.html</link>"), ""},
  };
  // The first picture in the item's order wins over a thumbnail, even one that stands before it.
  // In the video row the still is chosen by its type, which is written Image/PNG, so case must not
  // matter.
  for (const Case& c : cases) {
    for (int state : {OvLayoutLayer::kDisplaySelected, OvLayoutLayer::kDisplayFullScreen}) {
      SCOPED_TRACE(std::string(c.name) +
                   (state == OvLayoutLayer::kDisplaySelected ? ", selected" : ", full screen"));
      const Picture picture = PictureOf(c.xml, state);
      // Whether a picture is expected follows from the URL column: an empty one means that none
      // may be found.
      EXPECT_EQ(picture.found, !c.url.empty());
      if (c.url.empty())
        continue;
      EXPECT_EQ(picture.url, kP + c.url);
      EXPECT_EQ(picture.referer, c.referer);
      // One id in both, so the page keeps what the cell loaded.
      EXPECT_EQ(picture.id, "picture");
    }
  }
}

TEST_F(DefaultLayoutSheetTest, TheSampleGallerysPageShowsEachPictureNotItsThumbnail) {
  std::ifstream file(std::string(OV_SOURCE_DIR) + "/data/gallery/feed.xml", std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as empty text, so the test stops here instead of walking no
  // items.
  ASSERT_FALSE(bytes.empty());
  lumetra::RssDocument rss;
  ovtest::RunOnAppThreadAndFlush([&] {
    // A failed assertion leaves only this lambda, not the test; the count at the end would then
    // fail as well.
    ASSERT_TRUE(lumetra::RssContentFeed::ParseDocument(
        u"http://photos.example/gallery/feed.xml", lumetra::LoadXmlDocumentFromBytes(bytes), rss));
    lumetra::RssContentFeed::AdoptItems(feed, rss.items, rss);
  });
  int drawn = 0;
  for (const auto& item : rss.items) {
    const std::string picture = lumetra::WideToUtf8String(item->GetPrimaryContent().url);
    // Items whose main content lies elsewhere are not part of this check and are not counted.
    if (picture.find("/gallery/pictures/") == std::string::npos)
      continue;
    SCOPED_TRACE(picture);
    ++drawn;
    const Picture shown = PictureOf(item, OvLayoutLayer::kDisplayFullScreen);
    // This has to stop the test, because substr() below throws when it is given npos as its start.
    ASSERT_NE(shown.url.rfind('/'), std::string::npos) << shown.url;
    // Only the last path segment is compared, slash included: /gallery/pictures/a.jpg gives
    // /a.jpg. The slash keeps a longer name with the same ending from matching.
    EXPECT_EQ(shown.url.substr(shown.url.rfind('/')), picture.substr(picture.rfind('/')));
  }
  // Without the count the test would also pass if the path filter skipped every item.
  EXPECT_EQ(drawn, 40);
  // The items are let go on the application thread, where they were parsed.
  ovtest::RunOnAppThreadAndFlush([&] { rss = lumetra::RssDocument(); });
}

TEST_F(DefaultLayoutSheetTest, ThumbnailStatesLeaveTheCellToTheWall) {
  // This item has a full picture to show, so finding none below is due to the display state and
  // not to the item.
  const std::string xml = Item("<media:content url='http://p.example/full.jpg'/>");
  for (int state : {OvLayoutLayer::kDisplayPlaceholder, OvLayoutLayer::kDisplayThumbnail,
                    OvLayoutLayer::kDisplayThumbnailHover, OvLayoutLayer::kDisplayThumbnailAlt}) {
    SCOPED_TRACE(state);
    EXPECT_FALSE(PictureOf(xml, state).found);
  }
}

}  // namespace
}  // namespace orvella_layout
