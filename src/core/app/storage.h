#pragma once

// The settings store: the SQLite file "prefs.sqlite" in the product data
// folder with three key/value tables. Stored preference groups keep their
// values in Prefs, the cookie jar in Cookies, the statistics code in Stats.
// Tables are named by the program only (Table), and every value is a bound
// parameter. Every operation on a store that is not open fails at once.
//
// Threading: the application thread only; no lock of its own. Other
// processes may open the same file; SQLite's locking and a 5 s busy timeout
// serialise them.

#include <string>

#include "src/core/app/property_group.h"
#include "src/core/app/sqlite_database.h"

namespace lumetra {

class Storage {
 public:
  enum Table { kPrefs, kCookies, kStats };

  // The process-wide store, created closed on first use; never destroyed.
  static Storage& Instance();
  // Closes and forgets the process-wide store (tests that change the user).
  static void ResetForTesting();

  Storage();
  virtual ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Opens (creating when missing) and prepares the tables; a failure leaves
  // the store closed. A newly created file receives the legacy values of
  // the browser storage.
  void Open();
  bool IsOpen() const { return database.db != nullptr; }
  int last_result() const { return database.lastResult; }

  // True when a row exists; |value| is cleared first (empty for NULL).
  bool Get(Table table, const std::u16string& group, const std::u16string& key,
           std::u16string& value);
  // Every row of |group| in SQLite's order; true when at least one was read.
  bool GetGroup(Table table, const std::u16string& group, PropertyList& rows);
  // Updates the row when one exists, else inserts it.
  bool Set(Table table, const std::u16string& group, const std::u16string& key,
           const std::u16string& value);
  // Inserts without looking for an existing row.
  bool Insert(Table table, const std::u16string& group, const std::u16string& key,
              const std::u16string& value);
  // Deletes the row; also true when there was none.
  bool Remove(Table table, const std::u16string& group, const std::u16string& key);

 private:
  DatabaseHandle database;
  const std::u16string fileName = u"prefs.sqlite";
};

// The stored download-partner id when it is exactly 12 characters long,
// else "000000000001".
std::u16string GetDownloadPartnerId();

}  // namespace lumetra
