#include "src/core/feeds/local_file_content_feed.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/worker_pool.h"
#include "src/core/render/bitmap.h"
#include "src/core/service/stats_log.h"
#include "tests/support/app_thread.h"
#include "tests/support/feed_watcher.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using ovtest::RunOnAppThread;

std::u16string U(const std::string& text) {
  return Utf8ToWideString(text);
}

std::u16string FolderUrl(const fs::path& folder) {
  return PathToFileUrl(NativeToPath(folder.string()));
}

void Copy(const std::string& fixture, const fs::path& to) {
  ASSERT_TRUE(ovtest::WriteBytes(to.string(), ovtest::ReadTestData("images/" + fixture)));
}

// The names of |folder| in the order readdir gives them.
std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* d = dir ? ::readdir(dir) : nullptr)
    names.push_back(d->d_name);
  if (dir)
    ::closedir(dir);
  return names;
}

// The folder feed as the factory makes it for the person's own folder,
// watched from the application thread.
class LocalFolderFeedTest : public ::testing::Test {
 protected:
  ~LocalFolderFeedTest() override {
    RunOnAppThread([&] { feed.reset(); });
  }

  void Open(const fs::path& folder) {
    const std::u16string url = FolderUrl(folder);
    RunOnAppThread([&] {
      feed = std::dynamic_pointer_cast<LocalFileContentFeed>(
          ContentFeed::Create(url, ContentSources::kLocalFile, LocalReadScope::ForFolder(url)));
      ASSERT_NE(feed, nullptr);
      feed->feedChanged.connect(&watcher, &ovtest::FeedWatcher::OnChanged);
    });
  }
  // Asks for |range| and waits for the change it makes.
  void Read(IndexRange range) {
    const int before = watcher.count();
    RunOnAppThread([&] { feed->RequestRange(range); });
    ASSERT_TRUE(watcher.WaitFor(before + 1));
  }
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    RunOnAppThread([&] {
      for (const ContentItemPtr& item : feed->GetItems())
        titles.push_back(WideToUtf8String(item->title));
    });
    return titles;
  }
  ContentItemPtr ItemTitled(const std::string& title) {
    ContentItemPtr found;
    RunOnAppThread([&] {
      for (const ContentItemPtr& item : feed->GetItems())
        if (WideToUtf8String(item->title) == title)
          found = item;
    });
    return found;
  }
  struct Ranges {
    IndexRange loaded, bounds;
    bool exhausted;
    int32_t requested;
  };
  Ranges RangesNow() {
    Ranges r{};
    RunOnAppThread([&] {
      r = Ranges{feed->loadedRange, feed->bounds, feed->exhausted(), feed->requested_count()};
    });
    return r;
  }

  // A folder of |count| small PNG files p0.png, p1.png, ...
  fs::path FolderOfPictures(const std::string& name, int count) {
    const fs::path folder = dir.path() / name;
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
      Copy("meta_plain.png", folder / ("p" + std::to_string(i) + ".png"));
    return folder;
  }

  ovtest::TempDir dir;
  ovtest::FeedWatcher watcher;
  std::shared_ptr<LocalFileContentFeed> feed;
};

// Holds the feed worker pool's one thread until it goes, so that a request
// made meanwhile is known to be under way.
class WorkerGate {
 public:
  WorkerGate() : state_(std::make_shared<State>()) {
    GetFeedWorkerPool()->Post([state = state_] {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait_for(lock, ovtest::kWaitDeadline, [&] { return state->open; });
    });
  }
  ~WorkerGate() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  // Shared with the worker's task, which may wake after the gate went.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_;
};

// Returns once the feed worker has run everything posted to it so far and
// the application thread the steps those posted there.
void DrainFeedWorker() {
  struct Mark {
    std::mutex mutex;
    std::condition_variable changed;
    bool ran = false;
  };
  // Shared: a worker that comes late finds it still there.
  auto mark = std::make_shared<Mark>();
  GetFeedWorkerPool()->Post([mark] {
    std::lock_guard<std::mutex> lock(mark->mutex);
    mark->ran = true;
    mark->changed.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mark->mutex);
    ASSERT_TRUE(mark->changed.wait_for(lock, ovtest::kWaitDeadline, [&] { return mark->ran; }));
  }
  RunOnAppThread([] {});
}

TEST_F(LocalFolderFeedTest, ListsTheSupportedImageFilesInTheFoldersOrder) {
  const fs::path folder = dir.path() / "Pictures";
  fs::create_directories(folder / "sub");
  Copy("meta_camera.jpg", folder / "camera.jpg");
  Copy("meta_plain.png", folder / "plain.png");
  Copy("gif_animated.gif", folder / "moving.gif");
  Copy("webp_lossy.webp", folder / "modern.webp");
  Copy("meta_plain.png", folder / ".hidden.png");
  Copy("meta_plain.png", folder / "caf\xe9.png");
  Copy("meta_camera.jpg", folder / "sub" / "inside.jpg");
  Copy("meta_camera.jpg", folder / "locked.jpg");
  ASSERT_EQ(::chmod((folder / "locked.jpg").c_str(), 0), 0);
  ASSERT_TRUE(ovtest::WriteBytes((folder / "clip.mp4").string(), std::string(64, '\0')));
  ASSERT_TRUE(ovtest::WriteBytes((folder / "notes.txt").string(), "not a picture"));
  ASSERT_TRUE(ovtest::WriteBytes((folder / "IMG_1.CR2").string(), "raw bytes"));
  // Links: back to the folder itself (a loop), to its parent, to a picture,
  // and to nothing; and a pipe that only looks like a picture.
  fs::create_directory_symlink(".", folder / "loop");
  fs::create_directory_symlink("..", folder / "up.jpg");
  fs::create_symlink("camera.jpg", folder / "linked.jpg");
  fs::create_symlink("nowhere.jpg", folder / "gone.jpg");
  ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);

  const std::set<std::string> images = {"camera.jpg",  "plain.png",   "moving.gif",
                                        ".hidden.png", "caf\xe9.png", "locked.jpg",
                                        "IMG_1.CR2",   "linked.jpg",  "gone.jpg"};
  std::vector<std::string> expected;
  for (const std::string& name : ListingOrder(folder)) {
    if (images.count(name))
      expected.push_back(name == "caf\xe9.png" ? "caf\xef\xbf\xbd.png" : name);
  }
  ASSERT_EQ(expected.size(), images.size());

  Open(folder);
  // Entries that are no images do not count toward the three asked for.
  Read({0, 3});
  EXPECT_EQ(Titles(), std::vector<std::string>(expected.begin(), expected.begin() + 3));
  Read({0, 100});
  EXPECT_EQ(Titles(), expected);
  const Ranges ended = RangesNow();
  EXPECT_TRUE(ended.exhausted);
  EXPECT_EQ(ended.loaded, (IndexRange{0, 9}));
  EXPECT_EQ(ended.bounds, (IndexRange{0, 9}));

  // An item names its file by URL, as guid, link and content, and asks for
  // a local thumbnail of it; it cannot be sent or collected.
  const std::u16string camera_url = PathToFileUrl(U((folder / "camera.jpg").string()));
  ContentItemPtr camera = ItemTitled("camera.jpg");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->guid, camera_url);
  EXPECT_EQ(camera->link, camera_url);
  ASSERT_EQ(camera->thumbnails.size(), 1u);
  ASSERT_EQ(camera->contents.size(), 1u);
  MediaContent unknown;  // no referer, type or size
  unknown.url = u"thumbnail:" + camera_url;
  EXPECT_EQ(camera->thumbnails[0], unknown);
  unknown.url = camera_url;
  EXPECT_EQ(camera->contents[0], unknown);
  EXPECT_FALSE(camera->sendable);
  EXPECT_FALSE(camera->collectable);
  EXPECT_EQ(camera->sourceUrl, FolderUrl(folder));
  EXPECT_EQ(camera->GetFeed(), feed);

  // Its Media RSS text declares the photo prefixes and describes the file:
  // path, size, then the camera's metadata with its EXIF date.
  const std::string rss = WideToUtf8String(camera->mediaRss);
  EXPECT_NE(rss.find("xmlns:exif=\"http://schemas.google.com/photos/exif/2007\" "
                     "xmlns:gphoto=\"http://schemas.google.com/photos/2007\""),
            std::string::npos)
      << rss;
  const std::string description =
      "<filename>" + (folder / "camera.jpg").string() + "</filename><file-size>" +
      WideToUtf8String(FormatFileSize(U((folder / "camera.jpg").string()))) +
      "</file-size><gphoto:width>30</gphoto:width><gphoto:height>40</gphoto:height><exif:tags>";
  EXPECT_NE(rss.find(description), std::string::npos) << rss;
  EXPECT_NE(rss.find("<exif:model>LX-100</exif:model></exif:tags><copyright>(c) Ada Field"
                     "</copyright><creation-date>2008:05:01 10:20:30</creation-date>"),
            std::string::npos)
      << rss;

  // A name that is not UTF-8 keeps its byte in the URLs and the path, and
  // shows a replacement character.
  ContentItemPtr odd = ItemTitled("caf\xef\xbf\xbd.png");
  ASSERT_NE(odd, nullptr);
  EXPECT_NE(WideToUtf8String(odd->link).find("caf%E9.png"), std::string::npos);
  EXPECT_NE(WideToUtf8String(odd->mediaRss).find("Pictures/caf%E9.png</filename>"),
            std::string::npos);
  // A link to nothing has no size and no metadata; a raw file has a size.
  const std::string gone = WideToUtf8String(ItemTitled("gone.jpg")->mediaRss);
  EXPECT_NE(gone.find("gone.jpg</filename>\n</item>"), std::string::npos) << gone;
  const std::string raw = WideToUtf8String(ItemTitled("IMG_1.CR2")->mediaRss);
  EXPECT_NE(raw.find("IMG_1.CR2</filename><file-size>"), std::string::npos) << raw;
  EXPECT_EQ(raw.find("gphoto:width"), std::string::npos) << raw;
  // A file its reader may not open is listed all the same.
  EXPECT_NE(ItemTitled("locked.jpg"), nullptr);
}

TEST_F(LocalFolderFeedTest, ReadsOnlyWhatTheWallAsksForUntilTheFolderEnds) {
  const fs::path folder = FolderOfPictures("thirty", 30);
  fs::create_directories(folder / "a folder.jpg");
  Open(folder);
  struct Step {
    IndexRange asked;
    bool reads;
    IndexRange loaded, bounds;
  } steps[] = {
      {{0, 20}, true, {0, 20}, {0, INT32_MAX}},
      // Inside what is loaded, or empty: nothing is read.
      {{10, 15}, false, {0, 20}, {0, INT32_MAX}},
      {{30, 20}, false, {0, 20}, {0, INT32_MAX}},
      // The begin is not looked at: the feed grows at its end.
      {{24, 25}, true, {0, 25}, {0, INT32_MAX}},
      // Fewer files than asked: the feed ends at them.
      {{0, 40}, true, {0, 30}, {0, 30}},
      {{0, 50}, false, {0, 30}, {0, 30}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "[" << step.asked.begin << ", " << step.asked.end << ")");
    const int before = watcher.count();
    if (step.reads) {
      Read(step.asked);
    } else {
      RunOnAppThread([&] { feed->RequestRange(step.asked); });
      EXPECT_EQ(RangesNow().requested, 0);
    }
    // Nothing else is on its way.
    DrainFeedWorker();
    EXPECT_EQ(watcher.count(), before + (step.reads ? 1 : 0));
    const Ranges now = RangesNow();
    EXPECT_EQ(now.loaded, step.loaded);
    EXPECT_EQ(now.bounds, step.bounds);
    EXPECT_EQ(now.requested, 0);
  }
  EXPECT_EQ(Titles().size(), 30u);
}

TEST_F(LocalFolderFeedTest, DropsRequestsWhileAReadRuns) {
  const fs::path folder = FolderOfPictures("five", 5);
  Open(folder);
  {
    WorkerGate gate;
    RunOnAppThread([&] {
      feed->RequestRange({0, 2});
      EXPECT_EQ(feed->requested_count(), 2);
      // Under way: forgotten, not remembered for later.
      feed->RequestRange({0, 4});
      EXPECT_EQ(feed->requested_count(), 2);
    });
  }
  ASSERT_TRUE(watcher.WaitFor(1));
  DrainFeedWorker();
  EXPECT_EQ(watcher.count(), 1);
  EXPECT_EQ(Titles().size(), 2u);
  // The listing goes on where it stopped.
  Read({0, 10});
  std::vector<std::string> titles = Titles();
  EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), 5u);
  EXPECT_TRUE(RangesNow().exhausted);
}

TEST_F(LocalFolderFeedTest, AFolderThatCannotBeListedEndsEmpty) {
  struct Case {
    const char* what;
    std::u16string url;
  } cases[] = {
      {"a missing folder", FolderUrl(dir.path() / "missing")},
      {"a file", FolderUrl(dir.path() / "file.jpg")},
      {"no file URL", u"http://site.example/Pictures"},
  };
  ASSERT_TRUE(ovtest::WriteBytes((dir.path() / "file.jpg").string(), "x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::shared_ptr<LocalFileContentFeed> made;
    ovtest::FeedWatcher changes;
    RunOnAppThread([&] {
      made = std::make_shared<LocalFileContentFeed>(c.url);
      made->Initialize();
      made->feedChanged.connect(&changes, &ovtest::FeedWatcher::OnChanged);
      made->RequestRange({0, 10});
    });
    ASSERT_TRUE(changes.WaitFor(1));
    RunOnAppThread([&] {
      EXPECT_TRUE(made->exhausted());
      EXPECT_TRUE(made->GetItems().empty());
      EXPECT_EQ(made->loadedRange, (IndexRange{0, 0}));
      EXPECT_EQ(made->bounds, (IndexRange{0, 0}));
      made.reset();
    });
  }
}

TEST_F(LocalFolderFeedTest, AFullListEndsTheFeed) {
  const fs::path folder = FolderOfPictures("many", 6);
  Open(folder);
  RunOnAppThread([&] { feed->maxItems = 4; });
  Read({0, 6});
  // The loaded range counts the items held, never one the list dropped.
  const Ranges ended = RangesNow();
  EXPECT_EQ(Titles().size(), 4u);
  EXPECT_EQ(ended.loaded, (IndexRange{0, 4}));
  EXPECT_EQ(ended.bounds, (IndexRange{0, 4}));
  EXPECT_TRUE(ended.exhausted);
}

TEST_F(LocalFolderFeedTest, NamesItsFolderAndItsLayout) {
  const fs::path folder = dir.path() / "Pictures";
  fs::create_directories(folder);
  Open(folder);
  RunOnAppThread([&] {
    std::u16string value;
    ASSERT_TRUE(feed->GetPropertyGroup()->Get(kLocalModeKey, value));
    EXPECT_EQ(value, u"true");
    ASSERT_TRUE(feed->GetPropertyGroup()->Get(kNavBarIconKey, value));
    EXPECT_EQ(value, u"resource:images/site.local.png");
    ASSERT_TRUE(feed->GetPropertyGroup()->Get(kNavBarTextKey, value));
    EXPECT_EQ(value, LocalFolderNavBarText(NativeToPath(folder.string())));
    EXPECT_EQ(feed->feedItem->stylesheetUrl, u"resource:/photography.xslt");
    EXPECT_EQ(feed->bounds, (IndexRange{0, INT32_MAX}));
    EXPECT_EQ(feed->origin, kOriginLocal);
  });
  struct Case {
    std::u16string path, text;
  } cases[] = {
      {u"/home/ada/Pictures/2009",
       u"/ \u25B8\u00A0home \u25B8\u00A0ada \u25B8\u00A0Pictures "
       u"\u25B8\u00A02009"},
      {u"/home/ada/Pictures/", u"/ \u25B8\u00A0home \u25B8\u00A0ada \u25B8\u00A0Pictures"},
      {u"/", u"/"},
      {u"/Volumes/Card/DCIM", u"Volumes \u25B8\u00A0Card \u25B8\u00A0DCIM"},
      {NativeToPath("/srv/caf\xe9"), u"/ \u25B8\u00A0srv \u25B8\u00A0caf\uFFFD"},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(PathForDisplay(c.path)));
    EXPECT_EQ(LocalFolderNavBarText(c.path), c.text);
  }
}

// The pictures of the items load with the feed's scope: its own files do,
// a link inside it that leads out of the folder does not.
TEST_F(LocalFolderFeedTest, ItsPicturesLoadWithItsScope) {
  const fs::path folder = dir.path() / "shown";
  const fs::path outside = dir.path() / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(outside);
  Copy("meta_plain.png", folder / "own.png");
  Copy("meta_plain.png", outside / "secret.png");
  fs::create_symlink(outside / "secret.png", folder / "out.png");
  Open(folder);
  Read({0, 10});
  struct Loaded : has_slots {
    std::mutex mutex;
    std::condition_variable changed;
    int ended = 0;
    void Ended(Bitmap*) {
      std::lock_guard<std::mutex> lock(mutex);
      ++ended;
      changed.notify_all();
    }
  } loaded;
  std::vector<BitmapPtr> bitmaps;
  RunOnAppThread([&] {
    for (const char* title : {"own.png", "out.png"}) {
      for (const ContentItemPtr& item : feed->GetItems()) {
        if (WideToUtf8String(item->title) != title)
          continue;
        BitmapPtr bitmap = Bitmap::urlWithRefererAndSize(
            item->thumbnails[0].url, 128, 128, u"", Bitmap::kMipmapped, feed->GetLocalReadScope());
        bitmap->loaded.connect(&loaded, &Loaded::Ended);
        bitmaps.push_back(bitmap);
      }
    }
  });
  ASSERT_EQ(bitmaps.size(), 2u);
  {
    std::unique_lock<std::mutex> lock(loaded.mutex);
    ASSERT_TRUE(
        loaded.changed.wait_for(lock, ovtest::kWaitDeadline, [&] { return loaded.ended == 2; }));
  }
  RunOnAppThread([&] {
    EXPECT_EQ(bitmaps[0]->state(), Bitmap::kLoaded);
    EXPECT_EQ(bitmaps[0]->width(), 24);
    EXPECT_EQ(bitmaps[1]->state(), Bitmap::kFailed);
    loaded.disconnect_all();
    bitmaps.clear();
  });
}

}  // namespace
}  // namespace lumetra
