#pragma once

// The per-user object database "orvella_dsobjects_sqlite3.db": the login row
// (user id and the session's two keys, stored protected), the client and
// server schema numbers, and, when object persistence is on (setting
// DsObjectDb/DsObjects), the data-service objects as tag/value rows with the
// last revision seen per type. The stored schema is checked at every
// (re)authentication; a different number or another user's login wipes and
// recreates everything. Each table has a row class; every value in a
// statement is a bound parameter.
//
// Threading: the application thread (login, schema, revisions of non-List
// replies) and the store worker (object batches, retrieval, revisions of
// List replies) share one connection. One mutex serialises the operations;
// a batch spans several store-worker tasks, so statements of the
// application thread may run inside an open batch and commit with it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "src/core/account/ds_object.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumetra {

inline constexpr char16_t kDsObjectDbFileName[] = u"orvella_dsobjects_sqlite3.db";
inline constexpr int64_t kClientSchemaVersion = 204;
inline constexpr char16_t kClientSchemaType[] = u"Client";
inline constexpr char16_t kServerSchemaType[] = u"Server";

// The statement utilities every row class shares. A value is bound as a
// 64-bit integer, as UTF-8 text, or as NULL.
class DbUtil {
 public:
  struct Value {
    enum Kind { kInteger, kText, kNull };
    static Value Integer(int64_t number) { return {kInteger, number, {}}; }
    static Value Text(const std::u16string& text);
    static Value Null() { return {kNull, 0, {}}; }
    Kind kind = kNull;
    int64_t number = 0;
    std::string text;
  };
  using Row = std::vector<std::u16string>;
  using RowCallback = std::function<void(const Row&)>;

 protected:
  // Runs one statement; false when it fails (the error is dropped).
  static bool Execute(sqlite3* db, const char* sql, const std::vector<Value>& values = {});
  // Runs a query; each row's columns come as text (NULL as empty).
  static bool Query(sqlite3* db, const char* sql, const std::vector<Value>& values,
                    const RowCallback& row);
  static bool Bind(sqlite3_stmt* statement, const std::vector<Value>& values);
  // A column as zero-terminated UTF-8 text; NULL gives the empty text.
  static std::u16string ColumnText(sqlite3_stmt* statement, int column);
  friend class DsObjectDb;
};

class Persistable : public DbUtil {
 public:
  virtual ~Persistable() = default;
};

class SchemaStore : public Persistable {
 public:
  SchemaStore() = default;
  SchemaStore(std::u16string schema_type, int64_t schema_version)
      : type(std::move(schema_type)), version(schema_version) {}
  static const char* createStmt();
  static const char* selectStmt();
  static const char* insertStmt();
  void selectCallback(const Row& row);

  std::u16string type;
  int64_t version = 0;
};

class LoginStore : public Persistable {
 public:
  static const char* createStmt();
  static const char* selectStmt();
  static const char* insertStmt();
  static const char* updateStmt();
  void selectCallback(const Row& row);
  // A user id and both keys.
  bool IsComplete() const { return userId != 0 && !sessionKey.empty() && !secretKey.empty(); }

  int64_t userId = 0;
  std::u16string sessionKey;
  std::u16string secretKey;
};

class RevisionStore : public Persistable {
 public:
  RevisionStore() = default;
  RevisionStore(std::u16string type, int64_t number, bool in_progress = false)
      : objectType(std::move(type)), revision(number), listInProgress(in_progress) {}
  static const char* createStmt();
  static const char* selectStmt();
  static const char* countStmt();
  static const char* insertStmt();
  static const char* updateStmt();
  void selectCallback(const Row& row);

  std::u16string objectType;
  int64_t revision = 0;
  bool listInProgress = false;  // not stored
};

// One tag/value row of an object; as Serializable it adds its entry to the
// archive that collects one object's rows.
class DsObjectStore : public Persistable, public Serializable {
 public:
  static const char* createStmt();
  static const char* createIndexStmt();
  static const char* selectStmt();
  static const char* deleteStmt();
  static const char* prepareStmt();
  void Serialize(Archive& archive) override;

  int64_t objectId = 0;
  std::u16string objectType;
  std::u16string tag;
  std::u16string value;
};

class DsObjectDb {
 public:
  // Opens the file and creates the tables on first use, which must be on
  // the application thread (the product folder is worked out there).
  static DsObjectDb& Instance();

  // Closes the connection and opens the file at the current product path
  // again, as a new process would (tests that change the user).
  void Reopen();
  bool IsOpen();

  // Wipes everything unless the stored rows are ("Client", 204) and the
  // given server row.
  void CheckSchema(const SchemaStore& server);
  // Writes the login row with both keys protected; another user's row
  // wipes everything first.
  void SaveLogin(const LoginStore& store);
  // Fills |store| from the login row; no row leaves it as it is.
  void LoadLogin(LoginStore& store);
  void SaveRevision(const RevisionStore& row);
  std::vector<RevisionStore> LoadRevisions();
  std::vector<SchemaStore> LoadSchemaRows();

  // Store worker: with an object, opens the batch when none is open and
  // stores the object; without, ends the batch.
  void WriteTask(const DsObjectPtr& object);
  void BeginDsObjectsInserts();
  void EndDsObjectsInserts();
  // One object row, inside a batch with persistence on.
  void store(const DsObjectStore& row);
  void DeleteObject(int64_t id);
  // Store worker: loads the stored objects, hands them to the managers and
  // has a poll follow at once.
  void RetrieveAsync();
  // The stored objects, one per id, in id order; rows of an unregistered
  // type give none.
  DsObjectList LoadObjects();

  bool row_written() const { return rowWritten; }

 private:
  DsObjectDb();
  void Open();
  void Close();
  void CreateTables();
  // Drops every table and the index and creates them again.
  void Reset();
  void InsertSchemaRow(const SchemaStore& row);
  void SaveLoginLocked(const LoginStore& store, bool retried);
  // Every row of a row class's table, through its select statement.
  template <typename Store>
  std::vector<Store> SelectAll();
  void LoadLoginLocked(LoginStore& store);

  std::recursive_mutex mutex;
  sqlite3* db = nullptr;
  sqlite3_stmt* insertStatement = nullptr;
  bool inBatch = false;
  bool rowWritten = false;
};

}  // namespace lumetra
