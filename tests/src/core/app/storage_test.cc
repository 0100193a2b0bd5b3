/*
 * Exercises the SQLite-backed settings store through its public calls, and the in-memory setting
 * overrides beside it. The store tests run on a profile set up by the fixture: they call Open() on
 * the shared Storage instance, write and read through it, and where the stored form matters look
 * into the same file over a second connection with Query(). Tests of persistence call Restart() on
 * the profile, then fetch the instance and open it again. The override tests use no fixture; they
 * share process-wide state, so they begin by clearing it.
 */
#include "src/core/app/storage.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "src/core/app/app_data.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

std::string PrefsPath() {
  return WideToUtf8String(AppData::Instance().GetProductFilePath(u"prefs.sqlite"));
}

// Runs |sql| on the file directly, outside the store; the rows' first
// columns joined with "|".
std::vector<std::string> Query(const std::string& file, const std::string& sql) {
  // Both handles start null so that the loop and the clean-up below can cope with a failed open or
  // prepare.
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database. EXPECT
  // is used because ASSERT can't return from a function that has a result.
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  // A failed prepare leaves stmt null, and the result is then an empty list. An error while
  // stepping ends the loop as well, with the rows read so far.
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    // Columns of one row share one string: Id 1, key "k" and value "2" give "1|k|2".
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i)
        row += "|";
      const unsigned char* text = sqlite3_column_text(stmt, i);
      // The explicit length keeps zero bytes inside a value. The byte count is asked for after the
      // text, so it counts the UTF-8 form. SQL NULL comes back as a null pointer and is shown as
      // the word NULL, which tells it from an empty string.
      row += text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i))
                  : "NULL";
    }
    rows.push_back(row);
  }
  // The statement must go first: sqlite3_close() refuses to close a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

class StorageTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so the profile is set up before the body runs
  // and ends after it.
  ovtest::FreshProfile profile;
};

TEST_F(StorageTest, OpenCreatesThePrivateFileWithTheTables) {
  Storage& storage = Storage::Instance();
  // Getting the instance doesn't open it; callers must call Open() themselves.
  EXPECT_FALSE(storage.IsOpen());
  storage.Open();
  ASSERT_TRUE(storage.IsOpen());

  std::string path = PrefsPath();
  std::filesystem::path expected_folder = profile.data_home() / "Orvella";
  // Two steps up from the file: one more folder lies between expected_folder and prefs.sqlite.
  EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(), expected_folder);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode. Only the owner may read or write the file; the
  // folder below also needs the execute bit to be entered.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // SQLite adds sqlite_sequence by itself because Stats uses AUTOINCREMENT, so it is left out. The
  // stored CREATE text is compared literally, so even a change of spacing in the schema fails
  // here.
  EXPECT_EQ(Query(path, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name != "
                        "'sqlite_sequence' ORDER BY name"),
            (std::vector<std::string>{
                "Cookies|CREATE TABLE Cookies (GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, "
                "Value BLOB NOT NULL, PRIMARY KEY(GroupName, KeyName))",
                "Prefs|CREATE TABLE Prefs (GroupName TEXT NOT NULL, KeyName TEXT NOT NULL, "
                "Value BLOB NOT NULL, PRIMARY KEY(GroupName, KeyName))",
                "Stats|CREATE TABLE Stats (Id INTEGER PRIMARY KEY AUTOINCREMENT, GroupName TEXT "
                "NOT NULL, KeyName TEXT NOT NULL, Value BLOB NOT NULL)",
            }));
}

TEST_F(StorageTest, ValuesRoundTripUnchanged) {
  Storage& storage = Storage::Instance();
  storage.Open();
  // The strings with zero characters need an explicit length, since construction from a bare
  // literal stops at the first zero. The value of length 4 even ends in one, which catches a lost
  // last character.
  struct Case {
    const char* name;
    std::u16string group, key, value;
  } cases[] = {
      {"apostrophe", u"Misc", u"Name", u"O'Hara"},
      {"quotes everywhere", u"G'r\"p", u"k'); DROP TABLE Prefs; --", u"''\"\""},
      {"zero characters", u"Misc", std::u16string(u"a\0b", 3), std::u16string(u"x\0y\0", 4)},
      {"empty", u"Misc", u"Empty", u""},
      {"non-ASCII", u"Misc", u"\u00e9t\u00e9", u"\u65e5\u672c \U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Storage::Table table : {Storage::kPrefs, Storage::kCookies, Storage::kStats}) {
      ASSERT_TRUE(storage.Set(table, c.group, c.key, c.value));
      // Starting from "stale" proves that Get() overwrites its output, which matters most for the
      // empty value.
      std::u16string value = u"stale";
      ASSERT_TRUE(storage.Get(table, c.group, c.key, value));
      EXPECT_EQ(value, c.value);
    }
  }
  // Still three tables after the hostile key.
  EXPECT_EQ(Query(PrefsPath(), "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                               "name IN ('Prefs', 'Cookies', 'Stats')"),
            std::vector<std::string>{"3"});

  // Values survive closing and opening again.
  profile.Restart();
  // The instance is fetched anew after the restart; the reference taken above isn't used again.
  Storage::Instance().Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string value;
    EXPECT_TRUE(Storage::Instance().Get(Storage::kPrefs, c.group, c.key, value));
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(StorageTest, SetUpdatesInsertAddsRemoveDeletes) {
  Storage& storage = Storage::Instance();
  storage.Open();
  ASSERT_TRUE(storage.Set(Storage::kStats, u"g", u"k", u"1"));
  ASSERT_TRUE(storage.Set(Storage::kStats, u"g", u"k", u"2"));
  ASSERT_TRUE(storage.Set(Storage::kStats, u"g", u"other", u"3"));
  // Id 1 shows that the second Set() changed the row in place: deleting and inserting again would
  // have given it a new Id, as AUTOINCREMENT doesn't reuse numbers.
  EXPECT_EQ(Query(PrefsPath(), "SELECT Id, KeyName, Value FROM Stats ORDER BY Id"),
            (std::vector<std::string>{"1|k|2", "2|other|3"}));

  // Stats has no uniqueness; Prefs refuses a second row.
  EXPECT_TRUE(storage.Insert(Storage::kStats, u"g", u"k", u"4"));
  EXPECT_TRUE(storage.Insert(Storage::kPrefs, u"g", u"k", u"x"));
  // Group and key form the primary key of Prefs, so Insert() fails here where Set() would update.
  EXPECT_FALSE(storage.Insert(Storage::kPrefs, u"g", u"k", u"y"));
  EXPECT_EQ(storage.last_result(), SQLITE_CONSTRAINT);

  PropertyList rows;
  EXPECT_TRUE(storage.GetGroup(Storage::kStats, u"g", rows));
  // The rows are k=2, other=3 and the added k=4.
  EXPECT_EQ(rows.size(), 3u);
  // A group without rows counts as failure, and the three rows left in the list from the call
  // before must be cleared.
  EXPECT_FALSE(storage.GetGroup(Storage::kStats, u"nobody", rows));
  EXPECT_TRUE(rows.empty());

  EXPECT_TRUE(storage.Remove(Storage::kPrefs, u"g", u"k"));
  EXPECT_TRUE(storage.Remove(Storage::kPrefs, u"g", u"k"));  // no row: still success
  std::u16string value;
  // Unlike Remove(), Get() reports a missing row as failure.
  EXPECT_FALSE(storage.Get(Storage::kPrefs, u"g", u"k", value));
}

TEST_F(StorageTest, ANullValueReadsAsEmpty) {
  // A file made by another program whose table allows NULL values.
  std::filesystem::path folder =
      std::filesystem::path(WideToUtf8String(AppData::Instance().GetProductFolder()));
  // The file is made before Open(), so the store meets a Prefs table with a looser schema than its
  // own. sqlite3_open() can create the file but not its folder.
  std::string path = (folder / "prefs.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Prefs (GroupName TEXT, KeyName TEXT, Value BLOB, "
                         "PRIMARY KEY(GroupName, KeyName));"
                         "INSERT INTO Prefs VALUES ('Misc', 'Nothing', NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  Storage& storage = Storage::Instance();
  storage.Open();
  std::u16string value = u"stale";
  // The row exists, so the read succeeds with an empty value; false is kept for a row that isn't
  // there.
  EXPECT_TRUE(storage.Get(Storage::kPrefs, u"Misc", u"Nothing", value));
  EXPECT_EQ(value, u"");
}

TEST_F(StorageTest, AClosedStoreFailsEverything) {
  // The product folder cannot be made: its parent is a file.
  std::filesystem::create_directories(profile.data_home());
  // Creating the path first ensures that its parents exist; then the last part is removed so that
  // a plain file can take its name.
  std::filesystem::remove_all(profile.data_home());
  { std::ofstream(profile.data_home()) << "not a folder"; }

  Storage& storage = Storage::Instance();
  storage.Open();
  // Open() returns normally even when it can't open anything, so IsOpen() is what tells. The calls
  // below then return false.
  EXPECT_FALSE(storage.IsOpen());
  std::u16string value;
  PropertyList rows;
  EXPECT_FALSE(storage.Set(Storage::kPrefs, u"g", u"k", u"v"));
  EXPECT_FALSE(storage.Insert(Storage::kPrefs, u"g", u"k", u"v"));
  EXPECT_FALSE(storage.Get(Storage::kPrefs, u"g", u"k", value));
  EXPECT_FALSE(storage.GetGroup(Storage::kPrefs, u"g", rows));
  EXPECT_FALSE(storage.Remove(Storage::kPrefs, u"g", u"k"));
}

TEST_F(StorageTest, ADamagedFileFailsQuietlyAndIsLeftAsItIs) {
  const std::string path = PrefsPath();
  const std::string garbage(4096, '\x5a');
  { std::ofstream(path, std::ios::binary) << garbage; }
  Storage& storage = Storage::Instance();
  storage.Open();
  std::u16string value;
  // SQLite may not look at the file header until the first real access, so the test checks the
  // reads and writes and makes no claim about IsOpen().
  EXPECT_FALSE(storage.Get(Storage::kPrefs, u"g", u"k", value));
  EXPECT_FALSE(storage.Set(Storage::kPrefs, u"g", u"k", u"v"));
  // This is the result of the failed Set(), the latest call on the store.
  EXPECT_EQ(storage.last_result(), SQLITE_NOTADB);
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, garbage);
}

TEST_F(StorageTest, IllFormedTextIsRefusedNotWrittenEmpty) {
  Storage& storage = Storage::Instance();
  storage.Open();
  // Half of a surrogate pair has no valid UTF-8 form.
  const std::u16string lone_surrogate(1, u'\xD800');
  EXPECT_FALSE(storage.Set(Storage::kPrefs, u"g", u"k", lone_surrogate));
  std::u16string value;
  // No row at all may exist; an empty value would make this Get() succeed.
  EXPECT_FALSE(storage.Get(Storage::kPrefs, u"g", u"k", value));
}

TEST_F(StorageTest, ANewFileTakesTheLegacyBrowserValuesOnce) {
  BrowserStorage& legacy = GetBrowserStorage();
  // The old values must be in place before Open(), because they are copied when it creates the
  // file.
  ASSERT_TRUE(legacy.Set("Version", "1.9.0.4000"));
  ASSERT_TRUE(legacy.Set("EffectsMode", "2"));
  ASSERT_TRUE(legacy.Set("dlpId", "ABCDEFGHIJKL"));
  Storage::Instance().Open();

  // The browser storage has plain keys, while Prefs wants a group too, so each key is looked up
  // under the group it should land in. dlpOpenSearch was not set above and must not turn up as an
  // empty row.
  struct Expect {
    const char16_t* group;
    const char16_t* key;
    const char16_t* value;  // null: no row
  } expected[] = {
      {u"Misc", u"Version", u"1.9.0.4000"},
      {u"LocalConfig", u"EffectsMode", u"2"},
      {u"DownloadPartner", u"dlpId", u"ABCDEFGHIJKL"},
      {u"DownloadPartner", u"dlpOpenSearch", nullptr},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(WideToUtf8String(e.key));
    std::u16string value;
    EXPECT_EQ(Storage::Instance().Get(Storage::kPrefs, e.group, e.key, value), e.value != nullptr);
    if (e.value) {
      EXPECT_EQ(value, e.value);
    }
  }
  // Nothing is taken from the browser storage.
  std::string kept;
  EXPECT_TRUE(legacy.Get("Version", kept));

  // A second start with the file present copies nothing.
  ASSERT_TRUE(Storage::Instance().Remove(Storage::kPrefs, u"Misc", u"Version"));
  // Version is still in the browser storage, so a second copy would bring the removed row back.
  profile.Restart();
  Storage::Instance().Open();
  std::u16string value;
  EXPECT_FALSE(Storage::Instance().Get(Storage::kPrefs, u"Misc", u"Version", value));
}

TEST_F(StorageTest, DownloadPartnerIdNeedsTwelveCharacters) {
  Storage& storage = Storage::Instance();
  storage.Open();
  EXPECT_EQ(GetDownloadPartnerId(), u"000000000001");
  // Lengths 11, 12 and 13: only the exact length is accepted, and the others give the default id.
  struct Case {
    const char16_t* stored;
    const char16_t* expected;
  } cases[] = {
      {u"00000000001", u"000000000001"},
      {u"ABCDEFGHIJKL", u"ABCDEFGHIJKL"},
      {u"ABCDEFGHIJKLM", u"000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.stored));
    ASSERT_TRUE(storage.Set(Storage::kPrefs, u"DownloadPartner", u"dlpId", c.stored));
    EXPECT_EQ(GetDownloadPartnerId(), c.expected);
  }
}

TEST(SettingsOverride, LookupsFallBackToTheDefault) {
  ClearSettingOverrides();
  SettingsOverrideMap table;
  EXPECT_EQ(GetSettingValue(u"Localization", u"File", table, u"fallback"), u"fallback");
  EXPECT_TRUE(GetSettingBool(u"Hud", u"Hide", table, true));
  // Letter case is ignored for "true". Other non-empty text, even "1", means false whatever the
  // fallback is; an empty value counts as unset and gives the fallback.
  struct Case {
    const char16_t* value;
    bool fallback;
    bool expected;
  } cases[] = {
      {u"TRUE", false, true}, {u"true", false, true}, {u"yes", true, false},
      {u"1", true, false},    {u"", true, true},      {u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.value));
    table[u"Hud"][u"Hide"] = c.value;
    EXPECT_EQ(GetSettingBool(u"Hud", u"Hide", table, c.fallback), c.expected);
  }
  table[u"Localization"][u"File"] = u"/x/strings.xml";
  EXPECT_EQ(GetSettingValue(u"Localization", u"File", table, u"fallback"), u"/x/strings.xml");
  // The lookups above were given a local table, so the shared one must still be empty.
  EXPECT_TRUE(GetSettingsOverrides()->empty());
}

TEST(SettingsOverride, ChangesPublishNewTablesThatReadersOnAnyThreadShare) {
  ClearSettingOverrides();
  // Holding this pointer keeps the old table alive, so it can be examined after the change below.
  const std::shared_ptr<const SettingsOverrideMap> before = GetSettingsOverrides();
  SetSettingOverride(u"Hud", u"Hide", u"true");
  EXPECT_TRUE(before->empty()) << "a table once published never changes";
  EXPECT_TRUE(GetSettingBool(u"Hud", u"Hide", false));
  RemoveSettingOverrides(u"Hud");
  EXPECT_FALSE(GetSettingBool(u"Hud", u"Hide", false));

  // A parse thread reads while the table changes under it.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      const std::u16string value = GetSettingValue(u"Feeds", u"Key", u"none");
      // The reader may see the default, after a clear, or either written value. Anything else
      // would be a mix of two states.
      if (value != u"none" && value != u"a" && value != u"b")
        ++torn;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // Odd steps write "a" and even ones "b"; every third step, from 0 on, clears the table again,
    // so the reader also meets the key missing.
    SetSettingOverride(u"Feeds", u"Key", i % 2 ? u"a" : u"b");
    if (i % 3 == 0)
      ClearSettingOverrides();
  }
  stop = true;
  // The thread uses stop and torn by reference, so it must end before they go out of scope.
  reader.join();
  EXPECT_EQ(torn, 0);
  ClearSettingOverrides();
}

// A child writes settings one by one and reports each committed one; it is
// killed in the middle. The file must open and hold every reported value.
TEST_F(StorageTest, KillingTheWriterKeepsEveryCommittedValue) {
  // The file and its tables exist before the fork, so the child only adds rows.
  Storage::Instance().Open();
  ASSERT_TRUE(Storage::Instance().IsOpen());
  const std::string path = PrefsPath();
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    // A connection of the child's own, as a separate process would have.
    Storage storage;
    storage.Open();
    // There is no end condition: the child leaves by the kill or through _exit(), which skips the
    // exit handlers and test clean-up inherited from the parent.
    for (uint32_t i = 0;; ++i) {
      std::u16string key = u"key" + Utf8ToWideString(std::to_string(i));
      // Length and letter follow from the index, so the parent can rebuild the value: index 27
      // gives 227 times "b".
      std::u16string value(200 + i % 50, static_cast<char16_t>(u'a' + i % 26));
      if (!storage.Set(Storage::kPrefs, u"Batch", key, value))
        _exit(3);
      // The index is sent only after Set() has succeeded. Pipe writes this small are not split, so
      // the parent reads whole numbers.
      if (write(pipe_fds[1], &i, sizeof(i)) != sizeof(i))
        _exit(4);
    }
  }
  // The parent must give up its own write end, or the draining loop below would wait forever
  // instead of seeing the end of the pipe.
  close(pipe_fds[1]);
  uint32_t last = 0;
  // These reads block until indices 0 to 299 have arrived, so the kill falls while the child is
  // still writing.
  for (int n = 0; n < 300; ++n)
    ASSERT_EQ(read(pipe_fds[0], &last, sizeof(last)), static_cast<ssize_t>(sizeof(last)));
  kill(child, SIGKILL);
  // Values reported after the 300th are committed too.
  uint32_t more;
  while (read(pipe_fds[0], &more, sizeof(more)) == static_cast<ssize_t>(sizeof(more)))
    last = more;
  close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exit with code 3 or 4 would mean that the child failed by itself before the kill.
  ASSERT_TRUE(WIFSIGNALED(status));

  profile.Restart();
  Storage& reopened = Storage::Instance();
  reopened.Open();
  ASSERT_TRUE(reopened.IsOpen());
  EXPECT_EQ(Query(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  // The last reported index is included. A later value may have been committed without being
  // reported, so nothing is claimed about it.
  for (uint32_t i = 0; i <= last; ++i) {
    std::u16string value;
    ASSERT_TRUE(reopened.Get(Storage::kPrefs, u"Batch", u"key" + Utf8ToWideString(std::to_string(i)),
                             value))
        << i;
    EXPECT_EQ(value, std::u16string(200 + i % 50, static_cast<char16_t>(u'a' + i % 26)));
  }
  // The store still takes writes.
  EXPECT_TRUE(reopened.Set(Storage::kPrefs, u"Batch", u"after", u"1"));
}

}  // namespace
}  // namespace lumetra
