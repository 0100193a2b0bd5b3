/*
 * Messages built in memory go through the serialize, parse, save and load functions, and the
 * result is checked by a second route: protobuf's own serializer, plain zlib or the raw bytes on
 * disk. Without it, an error shared by a writer and its reader would cancel out. Tests that write
 * files each use their own TempDir, so a folder listing shows exactly what the calls left there.
 * Damaged binary and gzip files are expected to be deleted by the load, while a damaged text file
 * stays.
 */
#include "src/core/service/message_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/file_utils.h"
#include "src/core/app/utf.h"
#include "tests/support/temp_home.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

// Sets client_info, which a parse requires, even for zero events. The filler letter follows the
// index, so event 0 repeats 'a', event 1 'b' and event 26 'a' again; swapped or repeated
// neighbours would change the serialized bytes.
UserActivityLog SampleLog(int events, size_t uri_length = 40) {
  UserActivityLog log;
  log.mutable_client_info()->set_config_cookie("def_config");
  log.mutable_client_info()->set_instance_id("0a1b2c3d-0000-4000-8000-00000000abcd");
  for (int i = 0; i < events; ++i) {
    UserActivityLog::OrvellaLaunchEvent* launch = log.add_launch_events();
    launch->set_timestamp(1700000000000 + i);
    launch->set_mode(UserActivityLog::OrvellaLaunchEvent::kLaunchToolbar);
    launch->set_page_uri("http://pages.example/" + std::string(uri_length, 'a' + i % 26));
  }
  return log;
}

std::u16string Wide(const fs::path& path) {
  return NativeToPath(path.string());
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison rather than an error here.
std::string ReadRaw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to load it. Existing content is truncated.
void WriteRaw(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string AsString(const MessageBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Inflates with zlib alone, which checks the CRC and length trailer.
bool Inflate(const std::string& gz, std::string& out) {
  // Zeroed allocator fields make zlib use its own allocation functions. Adding 16 to the window
  // bits makes it accept the gzip wrapper only, so raw deflate or zlib data fails.
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
    return false;
  // The output size is an upper guess: 100 compressed bytes get room for 2064. With Z_FINISH, a
  // message that needs more room does not reach Z_STREAM_END and counts as not whole, so a far
  // more compressible sample needs a larger factor.
  out.assign(gz.size() * 20 + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  // The end status comes only after the trailer has matched. Input left over means that more
  // bytes, or a second member, follow the first.
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole;
}

// Sorted because directory iteration has no defined order, and callers compare the list with a
// literal.
std::vector<std::string> FolderNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(MessageFiles, GzipFormIsOneMemberOfTheBinaryForm) {
  for (const UserActivityLog& log : {SampleLog(300), SampleLog(0)}) {
    SCOPED_TRACE(log.launch_events_size());
    MessageBytes plain, gz;
    ASSERT_TRUE(SerializeMessage(log, plain));
    ASSERT_TRUE(SerializeGzipMessage(log, gz));
    // The explicit length 8 is needed because the literal contains zero bytes; without it the
    // string would end after the first three.
    EXPECT_EQ(AsString(plain), log.SerializeAsString());
    // Magic, deflate, no name or comment, modification time 0.
    EXPECT_EQ(AsString(gz).substr(0, 8), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8));
    std::string inflated;
    ASSERT_TRUE(Inflate(AsString(gz), inflated));
    EXPECT_EQ(inflated, AsString(plain));
    UserActivityLog back;
    ASSERT_TRUE(ParseGzipMessage(gz.data(), gz.size(), back));
    EXPECT_EQ(back.SerializeAsString(), log.SerializeAsString());
  }
  // A message with no fields is zero bytes, and its gzip form still a member.
  MessageBytes gz;
  ASSERT_TRUE(SerializeGzipMessage(UserActivityLogResponse(), gz));
  // The preset text ensures that the empty result below comes from the inflation and not from a
  // fresh string.
  std::string inflated = "stale";
  ASSERT_TRUE(Inflate(AsString(gz), inflated));
  EXPECT_TRUE(inflated.empty());
  UserActivityLogResponse response;
  EXPECT_TRUE(ParseGzipMessage(gz.data(), gz.size(), response));
}

TEST(MessageFiles, IncompleteMessagesAreWrittenButNeverParsed) {
  UserActivityLog log = SampleLog(2);
  // Removes a required field: writing still succeeds, but the same bytes are then refused by the
  // parse.
  log.clear_client_info();
  MessageBytes bytes;
  ASSERT_TRUE(SerializeMessage(log, bytes));
  EXPECT_FALSE(bytes.empty());
  UserActivityLog back;
  EXPECT_FALSE(ParseMessage(bytes.data(), bytes.size(), back));
  // The parse starts from a cleared message, so nothing stale survives.
  UserActivityLog reused = SampleLog(3);
  MessageBytes small;
  SerializeMessage(SampleLog(1), small);
  // The target held three events and the bytes hold one. Merging would give four, so the count of
  // one shows that the old content was dropped.
  ASSERT_TRUE(ParseMessage(small.data(), small.size(), reused));
  EXPECT_EQ(reused.launch_events_size(), 1);
}

TEST(MessageFiles, SavedFilesHoldTheBareFormAndLoadBack) {
  ovtest::TempDir dir;
  const fs::path binary = dir.path() / "uninstall.pb";
  const fs::path gzip = dir.path() / "br_log.pb.1700000000000";
  const UserActivityLog first = SampleLog(5);
  const UserActivityLog second = SampleLog(9);

  ASSERT_TRUE(SaveMessageToFile(first, Wide(binary)));
  EXPECT_EQ(ReadRaw(binary), first.SerializeAsString());  // no header of its own
  // Five events are replaced by nine under the same name, so the load below must return the second
  // log and not a mix of both.
  ASSERT_TRUE(SaveMessageToFile(second, Wide(binary)));  // replaces
  UserActivityLog loaded;
  ASSERT_TRUE(LoadMessageFromFile(loaded, Wide(binary)));
  EXPECT_EQ(loaded.SerializeAsString(), second.SerializeAsString());

  ASSERT_TRUE(SaveGzipMessageToFile(first, Wide(gzip)));
  std::string inflated;
  ASSERT_TRUE(Inflate(ReadRaw(gzip), inflated));
  EXPECT_EQ(inflated, first.SerializeAsString());
  ASSERT_TRUE(LoadGzipMessageFromFile(loaded, Wide(gzip)));
  EXPECT_EQ(loaded.SerializeAsString(), first.SerializeAsString());

  // Private to the user, and no temporary file left behind.
  struct stat st {};
  ASSERT_EQ(stat(binary.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{"br_log.pb.1700000000000", "uninstall.pb"}));

  // A save that cannot happen reports it and leaves nothing.
  EXPECT_FALSE(SaveMessageToFile(first, Wide(dir.path() / "missing" / "x.pb")));
  // The target is an existing folder, which a message file must not replace.
  EXPECT_FALSE(SaveMessageToFile(first, Wide(dir.path())));
  EXPECT_EQ(FolderNames(dir.path()).size(), 2u);
}

TEST(MessageFiles, DamagedFilesAreRemovedNotParsed) {
  const std::string log = SampleLog(4).SerializeAsString();
  MessageBytes gzBytes;
  SerializeGzipMessage(SampleLog(4), gzBytes);
  const std::string gz = AsString(gzBytes);
  // Serialized with the partial form below, because a message without its required field counts as
  // uninitialized for the ordinary serializer.
  UserActivityLog noInfo = SampleLog(1);
  noInfo.clear_client_info();
  struct Case {
    const char* name;
    std::string content;
    bool gzip;
  };
  // The gzip cases each damage one part. The last 8 bytes are the CRC and length. Offset 20 lies
  // past the 10-byte header, so the flipped bit hits compressed data and must be caught by the
  // inflation or the CRC. An appended byte leaves the member itself intact but is still refused.
  const Case cases[] = {
      {"empty", "", false},
      // The last page_uri loses its final byte: a field cut short.
      {"cut inside a field", log.substr(0, log.size() - 1), false},
      {"not the wire form", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", false},
      {"missing the required client_info", noInfo.SerializePartialAsString(), false},
      {"text instead of binary", "client_info { config_cookie: \"x\" }", false},
      {"empty gzip file", "", true},
      {"gzip without its trailer", gz.substr(0, gz.size() - 8), true},
      {"gzip with one byte flipped", gz.substr(0, 20) + char(gz[20] ^ 0x10) + gz.substr(21), true},
      {"gzip followed by more bytes", gz + "x", true},
      {"binary where gzip belongs", log, true},
  };
  ovtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "ua_log.pb.1";
    // Written anew on each pass, since the load in the pass before is expected to have deleted the
    // file.
    WriteRaw(path, c.content);
    UserActivityLog message;
    EXPECT_FALSE(c.gzip ? LoadGzipMessageFromFile(message, Wide(path))
                        : LoadMessageFromFile(message, Wide(path)));
    EXPECT_FALSE(fs::exists(path));
  }
  // What cannot be read at all stays where it is.
  UserActivityLog message;
  EXPECT_FALSE(LoadMessageFromFile(message, Wide(dir.path() / "absent.pb")));
  EXPECT_FALSE(fs::exists(dir.path() / "absent.pb"));
  // A folder exists but cannot be read as a message, so this separates unreadable from damaged:
  // only damaged content leads to deletion.
  fs::create_directory(dir.path() / "folder.pb");
  EXPECT_FALSE(LoadMessageFromFile(message, Wide(dir.path() / "folder.pb")));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder.pb"));
}

TEST(MessageFiles, EveryCutOfAGzipLogIsRefused) {
  MessageBytes gz;
  SerializeGzipMessage(SampleLog(50), gz);
  // Stops one short of the full size, which is valid. The last eight cuts fall in the trailer,
  // where the whole message can already be inflated, so success must depend on the end of the
  // member and not on the content alone.
  for (size_t length = 0; length < gz.size(); ++length) {
    UserActivityLog log;
    EXPECT_FALSE(ParseGzipMessage(gz.data(), length, log)) << "cut at " << length;
  }
}

TEST(MessageFiles, TextFormParsesOnlyCompleteKnownText) {
  auto bytes = [](const std::string& text) { return MessageBytes(text.begin(), text.end()); };
  struct Case {
    const char* text;
    bool parses;
  };
  // The first entry must stay the valid one: the code after the loop reads its values and writes
  // it to a file.
  const Case cases[] = {
      {"cookie: \"a\" duration_seconds: 60 log_sampling { client_events: kLogAnonymized }", true},
      {"", false},
      {"duration_seconds: 60", false},                       // no cookie
      {"cookie: \"a\" no_such_field: 1", false},
      {"cookie: \"a\" log_sampling { client_events: kLogSome }", false},
      {"cookie: \"a\" duration_seconds: \"sixty\"", false},
      {"cookie: \"a\" renderer_config {", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClientConfig config;
    EXPECT_EQ(ParseTextMessage(bytes(c.text), config), c.parses);
  }
  ClientConfig config;
  ASSERT_TRUE(ParseTextMessage(bytes(cases[0].text), config));
  EXPECT_EQ(config.duration_seconds(), 60);
  EXPECT_EQ(config.log_sampling(0).client_events(), kLogAnonymized);

  // A text file is a resource of the installation: a bad one stays.
  ovtest::TempDir dir;
  const fs::path path = dir.path() / "config.txt";
  WriteRaw(path, cases[0].text);
  ASSERT_TRUE(LoadTextMessageFromFile(config, Wide(path)));
  EXPECT_EQ(config.cookie(), "a");
  // A field name with no value is a syntax error, so the load must fail on content and not on a
  // missing file.
  WriteRaw(path, "cookie: ");
  EXPECT_FALSE(LoadTextMessageFromFile(config, Wide(path)));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(LoadTextMessageFromFile(config, Wide(dir.path() / "absent.txt")));
}

TEST(MessageFiles, NewFilesNeverReplaceOneAnother) {
  ovtest::TempDir dir;
  const std::u16string folder = Wide(dir.path());
  const MessageBytes a = {1, 2, 3};
  const MessageBytes b = {4, 5};
  const MessageBytes c = {6};
  // Another process already wrote the millisecond after next.
  WriteRaw(dir.path() / "ua_log.pb.1700000000002", "other");

  // The requested time is only a starting point, raised until a name is free. The second call
  // finds ...000 taken and gets ...001; the third finds ...000, ...001 and the foreign ...002
  // taken and gets ...003. The returned path tells the caller which name was used.
  EXPECT_EQ(WriteNewMessageFile(folder, u"ua_log.pb.", 1700000000000, a),
            Wide(dir.path() / "ua_log.pb.1700000000000"));
  EXPECT_EQ(WriteNewMessageFile(folder, u"ua_log.pb.", 1700000000000, b),
            Wide(dir.path() / "ua_log.pb.1700000000001"));
  EXPECT_EQ(WriteNewMessageFile(folder, u"ua_log.pb.", 1700000000000, c),
            Wide(dir.path() / "ua_log.pb.1700000000003"));
  EXPECT_EQ(ReadRaw(dir.path() / "ua_log.pb.1700000000000"), "\x01\x02\x03");
  EXPECT_EQ(ReadRaw(dir.path() / "ua_log.pb.1700000000001"), "\x04\x05");
  EXPECT_EQ(ReadRaw(dir.path() / "ua_log.pb.1700000000002"), "other");
  EXPECT_EQ(ReadRaw(dir.path() / "ua_log.pb.1700000000003"), "\x06");
  EXPECT_EQ(FolderNames(dir.path()).size(), 4u);

  // Names that would leave the folder, and folders that are not there.
  EXPECT_EQ(WriteNewMessageFile(folder, u"../ua_log.pb.", 1, a), u"");
  EXPECT_EQ(WriteNewMessageFile(folder, u"", 1, a), u"");
  EXPECT_EQ(WriteNewMessageFile(folder, u"x.", -1, a), u"");
  EXPECT_EQ(WriteNewMessageFile(Wide(dir.path() / "missing"), u"x.", 1, a), u"");
  // The count is still four, so the refused calls left neither a message nor a temporary file in
  // this folder.
  EXPECT_EQ(FolderNames(dir.path()).size(), 4u);
}

TEST(MessageFiles, TemporaryNamesAreKnown) {
  struct Case {
    const char16_t* name;
    bool temporary;
  };
  // Both marks are needed: ".hidden" has only the leading dot and "ua.tmp-1" only the suffix, and
  // neither counts as temporary.
  const Case cases[] = {
      {u".ua_log.pb.1700000000000.tmp-123-0", true},
      {u".px_config.pb.tmp-9-41", true},
      {u"ua_log.pb.1700000000000", false},
      {u"px_config.pb", false},
      {u".hidden", false},
      {u"ua.tmp-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.name));
    EXPECT_EQ(IsMessageTempFileName(c.name), c.temporary);
  }
}

TEST(MessageFiles, EnumValueNameIsTheNameAtAPosition) {
  // Position 12 is the last name. One past it, a negative position and a null descriptor all give
  // an empty string instead of failing.
  EXPECT_EQ(EnumValueName(OrvellaService_descriptor(), 2), u"kServicePyrraxAds");
  EXPECT_EQ(EnumValueName(OrvellaService_descriptor(), 12), u"kServiceSitePyrraxConfig");
  EXPECT_EQ(EnumValueName(OrvellaService_descriptor(), 13), u"");
  EXPECT_EQ(EnumValueName(OrvellaService_descriptor(), -1), u"");
  EXPECT_EQ(EnumValueName(nullptr, 0), u"");
  // A position, not a value: this enumeration begins at 1.
  EXPECT_EQ(EnumValueName(UserActivityLog::OrvellaInstallEvent::InstallMode_descriptor(), 0),
            u"kFreshInstall");
}

}  // namespace
}  // namespace lumetra
