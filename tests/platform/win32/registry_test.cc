/*
 * Checks the registry calls from key creation to value deletion, and the file that keeps the keys.
 * Each test makes its TempHome before its first registry call, so the store is looked for under
 * that home and not the user's own. SetText and GetText turn strings into REG_SZ bytes and back.
 * OpenKey closes the handles when a test ends, also when an ASSERT returns early; being declared
 * after the home, the keys close before it goes.
 */
#include "platform/win32/registry.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_home.h"

namespace {

constexpr char16_t kKey[] = u"Software\\orvella\\lumetra";

// A failed open leaves key null and the destructor then does nothing. A copy would close the same
// handle twice, so pass the key member on, not the struct.
struct OpenKey {
  HKEY key = nullptr;
  ~OpenKey() {
    if (key)
      RegCloseKey(key);
  }
};

// The size is in bytes and counts the terminator: "abcdef" is stored as (6 + 1) * 2 = 14 bytes,
// the figure the size query below expects.
LSTATUS SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Holds at most 63 characters and the terminator. A longer value fails the query and comes back as
// an empty string, just as a missing one does, so pass status where the two must be told from a
// stored empty text.
std::u16string GetText(HKEY key, const char16_t* name, LSTATUS* status = nullptr) {
  char16_t buffer[64] = {};
  DWORD size = sizeof(buffer);
  DWORD type = REG_NONE;
  LSTATUS s = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (status)
    *status = s;
  return s == ERROR_SUCCESS ? std::u16string(buffer) : std::u16string();
}

TEST(Registry, KeysAndValuesPersistInThePerUserFile) {
  ovtest::TempHome home;
  OpenKey created;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &created.key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  std::filesystem::path file = home.config_home() / "orvella" / "registry.sqlite";
  // The file is there as soon as the key is made, before a value is set.
  ASSERT_TRUE(std::filesystem::exists(file));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_EQ(SetText(created.key, u"UpdaterVersion", u"1.11.5.29501"), ERROR_SUCCESS);
  // Parents exist with the child; names ignore case.
  OpenKey parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Orvella", 0, KEY_READ, &parent.key),
            ERROR_SUCCESS);
  OpenKey reopened;
  ASSERT_EQ(RegOpenKeyExW(parent.key, u"LUMETRA", 0, KEY_READ, &reopened.key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(reopened.key, u"updaterversion"), u"1.11.5.29501");

  OpenKey again;
  // Doubled and trailing backslashes are dropped from the path, so this names the key made above.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\\\orvella\\lumetra\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &again.key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  OpenKey missing;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\nobody", 0, KEY_READ, &missing.key),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing.key, nullptr);
}

TEST(Registry, QueriesReportSizesAndShortBuffers) {
  ovtest::TempHome home;
  OpenKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key.key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key.key, u"Value", u"abcdef"), ERROR_SUCCESS);
  DWORD type = REG_NONE, size = 0;
  ASSERT_EQ(RegQueryValueExW(key.key, u"Value", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 14u);
  char16_t small[2];
  // The size goes in as the room, 4 bytes here, and comes out as the 14 bytes needed.
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExW(key.key, u"Value", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 14u);

  LSTATUS status;
  GetText(key.key, u"Absent", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key.key, u"Value"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key.key, u"Value"), ERROR_FILE_NOT_FOUND);
  GetText(key.key, u"Value", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(SetText(key.key, u"Empty", u""), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key.key, u"Empty", &status), u"");
  EXPECT_EQ(status, ERROR_SUCCESS);
}

TEST(Registry, TheWriteableRootExistsOnlyInProtectedMode) {
  ovtest::TempHome home;
  HKEY root = nullptr;
  // Starts as 1, so that the 0 below shows the call wrote its answer.
  BOOL on = 1;
  EXPECT_EQ(IEIsProtectedModeProcess(&on), S_OK);
  EXPECT_EQ(on, 0);
  EXPECT_TRUE(FAILED(IEGetWriteableHKCU(&root)));

  ovp::SetProtectedModeProcess(true);
  ASSERT_EQ(IEGetWriteableHKCU(&root), S_OK);
  OpenKey low;
  ASSERT_EQ(RegCreateKeyExW(root, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &low.key, nullptr),
            ERROR_SUCCESS);
  // The key opened below the root stays usable after the root's own handle is closed.
  RegCloseKey(root);
  ASSERT_EQ(SetText(low.key, u"Where", u"low"), ERROR_SUCCESS);
  ovp::SetProtectedModeProcess(false);

  OpenKey normal;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &normal.key, nullptr),
            ERROR_SUCCESS);
  LSTATUS status;
  GetText(normal.key, u"Where", &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST(Registry, NoUsableFolderFailsCleanly) {
  ovtest::TempHome home;
  unsetenv("XDG_CONFIG_HOME");
  // An empty HOME is set, not removed: joined blindly with the rest of the path it would name a
  // file at the top of the file system, which the last check looks for.
  setenv("HOME", "", 1);
  OpenKey key;
  EXPECT_NE(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key.key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(key.key, nullptr);
  EXPECT_FALSE(std::filesystem::exists("/orvella/registry.sqlite"));
}

}  // namespace
