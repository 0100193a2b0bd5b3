/*
 * Keeps the login, schema numbers, revisions and object rows on one SQLite connection. DbUtil
 * prepares, binds and steps statements; the row classes supply the SQL and turn columns into
 * fields. WriteTask opens a transaction and calls DsObject::Store, whose archive deletes the
 * object's old rows and inserts new ones through the batch's prepared statement; a null object
 * commits. LoadObjects goes the other way, gathering neighbouring rows of one id into an object.
 * Open, Close, Reset and the Locked methods leave taking the mutex to their callers.
 */
#include "src/core/account/ds_object_db.h"

#include <cstring>

#include <sqlite3.h>

#include "src/core/account/data_protection.h"
#include "src/core/account/ds_object_manager.h"
#include "src/core/account/poll_manager.h"
#include "src/core/app/app_data.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/sqlite_database.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

namespace {

constexpr char16_t kSettingsGroup[] = u"DsObjectDb";
constexpr char16_t kSchemaSetting[] = u"Schema";
constexpr char16_t kLoginSetting[] = u"Login";
constexpr char16_t kDsObjectsSetting[] = u"DsObjects";

bool SchemaRowsOn() { return GetSettingBool(kSettingsGroup, kSchemaSetting, true); }
bool LoginRowOn() { return GetSettingBool(kSettingsGroup, kLoginSetting, true); }
bool ObjectRowsOn() { return GetSettingBool(kSettingsGroup, kDsObjectsSetting, false); }

// Reset runs these one by one and ignores failures, so an absent table does not keep the rest from
// being dropped. A new table belongs both here and in CreateTables.
const char* const kResetStatements[] = {
    "DROP TABLE Schema",
    "DROP TABLE Login",
    "DROP TABLE Revisions",
    "DROP TABLE DsObjects",
    "DROP INDEX IF EXISTS DsObjectId",
};

// A key as the Login table keeps it: protected, or NULL when empty. A key
// that cannot be protected is not stored at all, never in the clear.
DbUtil::Value ProtectedKey(const std::u16string& key) {
  if (key.empty())
    return DbUtil::Value::Null();
  std::u16string sealed = ProtectUserData(key);
  return sealed.empty() ? DbUtil::Value::Null() : DbUtil::Value::Text(sealed);
}

// A stored key: its protected form opened, or, for a row written before
// keys were protected, the text itself.
std::u16string StoredKey(const std::u16string& column) {
  if (column.empty())
    return {};
  return UnprotectUserData(column).value_or(column);
}

}  // namespace

// ---- DbUtil ------------------------------------------------------------------

DbUtil::Value DbUtil::Value::Text(const std::u16string& text) {
  Value value;
  value.kind = kText;
  value.text = WideToUtf8String(text);
  return value;
}

bool DbUtil::Bind(sqlite3_stmt* statement, const std::vector<Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    // SQLite counts parameters from 1, so values[0] goes to index 1.
    const int index = static_cast<int>(i) + 1;
    const Value& value = values[i];
    int rc = SQLITE_OK;
    switch (value.kind) {
      case Value::kInteger:
        rc = sqlite3_bind_int64(statement, index, value.number);
        break;
      case Value::kText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes. The list that store() passes is a
        // temporary, gone before sqlite3_step runs, so a pointer into it would dangle.
        rc = sqlite3_bind_text(statement, index, value.text.data(),
                               static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
        break;
      case Value::kNull:
        rc = sqlite3_bind_null(statement, index);
        break;
    }
    if (rc != SQLITE_OK)
      return false;
  }
  return true;
}

std::u16string DbUtil::ColumnText(sqlite3_stmt* statement, int column) {
  // SQLite converts integers to text here: an id of 42 arrives as "42" and the row classes parse
  // it back. NULL and empty text cannot be told apart afterwards.
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text)
    return {};
  const char* chars = reinterpret_cast<const char*>(text);
  return Utf8ToWideString(std::string(chars, strlen(chars)));
}

bool DbUtil::Execute(sqlite3* db, const char* sql, const std::vector<Value>& values) {
  return Query(db, sql, values, nullptr);
}

// Rows reach the callback as they are stepped, so a query that fails half-way has already
// delivered the earlier ones. Without a callback the statement is still stepped to its end, which
// is how Execute uses it.
bool DbUtil::Query(sqlite3* db, const char* sql, const std::vector<Value>& values,
                   const RowCallback& row) {
  if (!db)
    return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK || !statement) {
    sqlite3_finalize(statement);
    return false;
  }
  bool ok = Bind(statement, values);
  while (ok) {
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE)
      break;
    if (rc != SQLITE_ROW) {
      ok = false;
      break;
    }
    if (row) {
      Row columns;
      const int count = sqlite3_column_count(statement);
      for (int i = 0; i < count; ++i)
        columns.push_back(ColumnText(statement, i));
      row(columns);
    }
  }
  sqlite3_finalize(statement);
  return ok;
}

// ---- Row classes -------------------------------------------------------------

const char* SchemaStore::createStmt() {
  return "CREATE TABLE IF NOT EXISTS Schema (Id integer PRIMARY KEY AUTOINCREMENT, "
         "Type text (16) NOT NULL, Version integer NOT NULL)";
}
const char* SchemaStore::selectStmt() { return "SELECT Type, Version FROM Schema"; }
const char* SchemaStore::insertStmt() { return "INSERT INTO Schema (Type, Version) VALUES (?, ?)"; }
void SchemaStore::selectCallback(const Row& row) {
  if (row.size() < 2)
    return;
  type = row[0];
  version = ParseInt64Id(row[1]);
}

const char* LoginStore::createStmt() {
  return "CREATE TABLE IF NOT EXISTS Login (Id integer PRIMARY KEY AUTOINCREMENT, "
         "UserId integer NOT NULL, SessionKey text (128), SecretKey text (128))";
}
const char* LoginStore::selectStmt() { return "SELECT UserId, SessionKey, SecretKey FROM Login"; }
const char* LoginStore::insertStmt() {
  return "INSERT INTO Login (UserId, SessionKey, SecretKey) VALUES (?, ?, ?)";
}
// Needs no WHERE because the table is kept to one row: SaveLoginLocked inserts when it found no
// user, and wipes the table before another user's row goes in.
const char* LoginStore::updateStmt() { return "UPDATE Login SET SessionKey = ?, SecretKey = ?"; }
void LoginStore::selectCallback(const Row& row) {
  if (row.size() < 3)
    return;
  userId = ParseInt64Id(row[0]);
  sessionKey = StoredKey(row[1]);
  secretKey = StoredKey(row[2]);
}

const char* RevisionStore::createStmt() {
  return "CREATE TABLE IF NOT EXISTS Revisions (Id integer PRIMARY KEY AUTOINCREMENT, "
         "DsObjectType text (16) NOT NULL, Revision integer NOT NULL)";
}
const char* RevisionStore::selectStmt() { return "SELECT DsObjectType, Revision FROM Revisions"; }
const char* RevisionStore::countStmt() {
  return "SELECT COUNT(*) FROM Revisions WHERE DsObjectType = ?";
}
const char* RevisionStore::insertStmt() {
  return "INSERT INTO Revisions (DsObjectType, Revision) VALUES (?, ?)";
}
const char* RevisionStore::updateStmt() {
  return "UPDATE Revisions SET Revision = ? WHERE DsObjectType = ?";
}
void RevisionStore::selectCallback(const Row& row) {
  if (row.size() < 2)
    return;
  objectType = row[0];
  revision = ParseInt64Id(row[1]);
  listInProgress = false;
}

const char* DsObjectStore::createStmt() {
  return "CREATE TABLE IF NOT EXISTS DsObjects (Id integer PRIMARY KEY AUTOINCREMENT, "
         "DsObjectId integer NOT NULL, DsObjectType text (16) NOT NULL, Tag text (32) NOT NULL, "
         "Val text NOT NULL)";
}
const char* DsObjectStore::createIndexStmt() {
  return "CREATE INDEX IF NOT EXISTS DsObjectId ON DsObjects (DsObjectId)";
}
// LoadObjects relies on the order: rows of one id have to be neighbours, or the object would come
// out in pieces. Type comes before id here, the reverse of the insert statement's parameters.
const char* DsObjectStore::selectStmt() {
  return "SELECT DsObjectType, DsObjectId, Tag, Val FROM DsObjects ORDER BY DsObjectId";
}
const char* DsObjectStore::deleteStmt() { return "DELETE FROM DsObjects WHERE DsObjectId = ?"; }
const char* DsObjectStore::prepareStmt() {
  return "INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES (?1, ?2, ?3, ?4)";
}
void DsObjectStore::Serialize(Archive& archive) {
  if (!value.empty())
    archive.AddText(tag, value);
}

// ---- The database ------------------------------------------------------------

DsObjectDb& DsObjectDb::Instance() {
  static DsObjectDb* instance = new DsObjectDb;
  return *instance;
}

DsObjectDb::DsObjectDb() {
  Open();
}

void DsObjectDb::Open() {
  DatabaseHandle handle;
  if (!AppData::Instance().OpenDataFile(handle, kDsObjectDbFileName)) {
    CloseDatabase(handle.db);
    return;
  }
  db = handle.db;
  CreateTables();
}

// The insert statement goes first, since a prepared statement that is still alive keeps SQLite
// from closing the connection. An open batch is not committed, so SQLite rolls its rows back.
void DsObjectDb::Close() {
  if (insertStatement)
    sqlite3_finalize(insertStatement);
  insertStatement = nullptr;
  inBatch = false;
  rowWritten = false;
  CloseDatabase(db);
}

void DsObjectDb::Reopen() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  Close();
  Open();
}

bool DsObjectDb::IsOpen() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  return db != nullptr;
}

void DsObjectDb::CreateTables() {
  DbUtil::Execute(db, SchemaStore::createStmt());
  DbUtil::Execute(db, LoginStore::createStmt());
  DbUtil::Execute(db, RevisionStore::createStmt());
  DbUtil::Execute(db, DsObjectStore::createStmt());
  DbUtil::Execute(db, DsObjectStore::createIndexStmt());
}

void DsObjectDb::Reset() {
  // The batch's insert statement names a table that is about to go.
  if (insertStatement) {
    sqlite3_finalize(insertStatement);
    insertStatement = nullptr;
  }
  for (const char* statement : kResetStatements)
    DbUtil::Execute(db, statement);
  CreateTables();
  // The batch goes on after the wipe; without a new statement store() would drop the rest of its
  // rows.
  if (inBatch)
    sqlite3_prepare_v2(db, DsObjectStore::prepareStmt(), -1, &insertStatement, nullptr);
}

void DsObjectDb::InsertSchemaRow(const SchemaStore& row) {
  if (SchemaRowsOn() && row.version != 0) {
    DbUtil::Execute(db, SchemaStore::insertStmt(),
                    {DbUtil::Value::Text(row.type), DbUtil::Value::Integer(row.version)});
  }
}

template <typename Store>
std::vector<Store> DsObjectDb::SelectAll() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  std::vector<Store> rows;
  DbUtil::Query(db, Store::selectStmt(), {}, [&](const DbUtil::Row& row) {
    rows.emplace_back();
    rows.back().selectCallback(row);
  });
  return rows;
}

std::vector<SchemaStore> DsObjectDb::LoadSchemaRows() {
  return SelectAll<SchemaStore>();
}

void DsObjectDb::CheckSchema(const SchemaStore& server) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  if (!db)
    return;
  const SchemaStore expected[] = {SchemaStore(kClientSchemaType, kClientSchemaVersion),
                                  SchemaStore(kServerSchemaType, server.version)};
  const std::vector<SchemaStore> stored = LoadSchemaRows();
  // Counts the wanted rows that are on file. With Client 204 and Server 7 stored, a server at 7
  // gives 2 and everything stays; a server at 8 gives 1 and a new file gives 0, and both lead to a
  // wipe and fresh rows.
  size_t matches = 0;
  for (const SchemaStore& want : expected) {
    for (const SchemaStore& have : stored) {
      if (want.type == have.type && want.version == have.version)
        ++matches;
    }
  }
  if (matches == std::size(expected))
    return;
  Reset();
  for (const SchemaStore& row : expected)
    InsertSchemaRow(row);
}

void DsObjectDb::SaveLogin(const LoginStore& store) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  SaveLoginLocked(store, false);
}

void DsObjectDb::SaveLoginLocked(const LoginStore& store, bool retried) {
  if (!db || !LoginRowOn() || store.userId == 0)
    return;
  LoginStore current;
  LoadLoginLocked(current);
  // With no session key on either side there is nothing to write. An empty key over a stored one
  // goes on, and the update sets the column to NULL.
  if (store.sessionKey.empty() && current.sessionKey.empty())
    return;
  if (current.userId != 0 && current.userId != store.userId) {
    // Another user's data must not survive into this user's session.
    Reset();
    // After the wipe the table is empty, so the second pass inserts. The flag ends the recursion
    // there, should the old row still be present.
    if (!retried)
      SaveLoginLocked(store, true);
    return;
  }
  if (current.userId == store.userId) {
    DbUtil::Execute(db, LoginStore::updateStmt(),
                    {ProtectedKey(store.sessionKey), ProtectedKey(store.secretKey)});
    return;
  }
  DbUtil::Execute(db, LoginStore::insertStmt(),
                  {DbUtil::Value::Integer(store.userId), ProtectedKey(store.sessionKey),
                   ProtectedKey(store.secretKey)});
}

void DsObjectDb::LoadLogin(LoginStore& store) {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  LoadLoginLocked(store);
}

void DsObjectDb::LoadLoginLocked(LoginStore& store) {
  DbUtil::Query(db, LoginStore::selectStmt(), {},
                [&](const DbUtil::Row& row) { store.selectCallback(row); });
}

void DsObjectDb::SaveRevision(const RevisionStore& row) {
  if (!ObjectRowsOn() || row.revision == 0)
    return;
  // Held from the count to the write: the table itself does not enforce one row per type, so two
  // threads that both counted 0 would both insert.
  std::lock_guard<std::recursive_mutex> hold(mutex);
  int64_t count = 0;
  DbUtil::Query(db, RevisionStore::countStmt(), {DbUtil::Value::Text(row.objectType)},
                [&](const DbUtil::Row& columns) {
                  if (!columns.empty())
                    count = ParseInt64Id(columns[0]);
                });
  if (count != 0) {
    DbUtil::Execute(db, RevisionStore::updateStmt(),
                    {DbUtil::Value::Integer(row.revision), DbUtil::Value::Text(row.objectType)});
  } else {
    DbUtil::Execute(db, RevisionStore::insertStmt(),
                    {DbUtil::Value::Text(row.objectType), DbUtil::Value::Integer(row.revision)});
  }
}

std::vector<RevisionStore> DsObjectDb::LoadRevisions() {
  return SelectAll<RevisionStore>();
}

// Begin does nothing inside an open batch, so consecutive objects share a transaction. Three
// objects and then null give one BEGIN, three Store calls and one COMMIT.
void DsObjectDb::WriteTask(const DsObjectPtr& object) {
  if (!object) {
    EndDsObjectsInserts();
    return;
  }
  BeginDsObjectsInserts();
  object->Store();
}

void DsObjectDb::BeginDsObjectsInserts() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  if (inBatch || !db)
    return;
  inBatch = true;
  DbUtil::Execute(db, "BEGIN");
  sqlite3_prepare_v2(db, DsObjectStore::prepareStmt(), -1, &insertStatement, nullptr);
}

void DsObjectDb::EndDsObjectsInserts() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  if (!inBatch)
    return;
  if (insertStatement)
    sqlite3_finalize(insertStatement);
  insertStatement = nullptr;
  DbUtil::Execute(db, "COMMIT");
  inBatch = false;
  rowWritten = false;
}

void DsObjectDb::store(const DsObjectStore& row) {
  if (!ObjectRowsOn())
    return;
  std::lock_guard<std::recursive_mutex> hold(mutex);
  // Rows offered outside a batch are dropped, yet StoreRows has already deleted the old ones by
  // then. With object rows on, an object must therefore be stored between Begin and End, as
  // WriteTask does.
  if (!inBatch || !insertStatement)
    return;
  if (DbUtil::Bind(insertStatement,
                   {DbUtil::Value::Integer(row.objectId), DbUtil::Value::Text(row.objectType),
                    DbUtil::Value::Text(row.tag), DbUtil::Value::Text(row.value)})) {
    sqlite3_step(insertStatement);
  }
  // A stepped statement takes no new bindings until it is reset. The reset keeps the old values,
  // so they are cleared separately.
  sqlite3_reset(insertStatement);
  sqlite3_clear_bindings(insertStatement);
  rowWritten = true;
}

// Matches by id alone, whatever the type, just as LoadObjects groups rows, so ids have to be
// distinct across types. Inside a batch the delete commits together with the inserts that follow
// it.
void DsObjectDb::DeleteObject(int64_t id) {
  if (!ObjectRowsOn())
    return;
  std::lock_guard<std::recursive_mutex> hold(mutex);
  DbUtil::Execute(db, DsObjectStore::deleteStmt(), {DbUtil::Value::Integer(id)});
}

void DsObjectDb::RetrieveAsync() {
  PostApplyDsObjects(LoadObjects(), false);
  ApplicationQueue()->Post([] { PollManager::Instance().OnTimer(); });
}

DsObjectList DsObjectDb::LoadObjects() {
  std::lock_guard<std::recursive_mutex> hold(mutex);
  DsObjectList objects;
  int64_t currentId = 0;
  std::u16string currentType;
  Archive archive(true);
  // Ends one object. The archive collects rows in storing mode and has to switch to loading before
  // the object can read it. It is emptied even when the type is unknown, so no entry leaks into
  // the next object.
  auto finish = [&] {
    if (!archive.empty() && !currentType.empty()) {
      if (DsObjectPtr object = DsObjectFactory::Create(currentType)) {
        archive.SetStoring(false);
        object->Serialize(archive);
        objects.push_back(std::move(object));
      }
    }
    archive.Clear();
    archive.SetStoring(true);
  };
  DbUtil::Query(db, DsObjectStore::selectStmt(), {}, [&](const DbUtil::Row& row) {
    if (row.size() < 4)
      return;
    DsObjectStore entry;
    entry.objectType = row[0];
    entry.objectId = ParseInt64Id(row[1]);
    entry.tag = row[2];
    entry.value = row[3];
    // A new id closes the object before it: with ids 5, 5, 9 the third row finishes object 5. A
    // currentId of 0 means that no row has come yet.
    if (currentId != 0 && currentId != entry.objectId)
      finish();
    entry.Serialize(archive);
    currentType = entry.objectType;
    currentId = entry.objectId;
  });
  // The last object, 9 in that example, has no later row to close it. With no rows the archive is
  // empty and nothing is made.
  finish();
  return objects;
}

// ---- Archive rows ------------------------------------------------------------

void Archive::StoreRows(int64_t object_id, const std::u16string& type_name) const {
  DsObjectDb& database = DsObjectDb::Instance();
  // Deleting first keeps tags the object no longer has from staying behind, and leaves a deleted
  // or memory-only object without rows.
  database.DeleteObject(object_id);
  if (ReadText(kDeletedTag) == u"true" || ReadText(kMemOnlyTag) == u"true")
    return;
  DsObjectStore row;
  row.objectId = object_id;
  row.objectType = type_name;
  for (const auto& [tag, value] : entries()) {
    // LocalId is left out because its counter starts again at 10000 in each process, so a stored
    // number could equal a new object's.
    if (value.kind != ArchiveValue::kText || tag == kLocalIdTag)
      continue;
    row.tag = tag;
    row.value = value.text;
    database.store(row);
  }
}

}  // namespace lumetra
