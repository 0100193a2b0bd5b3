// Listing a folder of 20,000 files through the local folder feed, as the
// wall pages through it (100 items at a time): the listing, one item per
// picture with its file size and EXIF metadata read, on the feed worker,
// added on the application thread. Half the files are camera JPEGs with
// EXIF, half are sidecar files the feed passes over. Next to it, the bare
// floor of the same walk: readdir and stat of every entry of the same folder
// in this process, with libexif reading every picture's EXIF fields, the
// work the feed cannot do without; and readdir and stat alone. The rates in
// files per second and the feed's ratio to its floor are printed.

#include <dirent.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <benchmark/benchmark.h>
#include <libexif/exif-data.h>

#include "src/core/app/file_utils.h"
#include "src/core/app/local_read_scope.h"
#include "src/core/app/string_utils.h"
#include "src/core/feeds/local_file_content_feed.h"
#include "tests/support/app_thread.h"
#include "tests/support/image_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_data.h"

namespace {

constexpr int kFiles = 20000;
constexpr int kWallStep = 100;

struct Folder {
  ovtest::TempDir dir;
  std::string path;
  int pictures = 0;
};

// Made once; removed at exit.
const Folder& GetFolder() {
  static Folder folder;
  static const bool made = [] {
    folder.path = (folder.dir.path() / "camera").string();
    mkdir(folder.path.c_str(), 0755);
    const std::string photo = ovtest::ReadTestData("images/meta_camera.jpg");
    for (int i = 0; i < kFiles / 2; ++i) {
      const std::string name = folder.path + "/IMG_" + std::to_string(10000 + i);
      folder.pictures += ovtest::WriteBytes(name + ".jpg", photo);
      ovtest::WriteBytes(name + ".xmp", "<x:xmpmeta/>");
    }
    return true;
  }();
  static_cast<void>(made);
  return folder;
}

// The EXIF fields the feed's descriptions carry.
constexpr ExifTag kDescribedTags[] = {EXIF_TAG_EXPOSURE_TIME, EXIF_TAG_FOCAL_LENGTH, EXIF_TAG_FNUMBER,
                                      EXIF_TAG_ISO_SPEED_RATINGS, EXIF_TAG_FLASH, EXIF_TAG_MAKE,
                                      EXIF_TAG_MODEL, EXIF_TAG_COPYRIGHT, EXIF_TAG_DATE_TIME_ORIGINAL};

bool IsJpegName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0;
}

// The floor of the feed's work: the same walk, and every picture's EXIF
// fields read with libexif from the file; entries seen, and fields read.
int WalkReadingExif(const std::string& path, int64_t* fields) {
  int seen = 0;
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return 0;
  struct stat st;
  char value[256];
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    const std::string file = path + "/" + name;
    seen += stat(file.c_str(), &st) == 0;
    if (!IsJpegName(name))
      continue;
    ExifData* exif = exif_data_new_from_file(file.c_str());
    if (!exif)
      continue;
    for (ExifTag tag : kDescribedTags) {
      if (ExifEntry* e = exif_data_get_entry(exif, tag)) {
        exif_entry_get_value(e, value, sizeof value);
        ++*fields;
      }
    }
    exif_data_unref(exif);
  }
  closedir(dir);
  return seen;
}

// Entries seen by readdir and stat.
int BareWalk(const std::string& path) {
  int seen = 0;
  DIR* dir = opendir(path.c_str());
  if (!dir)
    return 0;
  struct stat st;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..")
      continue;
    seen += stat((path + "/" + name).c_str(), &st) == 0;
  }
  closedir(dir);
  return seen;
}

// Follows one feed until it ends, asking for the next step after each change
// as the wall does while it scrolls.
class Pager : public lumetra::has_slots {
 public:
  void Changed(std::shared_ptr<lumetra::ContentFeed> feed) {
    auto* folder = static_cast<lumetra::LocalFileContentFeed*>(feed.get());
    if (!folder->exhausted()) {
      feed->RequestRange({0, feed->loadedRange.end + kWallStep});
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    items_ = static_cast<int>(feed->GetItems().size());
    done_ = true;
    changed_.notify_all();
  }
  int WaitForEnd() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::minutes(5), [&] { return done_; });
    return done_ ? items_ : -1;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  int items_ = 0;
};

int ListWithFeed(const std::string& path) {
  const std::u16string url = lumetra::PathToFileUrl(lumetra::NativeToPath(path));
  Pager pager;
  std::shared_ptr<lumetra::ContentFeed> feed;
  ovtest::RunOnAppThread([&] {
    feed = lumetra::ContentFeed::Create(url, lumetra::ContentSources::kLocalFile,
                                        lumetra::LocalReadScope::ForFolder(url));
    feed->feedChanged.connect(&pager, &Pager::Changed);
    feed->RequestRange({0, kWallStep});
  });
  const int items = pager.WaitForEnd();
  ovtest::RunOnAppThread([&] {
    pager.disconnect_all();
    feed.reset();
  });
  return items;
}

void BM_ListFolderOf20000Files(benchmark::State& state) {
  const Folder& folder = GetFolder();
  if (folder.pictures != kFiles / 2) {
    state.SkipWithError("the folder could not be made");
    return;
  }
  double bare = 0, floor = 0, listed = 0;
  int64_t walked = 0, fields = 0;
  auto seconds = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const int seen = BareWalk(folder.path);
    bare += seconds(start);
    start = std::chrono::steady_clock::now();
    const int read = WalkReadingExif(folder.path, &fields);
    floor += seconds(start);
    start = std::chrono::steady_clock::now();
    const int items = ListWithFeed(folder.path);
    listed += seconds(start);
    if (seen != kFiles || read != kFiles || items != folder.pictures || fields == 0) {
      state.SkipWithError("the listing missed files");
      return;
    }
    walked += kFiles;
  }
  const double bare_rate = static_cast<double>(walked) / bare;
  const double floor_rate = static_cast<double>(walked) / floor;
  const double feed_rate = static_cast<double>(walked) / listed;
  state.counters["readdir_stat_files_per_s"] = bare_rate;
  state.counters["walk_and_libexif_files_per_s"] = floor_rate;
  state.counters["feed_files_per_s"] = feed_rate;
  state.counters["ratio"] = feed_rate / floor_rate;
  std::printf("local folder of %d files: feed %.0f files/s | floor (readdir, stat, libexif) %.0f files/s | "
              "%.2fx the floor (goal >= 0.5) | readdir and stat alone %.0f files/s\n",
              kFiles, feed_rate, floor_rate, feed_rate / floor_rate, bare_rate);
  std::fflush(stdout);
}
BENCHMARK(BM_ListFolderOf20000Files)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
