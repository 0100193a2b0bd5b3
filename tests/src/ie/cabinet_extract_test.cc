/*
 * Unpacks cabinets built in memory into a temporary folder and checks the files, the count of
 * members written and the result code. The fixture's Write stores the cabinet, Extract creates the
 * destination and unpacks into it, and Read fetches a file back for comparison. Two kinds of
 * trouble are told apart: a member with an unacceptable name or a link in its way is skipped and
 * the call still succeeds, while a damaged cabinet or a destination that is itself a link fails
 * the whole call.
 */
#include "src/ie/cabinet_extract.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "tests/support/cabinet_writer.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using ovtest::CabinetMember;

class CabinetExtractTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& bytes, const std::string& name = "package.cab") {
    const fs::path path = dir_.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path Out() const { return dir_.path() / "out"; }
  HRESULT Extract(const fs::path& cab, int* count = nullptr) {
    fs::create_directories(Out());
    return CabinetExtract(Utf8ToWideString(cab.string()), Utf8ToWideString(Out().string() + "/"),
                          count);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  ovtest::TempDir dir_;
};

TEST_F(CabinetExtractTest, WritesEveryMemberWithItsFoldersTimeAndReadOnlyBit) {
  // One cabinet data block holds at most 32768 bytes unpacked, so 70000 bytes need at least three
  // and test that blocks are joined in order.
  std::string big(70000, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern along the file, so a
  // misplaced block shows up.
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7 + i / 251);
  CabinetMember library{"liborvella.so", big};
  CabinetMember notes{"docs\\notes.txt", "release notes"};
  notes.attributes = 0x21;  // read-only, archive
  int count = -1;
  ASSERT_EQ(Extract(Write(ovtest::BuildCabinet({library, notes})), &count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Read(Out() / "liborvella.so"), big);
  EXPECT_EQ(Read(Out() / "docs" / "notes.txt"), "release notes");

  struct stat info {};
  ASSERT_EQ(stat((Out() / "docs" / "notes.txt").c_str(), &info), 0);
  // 0222 covers the write bits of owner, group and others; the read-only attribute must clear all
  // three.
  EXPECT_EQ(info.st_mode & 0222, 0u);
  std::tm local{};
  const time_t mtime = info.st_mtime;
  // Cabinet times carry no time zone and are taken as local time, so the fields are compared after
  // localtime_r. The test sets no time itself: the expected 2019-06-15 10:20:30 is the default of
  // CabinetMember.
  localtime_r(&mtime, &local);
  EXPECT_EQ(local.tm_year + 1900, 2019);
  EXPECT_EQ(local.tm_mon + 1, 6);
  EXPECT_EQ(local.tm_mday, 15);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 20);
  EXPECT_EQ(local.tm_sec, 30);

  // A second update replaces the read-only file.
  notes.data = "newer notes";
  ASSERT_EQ(Extract(Write(ovtest::BuildCabinet({notes}), "second.cab")), S_OK);
  EXPECT_EQ(Read(Out() / "docs" / "notes.txt"), "newer notes");
}

TEST_F(CabinetExtractTest, SkipsMembersThatWouldLeaveTheFolder) {
  // The first two names climb out of the folder and the next three start at a root or a drive. The
  // last two would stay inside, but a "." or an empty part in a name is refused as well.
  const char* const kUnsafe[] = {"..\\escaped.txt", "docs\\..\\..\\escaped.txt", "\\rooted.txt",
                                 "/rooted.txt",     "C:\\drive.txt",           "docs\\.\\x",
                                 "docs\\\\x"};
  std::vector<CabinetMember> members = {{"kept.txt", "kept"}};
  for (const char* name : kUnsafe)
    members.push_back({name, "unsafe"});
  int count = -1;
  // Skipped members are not an error: of eight members one is written, and the result is still
  // S_OK.
  ASSERT_EQ(Extract(Write(ovtest::BuildCabinet(members)), &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Read(Out() / "kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/rooted.txt"));
  // Nothing else appeared anywhere in the test's folder.
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
    written.push_back(fs::relative(entry.path(), dir_.path()).string());
  // Directory iteration has no fixed order. The exact list also proves that a skipped name such as
  // "docs\\.\\x" leaves no empty docs folder behind.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"out", "out/kept.txt", "package.cab"}));
}

// A link anywhere from the destination down, to a file or a folder, is
// never written through; the rest of the cabinet is unpacked.
TEST_F(CabinetExtractTest, DoesNotWriteThroughALinkAnywhereInTheFolder) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  // The deeper folder already exists behind the link, so in the third case a write through the
  // link would succeed and be noticed.
  fs::create_directories(elsewhere / "deeper");
  const fs::path outside = dir_.path() / "outside.txt";
  std::ofstream(outside) << "untouched";
  struct Case {
    const char* what;
    const char* link;  // inside the destination
    fs::path to;
    const char* entry;
  } cases[] = {
      {"a link in place of the file", "linked.txt", outside, "linked.txt"},
      {"a linked folder above the file", "docs", elsewhere, "docs\\notes.txt"},
      {"a linked folder two above the file", "docs", elsewhere, "docs\\deeper\\notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link itself and does not follow it, so the targets survive from one
    // case to the next.
    fs::remove_all(Out());
    fs::create_directories(Out());
    fs::create_symlink(c.to, Out() / c.link);
    int count = -1;
    ASSERT_EQ(Extract(Write(ovtest::BuildCabinet({{c.entry, "replaced"}, {"kept.txt", "kept"}})),
                      &count),
              S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(Read(Out() / "kept.txt"), "kept");
    EXPECT_EQ(Read(outside), "untouched");
    EXPECT_FALSE(fs::exists(elsewhere / "notes.txt"));
    EXPECT_FALSE(fs::exists(elsewhere / "deeper" / "notes.txt"));
    EXPECT_TRUE(fs::is_symlink(Out() / c.link)) << "the link itself stays";
  }
  // A destination that is itself a link is refused whole.
  fs::remove_all(Out());
  fs::create_symlink(elsewhere, Out());
  EXPECT_EQ(CabinetExtract(Utf8ToWideString(Write(ovtest::BuildCabinet({{"a.txt", "a"}})).string()),
                           Utf8ToWideString(Out().string() + "/")),
            E_ACCESSDENIED);
  EXPECT_FALSE(fs::exists(elsewhere / "a.txt"));
  fs::remove(Out());
}

// The bytes at hand are what is unpacked; the file they came from is not
// read again.
TEST_F(CabinetExtractTest, UnpacksTheBytesItIsGiven) {
  fs::create_directories(Out());
  const std::string bytes = ovtest::BuildCabinet({{"a.txt", "from memory"}});
  int count = -1;
  ASSERT_EQ(CabinetExtractBytes(bytes, Utf8ToWideString(Out().string() + "/"), &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Read(Out() / "a.txt"), "from memory");
  EXPECT_EQ(CabinetExtractBytes("not a cabinet", Utf8ToWideString(Out().string() + "/")), E_FAIL);
}

TEST_F(CabinetExtractTest, RefusesBadCabinets) {
  const std::string good = ovtest::BuildCabinet({{"a.txt", std::string(5000, 'a')}});
  std::string corrupt = good;
  // Only bits near the end change; the length and the headers stay as they were, which leaves the
  // checksum to reveal the damage.
  corrupt[corrupt.size() - 10] ^= 0x55;  // data no longer matches its checksum
  struct Case {
    const char* what;
    std::string bytes;
    HRESULT expected;
  } cases[] = {
      {"truncated in its data", good.substr(0, good.size() - 2000), E_FAIL},
      {"truncated in its header", good.substr(0, 20), E_FAIL},
      {"not a cabinet", "PK\x03\x04 a zip, not a cabinet", E_FAIL},
      {"corrupt data", corrupt, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Out());
    EXPECT_EQ(Extract(Write(c.bytes)), c.expected);
    // A failed call must not leave a partly written member behind either.
    EXPECT_FALSE(fs::exists(Out() / "a.txt"));
  }
  EXPECT_EQ(Extract(dir_.path() / "missing.cab"), E_ACCESSDENIED);
  // This test creates no /tmp/x.cab, and a missing cabinet gives E_ACCESSDENIED as above, so this
  // result shows that the destination's length is checked before the cabinet is opened.
  EXPECT_EQ(CabinetExtract(u"/tmp/x.cab", std::u16string(300, u'd')),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
}  // namespace lumetra
