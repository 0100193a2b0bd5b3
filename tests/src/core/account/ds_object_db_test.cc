/*
 * Checks what DsObjectDb writes to its SQLite file and what it reads back: schema versions, the
 * login row with its protected keys, object rows and revisions. Each test drives the database on
 * the application thread, then looks at the file through a second connection opened by Rows or
 * changes it through Exec. Objects go through WriteBatch, which hands them to the store worker and
 * waits for it. Settings overrides switch the separate parts on or off, and Reopen shows what
 * survives in the file rather than in memory.
 */
#include "src/core/account/ds_object_db.h"

#include <string>
#include <vector>

#include <sqlite3.h>
#include <gtest/gtest.h>

#include "src/core/account/attachment.h"
#include "src/core/account/contact.h"
#include "src/core/account/data_protection.h"
#include "src/core/account/message.h"
#include "src/core/app/app_data.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/worker_pool.h"
#include "tests/src/core/account/account_fixture.h"
#include "tests/support/app_thread.h"
#include "tests/support/run_until_idle.h"

namespace lumetra {
namespace {

using ovtest::RunOnAppThread;

// The database is used on the application thread, as the login side uses
// it, and by the store worker for object batches.
class ObjectDatabase : public AccountTest {
 protected:
  // The base SetUp runs first, since the product paths are asked of AppData only once the fixture
  // is up. Both are kept as UTF-8, the encoding sqlite3_open_v2 expects for a file name.
  void SetUp() override {
    AccountTest::SetUp();
    RunOnAppThread([&] {
      path = WideToUtf8String(AppData::Instance().GetProductFilePath(kDsObjectDbFileName));
      keyPath = WideToUtf8String(AppData::Instance().GetProductFilePath(kUserKeyFileName));
    });
  }
  // The file as another program sees it.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    // The connection is opened without the create flag, so a missing file fails the check instead
    // of being replaced by an empty database.
    std::vector<std::vector<std::string>> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // On a failed prepare SQLite sets the statement to null, and finalizing null does nothing, so
    // both branches can share the cleanup.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
          const unsigned char* text = sqlite3_column_text(statement, i);
          // SQL NULL comes back as a null pointer, which std::string must not be built from. It is
          // turned into the word NULL, which keeps it apart from an empty string.
          row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
      }
    } else {
      // The marker row keeps a failed query from looking like an empty table: a test that expects
      // no rows would otherwise pass on a misspelt name.
      rows.push_back({"no table"});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  // The ASSERT leaves only this helper, not the calling test, so a caller goes on after a failed
  // open.
  void Exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
  static LoginStore Login(int64_t user, const std::u16string& session, const std::u16string& secret) {
    LoginStore store;
    store.userId = user;
    store.sessionKey = session;
    store.secretKey = secret;
    return store;
  }
  // Writes |objects| as one batch on the store worker, as the managers do.
  void WriteBatch(const DsObjectList& objects) {
    // Every task holds its own reference to its object, so the object lives until the worker has
    // written it.
    for (const DsObjectPtr& object : objects)
      GetStoreWorkerPool()->Post([object] { DsObjectDb::Instance().WriteTask(object); });
    // The null object ends the batch, so it has to be posted after the last real one. The flush
    // then waits for the worker; without it the checks on the file could run before the rows are
    // there.
    GetStoreWorkerPool()->Post([] { DsObjectDb::Instance().WriteTask(nullptr); });
    ovtest::FlushPool(GetStoreWorkerPool());
  }

  std::string path;
  std::string keyPath;
};

TEST_F(ObjectDatabase, SchemaCheckKeepsMatchingRowsAndWipesOnChange) {
  RunOnAppThread([&] {
    DsObjectDb& db = DsObjectDb::Instance();
    ASSERT_TRUE(db.IsOpen());
    EXPECT_TRUE(Rows("SELECT Type, Version FROM Schema").empty());
    // The first check finds an empty table and leaves one row for the client and one for the
    // server. The same server version later changes nothing, so the login row saved in between
    // stays.
    db.CheckSchema(SchemaStore(kServerSchemaType, 7));
    EXPECT_EQ(Rows("SELECT Type, Version FROM Schema"),
              (std::vector<std::vector<std::string>>{{"Client", "204"}, {"Server", "7"}}));
    db.SaveLogin(Login(5, u"s", u"k"));
    db.CheckSchema(SchemaStore(kServerSchemaType, 7));
    EXPECT_EQ(Rows("SELECT UserId FROM Login").size(), 1u);
    // A new server schema: everything stored goes.
    db.CheckSchema(SchemaStore(kServerSchemaType, 8));
    EXPECT_TRUE(Rows("SELECT UserId FROM Login").empty());
    EXPECT_EQ(Rows("SELECT Type, Version FROM Schema"),
              (std::vector<std::vector<std::string>>{{"Client", "204"}, {"Server", "8"}}));
    // An older client's schema row counts as a mismatch too.
    Exec("UPDATE Schema SET Version = 203 WHERE Type = 'Client'");
    db.SaveLogin(Login(5, u"s", u"k"));
    db.CheckSchema(SchemaStore(kServerSchemaType, 8));
    EXPECT_TRUE(Rows("SELECT UserId FROM Login").empty());
    // The wipe also puts the current client version back, so the next check with server version 8
    // would find both rows matching.
    EXPECT_EQ(Rows("SELECT Version FROM Schema WHERE Type = 'Client'")[0][0], "204");

    // With the setting off the table stays empty, so every check wipes.
    SetSettingOverride(u"DsObjectDb", u"Schema", u"false");
    db.CheckSchema(SchemaStore(kServerSchemaType, 9));
    EXPECT_TRUE(Rows("SELECT Type FROM Schema").empty());
    db.SaveLogin(Login(5, u"s", u"k"));
    // The version is the same 9 as in the check before. The login still goes, because no stored
    // row is there to match it.
    db.CheckSchema(SchemaStore(kServerSchemaType, 9));
    EXPECT_TRUE(Rows("SELECT UserId FROM Login").empty());
  });
}

TEST_F(ObjectDatabase, KeysAreStoredProtectedAndSurviveAReopen) {
  RunOnAppThread([&] {
    DsObjectDb& db = DsObjectDb::Instance();
    db.SaveLogin(Login(5, u"session-5", u"secret-5"));
    auto rows = Rows("SELECT UserId, SessionKey, SecretKey FROM Login");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "5");
    // The clear key must not appear anywhere in the stored text, not even as a part of it, so the
    // check searches instead of comparing for equality.
    EXPECT_EQ(rows[0][1].find("session-5"), std::string::npos);
    EXPECT_EQ(rows[0][2].find("secret-5"), std::string::npos);
    EXPECT_NE(rows[0][1], rows[0][2]);

    db.Reopen();
    LoginStore read;
    db.LoadLogin(read);
    EXPECT_EQ(read.userId, 5);
    EXPECT_EQ(read.sessionKey, u"session-5");
    EXPECT_EQ(read.secretKey, u"secret-5");

    // Another user's key file cannot open them: they read as their text.
    ForgetUserKeyForTesting();
    ASSERT_EQ(std::remove(keyPath.c_str()), 0);
    LoginStore other;
    db.LoadLogin(other);
    EXPECT_NE(other.sessionKey, u"session-5");
  });
}

TEST_F(ObjectDatabase, LoginRowRulesAndClearKeys) {
  RunOnAppThread([&] {
    DsObjectDb& db = DsObjectDb::Instance();
    // No user, or no keys on either side: nothing written.
    db.SaveLogin(Login(0, u"s", u"k"));
    // Empty keys are skipped here because no row holds keys yet. The same call further down, for
    // user 6 with stored keys, does write and clears them.
    db.SaveLogin(Login(5, u"", u""));
    EXPECT_TRUE(Rows("SELECT UserId FROM Login").empty());

    db.CheckSchema(SchemaStore(kServerSchemaType, 7));
    db.SaveLogin(Login(5, u"s5", u"k5"));
    // A second save for the same user replaces the row, so a changed session key leaves one row
    // and not two.
    db.SaveLogin(Login(5, u"s5b", u"k5"));
    EXPECT_EQ(Rows("SELECT UserId FROM Login").size(), 1u);
    // Another user: only their row is left, every other table emptied.
    db.SaveLogin(Login(6, u"s6", u"k6"));
    EXPECT_EQ(Rows("SELECT UserId FROM Login"), (std::vector<std::vector<std::string>>{{"6"}}));
    // The schema rows written above are gone as well, which shows that a change of user empties
    // more than the login table.
    EXPECT_TRUE(Rows("SELECT Type FROM Schema").empty());
    // Clearing the keys stores NULL.
    db.SaveLogin(Login(6, u"", u""));
    EXPECT_EQ(Rows("SELECT SessionKey, SecretKey FROM Login"),
              (std::vector<std::vector<std::string>>{{"NULL", "NULL"}}));
    // The store starts with foreign values so that a load which skipped NULL columns would show:
    // "x" and "y" would still be there.
    LoginStore read = Login(9, u"x", u"y");
    db.LoadLogin(read);
    EXPECT_EQ(read.userId, 6);
    EXPECT_TRUE(read.sessionKey.empty());
    EXPECT_TRUE(read.secretKey.empty());

    // A row written in the clear by an older client is still read.
    Exec("UPDATE Login SET SessionKey = 'plain-session', SecretKey = 'plain-secret'");
    db.LoadLogin(read);
    EXPECT_EQ(read.sessionKey, u"plain-session");
    EXPECT_EQ(read.secretKey, u"plain-secret");

    // With the setting off no login row is written.
    SetSettingOverride(u"DsObjectDb", u"Login", u"false");
    db.SaveLogin(Login(7, u"s7", u"k7"));
    // The row of user 6 stays, so with the setting off a save for another user does not wipe
    // either.
    EXPECT_EQ(Rows("SELECT UserId FROM Login"), (std::vector<std::vector<std::string>>{{"6"}}));
  });
}

TEST_F(ObjectDatabase, ObjectsAndRevisionsOnlyWithPersistenceOn) {
  RunOnAppThread([&] {
    auto contact = std::make_shared<Contact>();
    contact->set_id(3);
    contact->set_revision(1);
    contact->firstName = u"Ann";
    // Without an override objects are not persisted, so this batch and the revision after it leave
    // no rows. The same contact is written again once the setting is on.
    WriteBatch({contact});
    DsObjectDb::Instance().SaveRevision(RevisionStore(u"Contacts", 12));
    EXPECT_TRUE(Rows("SELECT Tag FROM DsObjects").empty());
    EXPECT_TRUE(Rows("SELECT Revision FROM Revisions").empty());

    SetSettingOverride(u"DsObjectDb", u"DsObjects", u"true");
    auto message = std::make_shared<Message>();
    message->set_id(5);
    message->set_revision(2);
    // The apostrophe would end a quoted literal early if the value were pasted into the SQL text
    // unescaped.
    message->body = u"it's me";
    message->recipientIds = {3, 4};
    auto gone = std::make_shared<Contact>();
    gone->set_id(8);
    gone->set_mem_only(true);
    WriteBatch({message, contact, gone});
    // No LocalId row; lists as several rows; the memory-only object none.
    EXPECT_EQ(Rows("SELECT DsObjectId, DsObjectType, Tag, Val FROM DsObjects WHERE DsObjectId = 5 "
                   "ORDER BY Tag, Val"),
              (std::vector<std::vector<std::string>>{{"5", "Message", "Body", "it's me"},
                                                     {"5", "Message", "Id", "5"},
                                                     {"5", "Message", "RecipientId", "3"},
                                                     {"5", "Message", "RecipientId", "4"},
                                                     {"5", "Message", "Revision", "2"},
                                                     {"5", "Message", "Status", "Unread"}}));
    EXPECT_TRUE(Rows("SELECT Tag FROM DsObjects WHERE DsObjectId = 8").empty());

    DsObjectDb::Instance().SaveRevision(RevisionStore(u"Contacts", 12));
    DsObjectDb::Instance().SaveRevision(RevisionStore(u"Contacts", 14));
    // A revision of 0 is not stored, and the second save for Contacts replaces the first, so one
    // row with 14 is left.
    DsObjectDb::Instance().SaveRevision(RevisionStore(u"Messages", 0));
    std::vector<RevisionStore> revisions = DsObjectDb::Instance().LoadRevisions();
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions[0].objectType, u"Contacts");
    EXPECT_EQ(revisions[0].revision, 14);

    // Back after a reopen, in id order, with new LocalIds.
    DsObjectDb::Instance().Reopen();
    DsObjectList loaded = DsObjectDb::Instance().LoadObjects();
    ASSERT_EQ(loaded.size(), 2u);
    // The message was written before the contact, yet the contact with id 3 is loaded ahead of the
    // message with id 5.
    auto read_contact = std::dynamic_pointer_cast<Contact>(loaded[0]);
    auto read_message = std::dynamic_pointer_cast<Message>(loaded[1]);
    ASSERT_TRUE(read_contact && read_message);
    EXPECT_EQ(read_contact->firstName, u"Ann");
    // A LocalId is not stored and holds for one run only, so nothing may keep one across a reopen;
    // the server id is the lasting name.
    EXPECT_NE(read_contact->local_id(), contact->local_id());
    EXPECT_EQ(read_message->recipientIds, (std::vector<int64_t>{3, 4}));
    EXPECT_EQ(read_message->body, u"it's me");

    // A deleted object loses its rows and gets none back.
    message->set_deleted(true);
    WriteBatch({message});
    EXPECT_TRUE(Rows("SELECT Tag FROM DsObjects WHERE DsObjectId = 5").empty());
  });
}

TEST_F(ObjectDatabase, StoredRowsFromOutsideLoseNothingElse) {
  RunOnAppThread([&] {
    SetSettingOverride(u"DsObjectDb", u"DsObjects", u"true");
    // Rows of an unknown type, an empty value and a value with a trailing
    // zero byte, as a damaged or foreign file may hold them.
    Exec("INSERT INTO DsObjects (DsObjectId, DsObjectType, Tag, Val) VALUES "
         "(2, 'Widget', 'Id', '2'), (3, 'Contact', 'Id', '3'), (3, 'Contact', 'Revision', '1'), "
         "(3, 'Contact', 'Firstname', ''), (3, 'Contact', 'Lastname', CAST(X'426F6200' AS TEXT)), "
         "(5, 'Contact', 'Id', '5'), (5, 'Contact', 'Rank', 'lots')");
    // The unknown type is passed over without stopping the load. Contact 5 has no Revision row and
    // is still returned.
    DsObjectList loaded = DsObjectDb::Instance().LoadObjects();
    ASSERT_EQ(loaded.size(), 2u);
    auto first = std::dynamic_pointer_cast<Contact>(loaded[0]);
    auto second = std::dynamic_pointer_cast<Contact>(loaded[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->id(), 3);
    EXPECT_EQ(first->lastName, u"Bob");
    EXPECT_TRUE(first->firstName.empty());
    EXPECT_EQ(second->id(), 5);
    // The text "lots" is no number, so the field reads as 0 and the rest of the contact is kept.
    EXPECT_EQ(second->rank, 0);
  });
}

TEST_F(ObjectDatabase, AFileThatIsNoDatabaseIsLeftAlone) {
  RunOnAppThread([&] {
    // The content lacks the header SQLite looks for. SQLite may report that only when it first
    // reads the file, so the later calls have to cope with failing statements too.
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    fputs("this is not an sqlite file, not even close............................", file);
    fclose(file);
    DsObjectDb& db = DsObjectDb::Instance();
    db.Reopen();
    db.SaveLogin(Login(5, u"s", u"k"));
    LoginStore read;
    db.LoadLogin(read);
    // Nothing could be read, so the store keeps the user id of 0 it was created with.
    EXPECT_EQ(read.userId, 0);
    EXPECT_TRUE(db.LoadObjects().empty());
    // No expectation follows: the call only has to return on a database it cannot use.
    db.CheckSchema(SchemaStore(kServerSchemaType, 7));
  });
}

}  // namespace
}  // namespace lumetra
