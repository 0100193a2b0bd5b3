/*
 * Checks opening, positions, sharing and the whole-file helpers on real files in a temporary
 * folder. The fixture plants and reads files with standard streams, so what the File code wrote is
 * checked by separate code. Handles are closed by scope or by Close before a later step needs the
 * file, since an open writer makes other opens fail. Depending on the call, failure shows as null,
 * false, -1 or an empty text.
 */
#include "src/win/file_win.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "src/core/app/file.h"
#include "src/core/app/file_utils.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

class FileWinTest : public ::testing::Test {
 protected:
  std::u16string PathOf(const std::string& name) {
    return NativeToPath((dir_.path() / name).string());
  }
  void MakeFile(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of the statement, so the content is written and no
    // handle is left when the test opens the file.
    std::ofstream(dir_.path() / name, std::ios::binary) << content;
  }
  std::string Content(const std::string& name) {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    // A missing file also reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  ovtest::TempDir dir_;
};

TEST_F(FileWinTest, OpenModes) {
  MakeFile("exists", "data");
  // |exists| picks the planted file or a fresh name, |opens| is the expected outcome. The last two
  // cases pass a plain number as creation or access and expect a refusal although the file is
  // there.
  struct Case {
    int32_t access, creation;
    bool exists, opens;
  } cases[] = {
      {File::kRead, File::kOpenOrCreate, true, true},
      {File::kRead, File::kOpenOrCreate, false, false},
      {File::kRead, File::kOpenExisting, true, true},
      {File::kRead, File::kOpenExisting, false, false},
      {File::kRead, File::kCreateNew, false, false},  // refused for reading
      {File::kWrite, File::kOpenOrCreate, false, true},
      {File::kWrite, File::kOpenOrCreate, true, true},
      {File::kWrite, File::kOpenExisting, false, false},
      {File::kReadWrite, File::kCreateNew, false, true},
      {File::kReadWrite, File::kCreateNew, true, false},
      {File::kWrite, 3, true, false},
      {7, File::kOpenExisting, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Cases that want an absent file get new0, new1 and so on, because an earlier case may have
    // created its file. |n| stands still for cases on the planted one.
    const std::string name = c.exists ? "exists" : "new" + std::to_string(n++);
    std::unique_ptr<File> file = File::Open(PathOf(name), c.access, c.creation);
    EXPECT_EQ(file != nullptr, c.opens);
    if (file) {
      EXPECT_EQ(file->access_mode(), c.access);
    }
    // A refused open must not leave a new file behind.
    if (!c.exists && !c.opens) {
      EXPECT_FALSE(IsFile(PathOf(name)));
    }
  }
  EXPECT_EQ(Content("exists"), "data");  // opening never truncates
  EXPECT_EQ(File::Open(NativeToPath(dir_.path().string()), File::kRead,
                       File::kOpenExisting),
            nullptr);  // a folder is not a file
}

TEST_F(FileWinTest, PipesDevicesSocketsAndFoldersAreNoFiles) {
  ovtest::SpecialFiles special(dir_.path());
  MakeFile("plain", "data");
  for (const auto& entry : special.entries()) {
    SCOPED_TRACE(entry.what);
    const std::u16string path = NativeToPath(entry.path);
    for (int32_t access : {File::kRead, File::kWrite, File::kReadWrite}) {
      SCOPED_TRACE(access);
      EXPECT_FALSE(special.Guarded("File::Open", [&] {
        return File::Open(path, access, File::kOpenOrCreate) != nullptr;
      }));
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(special.Guarded("ReadWholeFile", [&] { return ReadWholeFile(bytes, path); }));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(special.Guarded("GetFileSizeAt", [&] { return GetFileSizeAt(path); }), -1);
    EXPECT_FALSE(IsFile(path));
    // Of the special entries a folder alone is a directory, and none is a file.
    EXPECT_EQ(IsDirectory(path), std::string(entry.what) == "a folder");
  }
  // The same calls succeed on a plain file in the same folder, so the refusals above are not due
  // to the location.
  EXPECT_TRUE(IsFile(PathOf("plain")));
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(ReadWholeFile(bytes, PathOf("plain")));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "data");
}

TEST_F(FileWinTest, ReadWriteSeekAndTruncate) {
  std::unique_ptr<File> file =
      File::Open(PathOf("f"), File::kReadWrite, File::kCreateNew);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Write("hello world", 11), 11);
  EXPECT_EQ(file->Tell(), 11);
  EXPECT_EQ(file->GetSize(), 11);
  // Five back from the end of 11 bytes is position 6, where "world" starts; the read asks for 16
  // bytes and gets the 5 that are left.
  EXPECT_TRUE(file->Seek(-5, File::kEnd));
  char buffer[16] = {};
  EXPECT_EQ(file->Read(buffer, sizeof(buffer)), 5);  // stops at the end
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_TRUE(file->Seek(6, 99));  // an unknown origin counts as the start
  EXPECT_EQ(file->Tell(), 6);
  EXPECT_TRUE(file->Seek(-1, File::kCurrent));
  EXPECT_EQ(file->Tell(), 5);
  // A refused seek leaves the position at 5, which the check after Truncate relies on.
  EXPECT_FALSE(file->Seek(-1, File::kBegin));
  // Cuts "hello world" to "hel", so position 5 now lies beyond the end.
  EXPECT_TRUE(file->Truncate(3));
  EXPECT_EQ(file->GetSize(), 3);
  EXPECT_EQ(file->Tell(), 5);  // the position is kept
  EXPECT_FALSE(file->Truncate(-1));
  EXPECT_TRUE(file->Flush());
  // Bad arguments give -1 and must leave the file as it is; its content is compared after Close.
  EXPECT_EQ(file->Read(nullptr, 1), -1);
  EXPECT_EQ(file->Read(buffer, -1), -1);
  EXPECT_EQ(file->Write(nullptr, 1), -1);
  file->Close();
  EXPECT_EQ(file->Read(buffer, 1), -1);
  EXPECT_EQ(file->GetSize(), -1);
  file->Close();  // twice is harmless
  EXPECT_EQ(Content("f"), "hel");

  std::unique_ptr<File> reader =
      File::Open(PathOf("f"), File::kRead, File::kOpenExisting);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Write("x", 1), -1);  // not a writable mode
}

TEST_F(FileWinTest, ReadersShareWritersDoNot) {
  MakeFile("f", "x");
  // Uses kOpenExisting on a file that is there, so a null result means that another handle stands
  // in the way.
  auto open = [&](int32_t access) {
    return File::Open(PathOf("f"), access, File::kOpenExisting);
  };
  {
    // Both readers stay open while the writer is tried. The end of the block closes them;
    // otherwise the next block could not open its writer.
    auto r1 = open(File::kRead);
    auto r2 = open(File::kRead);
    EXPECT_TRUE(r1 && r2);
    EXPECT_EQ(open(File::kWrite), nullptr);
  }
  {
    auto w = open(File::kReadWrite);
    ASSERT_TRUE(w);
    EXPECT_EQ(open(File::kRead), nullptr);
    EXPECT_EQ(open(File::kWrite), nullptr);
  }
  EXPECT_TRUE(open(File::kWrite));  // free again once closed
}

TEST_F(FileWinTest, WholeFiles) {
  // Starts filled, so the check below shows that reading an empty file clears old bytes.
  std::vector<uint8_t> bytes = {1, 2, 3};
  MakeFile("empty", "");
  EXPECT_TRUE(ReadWholeFile(bytes, PathOf("empty")));
  EXPECT_TRUE(bytes.empty());
  // Filled again, because a failed read must clear the vector too.
  bytes = {1};
  EXPECT_FALSE(ReadWholeFile(bytes, PathOf("missing")));
  EXPECT_TRUE(bytes.empty());

  const std::string content = "first version, longer";
  EXPECT_TRUE(WriteWholeFile(PathOf("w"), content.data(), content.size()));
  EXPECT_TRUE(ReadWholeFile(bytes, PathOf("w")));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  EXPECT_TRUE(WriteWholeFile(PathOf("w"), "short", 5));
  EXPECT_EQ(Content("w"), "short");  // the old tail is gone
  // Null data is accepted with size 0 and empties the file.
  EXPECT_TRUE(WriteWholeFile(PathOf("w"), nullptr, 0));
  EXPECT_EQ(Content("w"), "");
  EXPECT_FALSE(WriteWholeFile(PathOf("no/such/folder"), "x", 1));

  // A file that is being written cannot be read whole meanwhile.
  auto writer = File::Open(PathOf("w"), File::kWrite, File::kOpenExisting);
  EXPECT_FALSE(ReadWholeFile(bytes, PathOf("w")));
  EXPECT_FALSE(WriteWholeFile(PathOf("w"), "x", 1));
}

TEST_F(FileWinTest, SizesAndTheirText) {
  // Texts have three significant digits: 500000 / 1024 = 488.28 gives 488 KB. The change to MB
  // lies at 0.9 MB, or 943718.4 bytes, so 943718 is still 922 KB and 943719 is 0.9 MB. 1000 MB
  // needs four digits and turns into 1e+03.
  struct Case {
    int64_t size;
    const char16_t* text;
  } cases[] = {
      {0, u"0 KB"},           {500000, u"488 KB"},
      {1000000, u"0.954 MB"}, {5242880, u"5 MB"},
      {943718, u"922 KB"},    {943719, u"0.9 MB"},
      {1000, u"0.977 KB"},    {1572864, u"1.5 MB"},
      {1048576000, u"1e+03 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    {
      // Sparse files: the size is what counts, not the disk space.
      auto file = File::Open(PathOf("sized"), File::kWrite, File::kOpenOrCreate);
      ASSERT_TRUE(file);
      // Truncate grows the file as well as cutting it; the cases reuse one file, and their sizes
      // go up and down.
      ASSERT_TRUE(file->Truncate(c.size));
    }
    EXPECT_EQ(GetFileSizeAt(PathOf("sized")), c.size);
    EXPECT_EQ(FormatFileSize(PathOf("sized")), c.text);
  }
  EXPECT_EQ(GetFileSizeAt(PathOf("missing")), -1);
  EXPECT_EQ(FormatFileSize(PathOf("missing")), u"");
}

}  // namespace
}  // namespace lumetra
