/*
 * Builds real folders on disk and checks what the iterator reports for them: path and kind of each
 * entry, the end of the listing, and the effect of Close. ListTree drives one iterator per folder
 * and gathers the results in a map, so the order in which the system returns entries does not
 * matter. The last test shares one iterator between two threads, with Close on one cutting short
 * the Next loop on the other.
 */
#include "src/win/dir_contents_iterator_win.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using Kind = DirContentsIterator::Entry::Kind;

// Lists `folder` and every folder below it that is not reached through a
// link, relative path -> kind.
void ListTree(const std::u16string& folder, const std::u16string& relative,
              std::map<std::u16string, uint32_t>& out) {
  // Each level of the recursion has an iterator of its own, while entry is reused: the recursive
  // call gets entry.path by reference but fills its own entry, so the path stays valid.
  auto it = DirContentsIterator::Create(folder);
  DirContentsIterator::Entry entry;
  while (it->Next(&entry)) {
    const std::u16string name = GetFileNameOf(entry.path);
    EXPECT_EQ(entry.path, JoinPath(folder, name));
    const std::u16string rel = relative.empty() ? name : relative + u"/" + name;
    out[rel] = entry.kind;
    // A linked folder is recorded but not entered. Otherwise "linkdir" would list the contents of
    // "sub" a second time, and a link to a parent folder would recurse without end.
    if ((entry.kind & Kind::kFolder) && !(entry.kind & Kind::kSymlink))
      ListTree(entry.path, rel, out);
  }
  EXPECT_FALSE(it->Next(&entry));  // stays ended
}

TEST(DirContentsIterator, ListsAFolderTreeAndRoundTripsNames) {
  ovtest::TempDir dir;
  const fs::path root = dir.path();
  // The lone byte 0xE9 starts a multi-byte sequence in UTF-8 that never continues, so a strict
  // decoder would drop or replace it and the file could not be opened by its listed name.
  const std::string latin1 = "caf\xE9.jpg";  // not UTF-8
  fs::create_directories(root / "sub" / "inner");
  std::ofstream(root / "a.jpg", std::ios::binary) << "A";
  std::ofstream(root / latin1, std::ios::binary) << "latin1";
  std::ofstream(root / "sub" / "inner" / "deep.png", std::ios::binary) << "deep";
  fs::create_symlink("a.jpg", root / "link.jpg");
  fs::create_directory_symlink("sub", root / "linkdir");
  // The target does not exist, so there is no kind to take from it; the entry is still expected,
  // as a file with the link flag.
  fs::create_symlink("missing", root / "dangling");
  // Pipes, sockets and devices are listed as what they are, not as files.
  fs::create_directories(root / "odd");
  ovtest::SpecialFiles special(root / "odd");
  fs::create_symlink("odd/pipe", root / "link-to-pipe");
  fs::create_symlink("/dev/zero", root / "link-to-device");

  std::map<std::u16string, uint32_t> listed;
  ListTree(NativeToPath(root.string()), u"", listed);
  const std::u16string latin1_wide = NativeToPath(latin1);
  const std::map<std::u16string, uint32_t> expected = {
      {u"a.jpg", Kind::kFile},
      {latin1_wide, Kind::kFile},
      {u"link.jpg", Kind::kFile | Kind::kSymlink},
      {u"linkdir", Kind::kFolder | Kind::kSymlink},
      {u"dangling", Kind::kFile | Kind::kSymlink},
      {u"odd", Kind::kFolder},
      {u"odd/pipe", Kind::kSpecial},
      {u"odd/socket", Kind::kSpecial},
      {u"odd/folder", Kind::kFolder},
      {u"link-to-pipe", Kind::kSpecial | Kind::kSymlink},
      {u"link-to-device", Kind::kSpecial | Kind::kSymlink},
      {u"sub", Kind::kFolder},
      {u"sub/inner", Kind::kFolder},
      {u"sub/inner/deep.png", Kind::kFile},
  };
  EXPECT_EQ(listed, expected);

  // Every listed file opens again by the listed path, the name that is not
  // UTF-8 included.
  const std::map<std::u16string, std::string> contents = {
      {u"a.jpg", "A"}, {latin1_wide, "latin1"}, {u"link.jpg", "A"},
      {u"sub/inner/deep.png", "deep"}};
  for (const auto& [rel, content] : contents) {
    SCOPED_TRACE(std::string(PathToNativeString(rel)));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeFile(bytes, NativeToPath(root.string()) + u"/" + rel));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  }
  EXPECT_TRUE(IsSupportedImageFileName(latin1_wide));
}

TEST(DirContentsIterator, EndsAndCloses) {
  ovtest::TempDir dir;
  std::ofstream(dir.path() / "x") << "x";
  DirContentsIterator::Entry entry;

  // A folder that cannot be opened still gives an iterator, not a null pointer; the failure shows
  // as a listing that ends at the first Next.
  auto missing = DirContentsIterator::Create(
      NativeToPath((dir.path() / "missing").string()));
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->Next(&entry));

  auto it = DirContentsIterator::Create(NativeToPath(dir.path().string()));
  // A null entry is refused without using up anything: "x" is the only file in the folder, and the
  // next call still returns it.
  EXPECT_FALSE(it->Next(nullptr));
  ASSERT_TRUE(it->Next(&entry));
  EXPECT_EQ(GetFileNameOf(entry.path), u"x");
  it->Close();
  EXPECT_FALSE(it->Next(&entry));

  // Closed before it started: it never starts.
  auto unused = DirContentsIterator::Create(NativeToPath(dir.path().string()));
  unused->Close();
  EXPECT_FALSE(unused->Next(&entry));
  unused->Close();

  // With a trailing "/" the entries do not get a doubled one.
  auto slash = DirContentsIterator::Create(NativeToPath(dir.path().string()) + u"/");
  ASSERT_TRUE(slash->Next(&entry));
  EXPECT_EQ(entry.path, NativeToPath((dir.path() / "x").string()));
}

TEST(DirContentsIterator, CloseFromAnotherThreadWhileListing) {
  constexpr int kFiles = 2000;
  constexpr int kRounds = 50;
  ovtest::TempDir dir;
  // The unnamed stream is closed at the end of the statement, leaving an empty file and no open
  // handle.
  for (int i = 0; i < kFiles; ++i)
    std::ofstream(dir.path() / ("f" + std::to_string(i)));
  const std::u16string folder = NativeToPath(dir.path().string());

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto it = DirContentsIterator::Create(folder);
    std::atomic<int> seen{0};
    std::atomic<bool> done{false};
    std::thread reader([&] {
      DirContentsIterator::Entry entry;
      while (it->Next(&entry))
        seen.fetch_add(1);
      done = true;
    });
    // Close at a different point of the listing each round.
    ovtest::WaitDeadline deadline("the reader to list its files");
    // The step is 2000 / 50 = 40 files, so round 0 closes at once and round 49 waits for 1960. The
    // done flag ends the wait if the listing finishes first, and the deadline keeps a stuck reader
    // from spinning here forever.
    while (seen.load() < round * (kFiles / kRounds) && !done.load() && !deadline.expired())
      std::this_thread::yield();
    it->Close();
    // The join comes before the last Next, so the two threads never call Next at the same time;
    // only Close overlaps it.
    reader.join();
    EXPECT_LE(seen.load(), kFiles);
    DirContentsIterator::Entry entry;
    EXPECT_FALSE(it->Next(&entry));
  }
}

}  // namespace
}  // namespace lumetra
