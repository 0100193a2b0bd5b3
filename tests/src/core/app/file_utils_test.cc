/*
 * Checks the path and file helpers, from name conversion to folders on disk. Native names are
 * bytes and the program's paths are UTF-16, so bytes that are not UTF-8 are carried in a form that
 * converts back exactly. Display text, escaped text and file URLs each treat those bytes
 * differently, and the tests pin down the differences. The disk tests work in temporary folders.
 */
#include "src/core/app/file_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "src/core/app/string_utils.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

// Goes through PathForDisplay first, because the strict conversion gives an empty text for a path
// that carries raw bytes, and the trace would then name no case.
std::string Narrow(const std::u16string& s) {
  return WideToUtf8String(PathForDisplay(s));
}

std::u16string Wide(const std::filesystem::path& p) {
  return NativeToPath(p.string());
}

TEST(FileUtils, NativeNamesRoundTripLosslessly) {
  // In the entry with the pair, the first four bytes are U+10080, in UTF-16 the pair D800 DC80.
  // The stray byte after it must still come back as one byte and not be confused with the pair's
  // low half.
  const std::string names[] = {
      "plain.jpg",
      "caf\xC3\xA9 \xF0\x9F\x98\x80.png",  // well-formed UTF-8
      "latin1-\xE9t\xE9.jpg",              // not UTF-8
      "\xFF\xFE",
      "\xC3",                  // truncated sequence
      "\xED\xA0\x80",          // an encoded surrogate
      "\xF0\x90\x82\x80\x80",  // a pair whose low half looks like a byte
      "\xC3\xC3\xA9",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::u16string wide = NativeToPath(name);
    std::string back = "stale";
    EXPECT_TRUE(PathToNative(wide, back));
    EXPECT_EQ(back, name);
  }
  // Well-formed names are ordinary text.
  EXPECT_EQ(NativeToPath("caf\xC3\xA9"), u"caf\u00E9");
  // A raw byte is shown as the replacement character, so display text cannot be turned back into
  // the file name. The next check shows that a real pair is left whole.
  EXPECT_EQ(PathForDisplay(NativeToPath("a\xE9")), u"a\uFFFD");
  EXPECT_EQ(PathForDisplay(u"a\U00010080"), u"a\U00010080");
  // Wide text NativeToPath never makes has no native form.
  std::string out = "stale";
  EXPECT_FALSE(PathToNative(std::u16string(1, char16_t(0xD800)), out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(PathToNative(std::u16string(1, char16_t(0xDC10)), out));
  // The explicit length keeps the null character inside the text. A native path ends at the first
  // null, so accepting this one would silently name the file "a".
  EXPECT_FALSE(PathToNative(std::u16string(u"a\0b", 3), out));
}

TEST(FileUtils, NamesThatAreNotUtf8KeepTheirBytesInText) {
  struct Case {
    const char* name;
    std::u16string text;
    std::string utf8;
  };
  // Only raw bytes are escaped. A percent sign in the text stays single, so "%E9" in the result
  // may be either an escaped byte or literal text, and the result is not meant for converting
  // back. A lone surrogate that stands for no byte empties the whole result.
  const Case cases[] = {
      {"a byte that is not UTF-8", NativeToPath("caf\xE9.jpg"), "caf%E9.jpg"},
      {"several, and well-formed text around them", NativeToPath("\xFF\xFE \xC3\xA9 \xC3"),
       "%FF%FE \xC3\xA9 %C3"},
      {"a percent sign stays as it is", u"50% off", "50% off"},
      {"a pair whose low half looks like a byte", u"\U000104A9", "\xF0\x90\x92\xA9"},
      {"a lone high surrogate", std::u16string(1, char16_t(0xD800)), ""},
      {"a lone low surrogate below the bytes", u"a" + std::u16string(1, char16_t(0xDC10)), ""},
      {"empty", u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WideToUtf8EscapingBytes(c.text), c.utf8);
  }
  // The bytes are written as the file URL writes them.
  const std::u16string path = NativeToPath("/caf\xE9.jpg");
  // The two agree here because nothing else in this path needs escaping; a space or a percent sign
  // would be escaped in the URL only.
  EXPECT_EQ(PathToFileUrl(path), u"file://" + Utf8ToWideString(WideToUtf8EscapingBytes(path)));
  // The strict conversion stays strict for everyone else.
  EXPECT_EQ(WideToUtf8String(path), "");
}

TEST(FileUtils, FileNamesAndParents) {
  struct Case {
    std::u16string path;
    std::u16string name;
    bool has_parent;
    std::u16string parent;
  } cases[] = {
      {u"/dir/file.jpg", u"file.jpg", true, u"/dir"},
      {u"/dir/", u"dir", true, u"/"},
      {u"/file.jpg", u"file.jpg", true, u"/"},
      {u"/", u"/", false, u""},
      {u"//", u"/", false, u""},
      {u"", u"", false, u""},
      {u"x", u"x", false, u""},
      {u"file.jpg", u"file.jpg", false, u""},
      {u"a/b//", u"b", true, u"a"},
      {u"/a//b", u"b", true, u"/a"},
      {u"///x", u"x", true, u"/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    std::u16string name = u"stale";
    EXPECT_TRUE(GetFileName(c.path, name));
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(GetFileNameOf(c.path), c.name);
    std::u16string parent = u"stale";
    EXPECT_EQ(GetParentFolder(c.path, parent), c.has_parent);
    // Without a parent the content of the output is not checked, so callers should rely on the
    // return value.
    if (c.has_parent) {
      EXPECT_EQ(parent, c.parent);
    }
  }
}

TEST(FileUtils, SplitJoinAndLongPaths) {
  std::vector<std::u16string> parts = {u"stale"};
  SplitPath(u"//a///b/c/", parts);
  // Empty parts between slashes are skipped and the old content of the list is replaced. A leading
  // slash leaves no trace, so absolute and relative paths split alike.
  EXPECT_EQ(parts, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  SplitPath(u"/", parts);
  EXPECT_TRUE(parts.empty());
  EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/", u"b"), u"/b");
  // Long path prefixes do not exist on this platform: adding one changes nothing, and even a text
  // that starts with one is not recognized.
  EXPECT_EQ(AddLongPathPrefix(u"/a"), u"/a");
  EXPECT_FALSE(HasLongPathPrefix(u"\\\\?\\C:\\a"));
  std::vector<std::u16string> roots;
  EXPECT_TRUE(GetLogicalDriveRoots(roots));
  EXPECT_EQ(roots, std::vector<std::u16string>{u"/"});
  EXPECT_TRUE(IsDriveRoot(u"/"));
  EXPECT_FALSE(IsDriveRoot(u"/home"));
}

TEST(FileUtils, ImageExtensions) {
  struct Case {
    std::u16string name;
    bool supported, image, stereo;
  } cases[] = {
      {u"photo.CR2", true, false, false}, {u"archive.tar.gz", false, false, false},
      {u"README", false, false, false},   {u"a.JPEG", true, true, false},
      {u"/d.jpg/x.jps", true, false, true}, {u"x.Pns", true, false, true},
      {u"jpg", false, false, false},      {u"x.", false, false, false},
      {u"x.jp2", true, false, false},     {u".gif", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    EXPECT_EQ(IsSupportedImageFileName(c.name), c.supported);
    EXPECT_EQ(IsImageFileName(c.name), c.image);
    EXPECT_EQ(IsStereoImageFileName(c.name), c.stereo);
  }
}

TEST(FileUtils, FileUrls) {
  struct Case {
    std::u16string path, url;
  } cases[] = {
      {u"/tmp/a b.jpg", u"file:///tmp/a%20b.jpg"},
      {u"/x/caf\u00E9#1?.png", u"file:///x/caf%C3%A9%231%3F.png"},
      {u"/", u"file:///"},
      {u"/100%.jpg", u"file:///100%25.jpg"},
      {NativeToPath("/l\xE9.jpg"), u"file:///l%E9.jpg"},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.path));
    EXPECT_EQ(PathToFileUrl(c.path), c.url);
    EXPECT_EQ(FileUrlToPath(c.url), c.path);
  }
  // Relative and empty paths have no file URL.
  EXPECT_EQ(PathToFileUrl(u"relative/a.jpg"), u"");
  EXPECT_EQ(PathToFileUrl(u""), u"");

  struct UrlCase {
    std::u16string url, path;
  } urls[] = {
      {u"FILE:///a/b.jpg", u"/a/b.jpg"},
      {u"file://localhost/a", u"/a"},
      {u"file:/a/b", u"/a/b"},
      {u"file:///a/b.jpg?x=1#f", u"/a/b.jpg"},
      {u"file://server/share/a", u""},  // another machine
      {u"file:///a%00b", u""},
      {u"file:a", u""},
      {u"http://h/a", u""},
      {u"file:///a%2", u"/a%2"},
  };
  for (const UrlCase& c : urls) {
    SCOPED_TRACE(Narrow(c.url));
    EXPECT_EQ(FileUrlToPath(c.url), c.path);
  }
}

TEST(FileUtils, FoldersOnDisk) {
  ovtest::TempDir dir;
  const std::u16string root = Wide(dir.path());
  const std::u16string deep = root + u"/a/b\u00E9/c";
  // Creates every missing level in one call, including one with a name outside ASCII.
  EXPECT_TRUE(CreateDirectoryRecursive(deep));
  EXPECT_TRUE(IsDirectory(deep));
  EXPECT_FALSE(IsFile(deep));
  EXPECT_TRUE(CreateDirectoryRecursive(deep + u"/"));  // exists already
  std::ofstream(dir.path() / "a" / "file") << "x";
  EXPECT_TRUE(IsFile(root + u"/a/file"));
  // A file where a folder should be stops the creation.
  EXPECT_FALSE(CreateDirectoryRecursive(root + u"/a/file/sub"));
  EXPECT_FALSE(IsDirectory(root + u"/a/file/sub"));
  EXPECT_TRUE(DeleteFileAt(root + u"/a/file"));
  EXPECT_FALSE(IsFile(root + u"/a/file"));
  // Deleting a file that is already gone reports failure, so callers that only want it absent must
  // not treat false as an error.
  EXPECT_FALSE(DeleteFileAt(root + u"/a/file"));
  EXPECT_FALSE(DeleteFileAt(root + u"/a"));  // folders are not files
  EXPECT_FALSE(IsFile(u""));
  EXPECT_FALSE(IsDirectory(root + u"/missing"));
}

TEST(FileUtils, FileTimeText) {
  ovtest::TempDir dir;
  std::ofstream(dir.path() / "f") << "x";
  const std::u16string year = GetFileTimeText(Wide(dir.path() / "f"), "%Y");
  ASSERT_EQ(year.size(), 4u);
  // The file was written a moment ago, so its year is the current one; a lower bound keeps the
  // test independent of the date.
  EXPECT_GE(ParseDecimalDigits(year), 2020);
  EXPECT_EQ(GetFileTimeText(Wide(dir.path() / "missing"), "%Y"), u"");
  // An empty format gives the same empty text as a missing file, so the result alone does not tell
  // the two apart.
  EXPECT_EQ(GetFileTimeText(Wide(dir.path() / "f"), ""), u"");
}

}  // namespace
}  // namespace lumetra
