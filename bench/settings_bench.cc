// The settings store: a write-through preference write (one SQLite
// statement pair) against a cached preference read, and the raw SQLite
// upsert for comparison.

#include <string>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "src/core/app/app_data.h"
#include "src/core/app/preferences.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/storage.h"
#include "src/core/app/string_utils.h"
#include "tests/support/fresh_profile.h"

namespace {

void BM_PreferenceWrite(benchmark::State& state) {
  ovtest::FreshProfile profile;
  profile.OpenSettings();
  lumetra::StoredPropertyGroup& config = *lumetra::SharedServiceMgr::Instance().localConfig;
  // The written number runs 0 to 7 and starts over, so each write carries a different value from
  // the one before it: the eighth stores 7, the ninth 0 again.
  int i = 0;
  for (auto _ : state)
    config.Set(u"com.orvella.wall.rows", lumetra::IntToWString(i++ % 8),
               lumetra::PropertyGroup::kChangeUser);
}
BENCHMARK(BM_PreferenceWrite);

void BM_CachedTypedRead(benchmark::State& state) {
  ovtest::FreshProfile profile;
  profile.OpenSettings();
  float value = 0;
  for (auto _ : state) {
    lumetra::GetFloatPreference(u"com.orvella.wall.tilt", value);
    // Counts as a use of the result, so the compiler cannot treat the read as dead.
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_CachedTypedRead);

void BM_RawSqliteUpsert(benchmark::State& state) {
  ovtest::FreshProfile profile;
  std::string path = lumetra::WideToUtf8String(
      lumetra::AppData::Instance().GetProductFilePath(u"raw.sqlite"));
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "CREATE TABLE Prefs (GroupName TEXT, KeyName TEXT, Value BLOB, "
               "PRIMARY KEY(GroupName, KeyName))", nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  // Prepared once, so the loop pays only for binding, stepping and resetting. Both key columns are
  // constants, so each later step replaces the same row and the table does not grow.
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO Prefs VALUES ('LocalConfig', 'rows', ?)", -1,
                     &stmt, nullptr);
  int i = 0;
  for (auto _ : state) {
    std::string value = std::to_string(i++ % 8);
    // SQLITE_TRANSIENT has SQLite copy the bytes: the binding outlives this iteration's string.
    sqlite3_bind_text(stmt, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    // A stepped statement must be reset before its parameter can be bound again.
    sqlite3_reset(stmt);
  }
  // The statement goes first, since sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteUpsert);

}  // namespace
