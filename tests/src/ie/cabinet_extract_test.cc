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
  std::string big(70000, '\0');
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
  EXPECT_EQ(info.st_mode & 0222, 0u);
  std::tm local{};
  const time_t mtime = info.st_mtime;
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
  const char* const kUnsafe[] = {"..\\escaped.txt", "docs\\..\\..\\escaped.txt", "\\rooted.txt",
                                 "/rooted.txt",     "C:\\drive.txt",           "docs\\.\\x",
                                 "docs\\\\x"};
  std::vector<CabinetMember> members = {{"kept.txt", "kept"}};
  for (const char* name : kUnsafe)
    members.push_back({name, "unsafe"});
  int count = -1;
  ASSERT_EQ(Extract(Write(ovtest::BuildCabinet(members)), &count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Read(Out() / "kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_.path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists("/rooted.txt"));
  // Nothing else appeared anywhere in the test's folder.
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.path()))
    written.push_back(fs::relative(entry.path(), dir_.path()).string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"out", "out/kept.txt", "package.cab"}));
}

TEST_F(CabinetExtractTest, DoesNotWriteThroughALinkAlreadyInTheFolder) {
  fs::create_directories(Out());
  const fs::path outside = dir_.path() / "outside.txt";
  std::ofstream(outside) << "untouched";
  fs::create_symlink(outside, Out() / "linked.txt");
  ASSERT_EQ(Extract(Write(ovtest::BuildCabinet({{"linked.txt", "replaced"}}))), S_OK);
  EXPECT_EQ(Read(outside), "untouched");
}

TEST_F(CabinetExtractTest, RefusesBadCabinets) {
  const std::string good = ovtest::BuildCabinet({{"a.txt", std::string(5000, 'a')}});
  std::string corrupt = good;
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
    EXPECT_FALSE(fs::exists(Out() / "a.txt"));
  }
  EXPECT_EQ(Extract(dir_.path() / "missing.cab"), E_ACCESSDENIED);
  EXPECT_EQ(CabinetExtract(u"/tmp/x.cab", std::u16string(300, u'd')),
            HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
}  // namespace lumetra
