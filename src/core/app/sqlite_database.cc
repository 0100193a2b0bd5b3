/*
 * Runs SQL texts against a DatabaseHandle. RunQuery and ExecuteStatement both start with Prepare,
 * which compiles the text and binds the values. RunQuery then gives the statement to a
 * QueryCursor, which steps it, serves column reads and finalizes it, while ExecuteStatement steps
 * to the end and finalizes its own. A cursor writes its result codes through a reference to the
 * handle, so it must not outlive it.
 */
#include "src/core/app/sqlite_database.h"

#include <stdarg.h>

#include <sqlite3.h>

#include "src/core/app/string_utils.h"

namespace lumetra {

void SqlText::Format(const char* format, ...) {
  // The old text is freed before the arguments are read, so none of them may point into it. When
  // SQLite is out of memory text_ becomes null, which Prepare rejects.
  Release();
  va_list args;
  va_start(args, format);
  text_ = sqlite3_vmprintf(format, args);
  va_end(args);
}

void SqlText::Release() {
  if (text_)
    sqlite3_free(text_);
  text_ = nullptr;
}

QueryCursor::QueryCursor(DatabaseHandle& database, sqlite3_stmt* statement)
    : database_(database),
      statement_(statement),
      columnCount_(statement ? sqlite3_column_count(statement) : 0) {}

QueryCursor::~QueryCursor() {
  if (statement_)
    sqlite3_finalize(statement_);
}

bool QueryCursor::Step() {
  if (!statement_) {
    done_ = true;
    return false;
  }
  int rc = sqlite3_step(statement_);
  database_.lastResult = rc;
  if (rc == SQLITE_ROW) {
    done_ = false;
    return true;
  }
  done_ = true;
  if (rc != SQLITE_DONE) {
    // The statement is finalized here on an error, and the null keeps the destructor from
    // finalizing it twice.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    return false;
  }
  return true;
}

bool QueryCursor::Next() {
  // Step also returns true on reaching the end, hence the second look at done_. The first look
  // keeps a finished statement from being stepped again, which would restart it.
  return !done_ && Step() && !done_;
}

bool QueryCursor::ReadText(int column, std::u16string& out, const std::u16string& fallback) {
  if (column < 0 || column >= columnCount_ || !statement_ || done_) {
    database_.lastResult = SQLITE_RANGE;
    out = fallback;
    return true;
  }
  if (sqlite3_column_type(statement_, column) == SQLITE_NULL) {
    out = fallback;
    return true;
  }
  // The length comes from SQLite, so values holding a zero character read
  // back whole.
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  // Asked after sqlite3_column_text, so that it counts the bytes of the UTF-8 form.
  int bytes = sqlite3_column_bytes(statement_, column);
  out = Utf8ToWideString(std::string(text ? text : "", text ? bytes : 0));
  return true;
}

namespace {

bool Prepare(DatabaseHandle& database, const char* statement,
             const std::vector<std::string>& values, sqlite3_stmt** out) {
  *out = nullptr;
  if (!database.db || !statement) {
    database.lastResult = SQLITE_MISUSE;
    return false;
  }
  database.lastResult = sqlite3_prepare_v2(database.db, statement, -1, out, nullptr);
  if (database.lastResult != SQLITE_OK || !*out)
    return false;
  for (size_t i = 0; i < values.size(); ++i) {
    // Parameters count from 1, so values[0] goes to the first question mark. SQLITE_TRANSIENT
    // makes SQLite copy the text, because a cursor may step after the caller's vector is gone.
    database.lastResult = sqlite3_bind_text(*out, static_cast<int>(i + 1), values[i].data(),
                                            static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
    if (database.lastResult != SQLITE_OK) {
      sqlite3_finalize(*out);
      *out = nullptr;
      return false;
    }
  }
  return true;
}

}  // namespace

bool RunQuery(DatabaseHandle& database, const char* statement,
              const std::vector<std::string>& values, std::shared_ptr<QueryCursor>& cursor) {
  cursor.reset();
  sqlite3_stmt* prepared = nullptr;
  if (!Prepare(database, statement, values, &prepared))
    return false;
  auto made = std::make_shared<QueryCursor>(database, prepared);
  if (!made->Step())
    return false;
  cursor = std::move(made);
  return true;
}

bool ExecuteStatement(DatabaseHandle& database, const char* statement,
                      const std::vector<std::string>& values) {
  sqlite3_stmt* prepared = nullptr;
  if (!Prepare(database, statement, values, &prepared))
    return false;
  int rc;
  do {
    rc = sqlite3_step(prepared);
  } while (rc == SQLITE_ROW);
  sqlite3_finalize(prepared);
  // Success is reported as SQLITE_OK here, whereas a successful RunQuery leaves SQLITE_ROW or
  // SQLITE_DONE in lastResult.
  database.lastResult = rc == SQLITE_DONE ? SQLITE_OK : rc;
  return rc == SQLITE_DONE;
}

void CloseDatabase(sqlite3*& slot) {
  if (slot)
    sqlite3_close_v2(slot);
  slot = nullptr;
}

}  // namespace lumetra
