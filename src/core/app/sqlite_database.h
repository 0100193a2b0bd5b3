#pragma once

// The thin SQLite layer under the settings store: a connection with its last
// result code, statement texts made by SQLite's formatter, and cursors over
// the rows of a query. Table and column names go into statement texts only
// from the program's own constants; every value is a bound parameter.

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumetra {

struct DatabaseHandle {
  sqlite3* db = nullptr;
  int lastResult = 0;
};

// One statement text built with SQLite's formatter (for identifiers only).
class SqlText {
 public:
  SqlText() = default;
  ~SqlText() { Release(); }
  SqlText(const SqlText&) = delete;
  SqlText& operator=(const SqlText&) = delete;

  // Frees any previous text and builds the new one.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Release();
  const char* get() const { return text_; }

 private:
  char* text_ = nullptr;
};

// The rows of a query. The statement is finalized when the cursor goes or
// when stepping ends in an error.
class QueryCursor {
 public:
  QueryCursor(DatabaseHandle& database, sqlite3_stmt* statement);
  ~QueryCursor();
  QueryCursor(const QueryCursor&) = delete;
  QueryCursor& operator=(const QueryCursor&) = delete;

  bool done() const { return done_; }
  int column_count() const { return columnCount_; }

  // The column of the current row as text; |fallback| for a NULL column or
  // a column index out of range (which also sets the last result to
  // SQLITE_RANGE). Always true.
  bool ReadText(int column, std::u16string& out, const std::u16string& fallback);
  // Moves to the next row; false when there is none or stepping failed.
  bool Next();

 private:
  friend bool RunQuery(DatabaseHandle&, const char*, const std::vector<std::string>&,
                       std::shared_ptr<QueryCursor>&);
  bool Step();

  DatabaseHandle& database_;
  sqlite3_stmt* statement_;
  bool done_ = true;
  int columnCount_ = 0;
};

// Prepares |statement| with |values| bound to its parameters in order and
// takes the first step. True with a cursor when the step gave a row or
// finished; false (the code in lastResult) otherwise.
bool RunQuery(DatabaseHandle& database, const char* statement,
              const std::vector<std::string>& values, std::shared_ptr<QueryCursor>& cursor);

// Runs a statement that returns no rows (CREATE, UPDATE, INSERT, DELETE);
// true exactly when SQLite reports success.
bool ExecuteStatement(DatabaseHandle& database, const char* statement,
                      const std::vector<std::string>& values = {});

// Closes the connection when open and nulls the slot.
void CloseDatabase(sqlite3*& slot);

}  // namespace lumetra
