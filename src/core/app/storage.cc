/*
 * Keeps settings as rows of group, key and value in an SQLite file. Open has to come first: it
 * creates the tables and starts the migration when the file is new. The reading and writing
 * methods then build their statements from the column constants and TableName, and bind texts
 * converted by ToUtf8; a text that cannot be converted keeps the statement from running. Set
 * relies on Get and Insert to choose between updating and adding.
 */
#include "src/core/app/storage.h"

#include <initializer_list>
#include <memory>
#include <vector>

#include "src/core/app/app_data.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/browser_storage.h"
#include "src/core/app/startup_trace.h"
#include "src/core/app/string_utils.h"

namespace lumetra {

namespace {

// These names are part of the file format. Open leaves existing tables as they are, so after a
// renaming here the queries would fail on files made earlier.
constexpr char kIdColumn[] = "Id";
constexpr char kGroupColumn[] = "GroupName";
constexpr char kKeyColumn[] = "KeyName";
constexpr char kValueColumn[] = "Value";

const char* TableName(Storage::Table table) {
  switch (table) {
    case Storage::kPrefs:
      return "Prefs";
    case Storage::kCookies:
      return "Cookies";
    case Storage::kStats:
      return "Stats";
  }
  return "Prefs";
}

// The bound values as UTF-8; false when a text is ill-formed (a lone
// surrogate), so nothing is written in its place.
bool ToUtf8(std::initializer_list<const std::u16string*> texts, std::vector<std::string>& out) {
  out.clear();
  for (const std::u16string* text : texts) {
    std::string utf8;
    if (!WideToUtf8(*text, utf8))
      return false;
    out.push_back(std::move(utf8));
  }
  return true;
}

// Never destroyed: the application thread is not joined at exit, and its
// timers and updaters may still read and write settings while static
// destructors run.
std::unique_ptr<Storage>& KeptStorage() {
  static auto* storage = new std::unique_ptr<Storage>;
  return *storage;
}

}  // namespace

Storage& Storage::Instance() {
  std::unique_ptr<Storage>& storage = KeptStorage();
  if (!storage)
    storage = std::make_unique<Storage>();
  return *storage;
}

void Storage::ResetForTesting() {
  // Destroying the store closes its database and leaves earlier references from Instance()
  // dangling. The next Instance() call makes a new store, which needs Open again.
  KeptStorage().reset();
}

Storage::Storage() = default;

Storage::~Storage() {
  CloseDatabase(database.db);
}

void Storage::Open() {
  NoteStartupCall("Storage::Open");
  DCHECK_ON_APPLICATION_THREAD();
  if (IsOpen())
    return;
  AppData& app_data = AppData::Instance();
  // Asked before OpenDataFile, which creates a missing file; asked later, a new store would look
  // like an old one and skip the migration.
  const bool existed = app_data.DataFileExists(fileName);
  if (!app_data.OpenDataFile(database, fileName))
    return;
  SqlText sql;
  for (Table table : {kPrefs, kCookies}) {
    // A BLOB column stores bound text without converting it, so "45.0" reads back as "45.0" and
    // not as a number.
    sql.Format(
        "CREATE TABLE IF NOT EXISTS %s (%s TEXT NOT NULL, %s TEXT NOT NULL, %s BLOB NOT NULL, "
        "PRIMARY KEY(%s, %s))",
        TableName(table), kGroupColumn, kKeyColumn, kValueColumn, kGroupColumn, kKeyColumn);
    ExecuteStatement(database, sql.get());
  }
  // Stats rows are told apart by Id alone, so Insert can add the same group and key repeatedly. In
  // Prefs and Cookies the primary key rejects a second such row.
  sql.Format(
      "CREATE TABLE IF NOT EXISTS %s (%s INTEGER PRIMARY KEY AUTOINCREMENT, %s TEXT NOT NULL, "
      "%s TEXT NOT NULL, %s BLOB NOT NULL)",
      TableName(kStats), kIdColumn, kGroupColumn, kKeyColumn, kValueColumn);
  ExecuteStatement(database, sql.get());
  if (!existed)
    MigrateLegacyBrowserStorage(*this);
}

bool Storage::Get(Table table, const std::u16string& group, const std::u16string& key,
                  std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  value.clear();
  if (!IsOpen())
    return false;
  SqlText sql;
  sql.Format("SELECT %s from %s where %s = ? and %s = ?", kValueColumn, TableName(table),
             kGroupColumn, kKeyColumn);
  std::vector<std::string> values;
  std::shared_ptr<QueryCursor> cursor;
  // RunQuery also succeeds when no row matches, so done() is what tells a missing row from a found
  // one.
  if (!ToUtf8({&group, &key}, values) || !RunQuery(database, sql.get(), values, cursor) ||
      cursor->done())
    return false;
  cursor->ReadText(0, value, std::u16string());
  return true;
}

bool Storage::GetGroup(Table table, const std::u16string& group, PropertyList& rows) {
  DCHECK_ON_APPLICATION_THREAD();
  rows.clear();
  if (!IsOpen())
    return false;
  SqlText sql;
  sql.Format("SELECT %s, %s from %s where %s = ?", kKeyColumn, kValueColumn, TableName(table),
             kGroupColumn);
  std::vector<std::string> values;
  std::shared_ptr<QueryCursor> cursor;
  if (!ToUtf8({&group}, values) || !RunQuery(database, sql.get(), values, cursor))
    return false;
  // RunQuery has already taken the first step, so the current row is read before Next is called;
  // calling Next first would lose a row.
  for (bool row = !cursor->done(); row; row = cursor->Next()) {
    std::u16string key, value;
    cursor->ReadText(0, key, std::u16string());
    cursor->ReadText(1, value, std::u16string());
    rows.emplace_back(std::move(key), std::move(value));
  }
  return !rows.empty();
}

bool Storage::Set(Table table, const std::u16string& group, const std::u16string& key,
                  const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!IsOpen())
    return false;
  std::u16string existing;
  // Get is also false when its query fails, and the insert then decides the result. In Prefs and
  // Cookies it cannot add a duplicate, thanks to the primary key.
  if (!Get(table, group, key, existing))
    return Insert(table, group, key, value);
  SqlText sql;
  sql.Format("UPDATE %s SET %s = ? where %s = ? and %s = ?", TableName(table), kValueColumn,
             kGroupColumn, kKeyColumn);
  std::vector<std::string> values;
  // The values follow the order of the question marks, so the new value comes before group and
  // key.
  return ToUtf8({&value, &group, &key}, values) && ExecuteStatement(database, sql.get(), values);
}

bool Storage::Insert(Table table, const std::u16string& group, const std::u16string& key,
                     const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!IsOpen())
    return false;
  SqlText sql;
  sql.Format("INSERT INTO %s (%s, %s, %s) values (?, ?, ?)", TableName(table), kGroupColumn,
             kKeyColumn, kValueColumn);
  std::vector<std::string> values;
  return ToUtf8({&group, &key, &value}, values) && ExecuteStatement(database, sql.get(), values);
}

bool Storage::Remove(Table table, const std::u16string& group, const std::u16string& key) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!IsOpen())
    return false;
  SqlText sql;
  sql.Format("DELETE FROM %s where %s = ? and %s = ?", TableName(table), kGroupColumn, kKeyColumn);
  std::vector<std::string> values;
  return ToUtf8({&group, &key}, values) && ExecuteStatement(database, sql.get(), values);
}

std::u16string GetDownloadPartnerId() {
  constexpr size_t kPartnerIdLength = 12;
  std::u16string id;
  // Get is false on a closed store, so a call before Open yields the default id, as does a stored
  // id of 11 or 13 characters.
  if (Storage::Instance().Get(Storage::kPrefs, u"DownloadPartner", u"dlpId", id) &&
      id.size() == kPartnerIdLength)
    return id;
  return u"000000000001";
}

}  // namespace lumetra
