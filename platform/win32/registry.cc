/*
 * Implements the registry calls on two SQLite tables, one for key paths and one for values.
 * Opening or creating a key resolves handle and sub key to a file and a path, makes the folders
 * and the store if needed, and returns a handle that owns its own connection. The value calls
 * convert the name to UTF-8 and run one statement through WithKeyDatabase, which uses the handle's
 * connection or, for the predefined root, a temporary one. Each handle obtained from an open or
 * create call must go back through RegCloseKey.
 */
#include "platform/win32/registry.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/win32/text.h"

// An open key. HKEY_CURRENT_USER is a plain constant that points to no such object, so
// IsPredefined must be asked before a handle is dereferenced.
struct HKEY__ {
  std::string file;
  std::string path;  // UTF-8, components joined by backslashes
  sqlite3* db = nullptr;
};

namespace ovp {
namespace {

std::atomic<bool> g_protected_mode{false};

// How long a statement waits for another connection's lock before it fails.
constexpr int kBusyTimeoutMs = 5000;

bool IsPredefined(HKEY key) {
  return key == HKEY_CURRENT_USER;
}

std::string EnvFolder(const char* name) {
  const char* value = getenv(name);
  // Relative values are ignored, as the XDG base-directory rules say.
  if (!value || value[0] != '/')
    return {};
  return value;
}

// Empty when neither the config home nor HOME is usable, so the store is
// never put at the file-system root.
std::string StoreFolder() {
  std::string config = EnvFolder("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = EnvFolder("HOME");
    if (home.empty() || home == "/")
      return {};
    config = home + "/.config";
  }
  return config + "/orvella";
}

// Tries to create first and looks afterwards, so a folder that another process makes at the same
// moment counts as success. An existing non-folder fails.
bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0)
    return true;
  struct stat st;
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  // Starts at 1 to skip the leading slash: "/home/u" makes "/home", then "/home/u".
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      if (!MakeFolder(path.substr(0, pos)))
        return false;
    }
  }
  return true;
}

bool NameToUtf8(LPCWSTR name, std::string& out) {
  // A null name is the same as an empty one: the key itself as a sub key, the unnamed value as a
  // value name.
  if (!name) {
    out.clear();
    return true;
  }
  return Utf16ToUtf8(name, out);
}

// Joins |sub| to |base|, dropping empty components ("a\\\\b\\" is "a\\b").
std::string JoinPath(const std::string& base, const std::string& sub) {
  std::string out = base;
  size_t start = 0;
  while (start <= sub.size()) {
    size_t end = sub.find('\\', start);
    if (end == std::string::npos)
      end = sub.size();
    if (end > start) {
      if (!out.empty())
        out += '\\';
      out.append(sub, start, end - start);
    }
    // When no backslash is left, end is sub.size(), so start passes the size and the loop ends. An
    // empty |sub| leaves |base| unchanged.
    start = end + 1;
  }
  return out;
}

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* OpenStore(const std::string& file) {
  // Created private before SQLite opens it; SQLite gives its journal the
  // same mode.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return nullptr;
  close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite can hand back a connection even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // NOCASE on the columns is what makes paths and names compare without ASCII case in the queries
  // below, which do no folding themselves. The primary key on (Path, Name) is what lets
  // RegSetValueExW replace an existing value.
  if (!Exec(db,
            "CREATE TABLE IF NOT EXISTS RegistryKeys (Path TEXT NOT NULL COLLATE NOCASE "
            "PRIMARY KEY)") ||
      !Exec(db,
            "CREATE TABLE IF NOT EXISTS RegistryValues (Path TEXT NOT NULL COLLATE NOCASE, "
            "Name TEXT NOT NULL COLLATE NOCASE, Type INTEGER NOT NULL, Data BLOB NOT NULL, "
            "PRIMARY KEY(Path, Name))")) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

// Owns one prepared statement. A failed prepare leaves stmt null, which callers test before they
// bind or step.
struct Statement {
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~Statement() { sqlite3_finalize(stmt); }
  void BindText(int i, const std::string& s) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string such as AddKeyPath's
    // substr may be passed.
    sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  sqlite3_stmt* stmt = nullptr;
};

bool KeyExists(sqlite3* db, const std::string& path) {
  // The empty path is the root, which exists without a row.
  if (path.empty())
    return true;
  Statement s(db, "SELECT 1 FROM RegistryKeys WHERE Path = ?");
  if (!s.stmt)
    return false;
  s.BindText(1, path);
  return sqlite3_step(s.stmt) == SQLITE_ROW;
}

bool AddKeyPath(sqlite3* db, const std::string& path) {
  // Every parent exists with its child, as in the registry.
  for (size_t pos = 0; pos <= path.size(); ++pos) {
    // Cuts at each backslash and at the end: "Software\ovp" inserts "Software", then
    // "Software\ovp". Parents already present are ignored by the insert and still step to
    // SQLITE_DONE.
    if (pos != path.size() && path[pos] != '\\')
      continue;
    Statement s(db, "INSERT OR IGNORE INTO RegistryKeys (Path) VALUES (?)");
    if (!s.stmt)
      return false;
    s.BindText(1, path.substr(0, pos));
    if (sqlite3_step(s.stmt) != SQLITE_DONE)
      return false;
  }
  return true;
}

// Resolves |key| + |subKey| to a file and a path; false for a bad handle.
bool Resolve(HKEY key, LPCWSTR subKey, std::string& file, std::string& path) {
  std::string sub;
  if (!NameToUtf8(subKey, sub))
    return false;
  // The store's place is worked out from the environment for the predefined root only. An open key
  // keeps the file it was opened with, so its sub keys stay in the same store if the environment
  // changes.
  if (IsPredefined(key)) {
    std::string folder = StoreFolder();
    if (folder.empty())
      return false;
    file = folder + "/registry.sqlite";
    path = JoinPath("", sub);
    return true;
  }
  if (!key)
    return false;
  file = key->file;
  path = JoinPath(key->path, sub);
  return true;
}

// Shared by create and open, which differ only when the key is absent. |*result| is cleared first,
// so it is null after each later failure.
LSTATUS OpenOrCreate(HKEY key, LPCWSTR subKey, bool create, HKEY* result, DWORD* disposition) {
  if (!result)
    return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::string file, path;
  // For an open key, Resolve fails only on a name that does not convert, hence the
  // invalid-parameter code. Failures with the predefined root or a null handle are reported as a
  // bad handle.
  if (!Resolve(key, subKey, file, path))
    return IsPredefined(key) || !key ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER;
  std::string folder = file.substr(0, file.rfind('/'));
  if (!MakeFolders(folder))
    return ERROR_ACCESS_DENIED;
  // Each opened key gets a new connection, even below a key that is already open, so closing one
  // does not affect the other.
  sqlite3* db = OpenStore(file);
  if (!db)
    return ERROR_CANTOPEN;
  bool existed = KeyExists(db, path);
  if (!existed) {
    if (!create) {
      sqlite3_close_v2(db);
      return ERROR_FILE_NOT_FOUND;
    }
    if (!AddKeyPath(db, path)) {
      sqlite3_close_v2(db);
      return ERROR_CANTWRITE;
    }
  }
  if (disposition)
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  HKEY opened = new HKEY__;
  opened->file = file;
  opened->path = path;
  opened->db = db;
  *result = opened;
  return ERROR_SUCCESS;
}

// Open handles only; predefined roots are opened per call.
sqlite3* DatabaseOf(HKEY key, HKEY* temporary) {
  *temporary = nullptr;
  if (!key)
    return nullptr;
  if (IsPredefined(key)) {
    // With a null sub key the path is empty and counts as existing, so this opens the store
    // without adding a key row.
    if (OpenOrCreate(key, nullptr, true, temporary, nullptr) != ERROR_SUCCESS)
      return nullptr;
    return (*temporary)->db;
  }
  return key->db;
}

// Runs |body| on the database and key path of |key| (a predefined root is
// opened for the call and closed after it).
template <typename Body>
LSTATUS WithKeyDatabase(HKEY key, Body body) {
  HKEY temporary;
  sqlite3* db = DatabaseOf(key, &temporary);
  // A store that cannot be opened for the predefined root also ends here, as the reason from
  // OpenOrCreate is not passed on.
  if (!db)
    return ERROR_INVALID_HANDLE;
  const std::string path = IsPredefined(key) ? std::string() : key->path;
  // The statement inside |body| is finalized when it returns, before the temporary connection is
  // closed.
  LSTATUS status = body(db, path);
  if (temporary)
    RegCloseKey(temporary);
  return status;
}

}  // namespace

void SetProtectedModeProcess(bool on) {
  g_protected_mode = on;
}

}  // namespace ovp

// Class, options, access rights and security are not used; keys are always stored in the file.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, WCHAR*, DWORD, REGSAM, void*,
                        HKEY* result, DWORD* disposition) {
  return ovp::OpenOrCreate(key, subKey, true, result, disposition);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
  return ovp::OpenOrCreate(key, subKey, false, result, nullptr);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
  // Without |dataSize| the capacity of |data| would be unknown. Both may be null to ask only for
  // the type or for existence.
  if (data && !dataSize)
    return ERROR_INVALID_PARAMETER;
  std::string name;
  if (!ovp::NameToUtf8(valueName, name))
    return ERROR_INVALID_PARAMETER;
  return ovp::WithKeyDatabase(key, [&](sqlite3* db, const std::string& path) -> LSTATUS {
    ovp::Statement s(db, "SELECT Type, Data FROM RegistryValues WHERE Path = ? AND Name = ?");
    if (!s.stmt)
      return ERROR_CANTREAD;
    s.BindText(1, path);
    s.BindText(2, name);
    int rc = sqlite3_step(s.stmt);
    if (rc == SQLITE_DONE)
      return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
      return ERROR_CANTREAD;
    // SQLite returns null for a zero-length blob, so the copy below is skipped when the size is 0.
    // The pointer lasts only as long as the statement's row, so the bytes are copied out here.
    const void* blob = sqlite3_column_blob(s.stmt, 1);
    DWORD size = static_cast<DWORD>(sqlite3_column_bytes(s.stmt, 1));
    if (type)
      *type = static_cast<DWORD>(sqlite3_column_int64(s.stmt, 0));
    LSTATUS status = ERROR_SUCCESS;
    if (data) {
      // |*dataSize| is the capacity on entry and the value's size on return. A 4-byte buffer for a
      // 10-byte value stays untouched, and the call gives ERROR_MORE_DATA with 10.
      if (*dataSize < size)
        status = ERROR_MORE_DATA;
      else if (size)
        std::memcpy(data, blob, size);
    }
    if (dataSize)
      *dataSize = size;
    return status;
  });
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
  if (!data && dataSize)
    return ERROR_INVALID_PARAMETER;
  std::string name;
  if (!ovp::NameToUtf8(valueName, name))
    return ERROR_INVALID_PARAMETER;
  return ovp::WithKeyDatabase(key, [&](sqlite3* db, const std::string& path) -> LSTATUS {
    ovp::Statement s(db,
                     "INSERT OR REPLACE INTO RegistryValues (Path, Name, Type, Data) "
                     "VALUES (?, ?, ?, ?)");
    if (!s.stmt)
      return ERROR_CANTWRITE;
    s.BindText(1, path);
    s.BindText(2, name);
    sqlite3_bind_int64(s.stmt, 3, type);
    // A zero-length blob, not NULL, for an empty value.
    sqlite3_bind_blob(s.stmt, 4, data ? static_cast<const void*>(data) : "", dataSize,
                      SQLITE_TRANSIENT);
    return sqlite3_step(s.stmt) == SQLITE_DONE ? ERROR_SUCCESS : ERROR_CANTWRITE;
  });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  std::string name;
  if (!ovp::NameToUtf8(valueName, name))
    return ERROR_INVALID_PARAMETER;
  return ovp::WithKeyDatabase(key, [&](sqlite3* db, const std::string& path) -> LSTATUS {
    ovp::Statement s(db, "DELETE FROM RegistryValues WHERE Path = ? AND Name = ?");
    if (!s.stmt)
      return ERROR_CANTWRITE;
    s.BindText(1, path);
    s.BindText(2, name);
    if (sqlite3_step(s.stmt) != SQLITE_DONE)
      return ERROR_CANTWRITE;
    // A delete that matches no row still steps to SQLITE_DONE; only the change count tells that
    // the value was absent.
    return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key)
    return ERROR_INVALID_HANDLE;
  // The predefined root owns no connection or memory, so there is nothing to release.
  if (ovp::IsPredefined(key))
    return ERROR_SUCCESS;
  sqlite3_close_v2(key->db);
  delete key;
  return ERROR_SUCCESS;
}

HRESULT IEGetWriteableHKCU(HKEY* result) {
  if (!result)
    return E_POINTER;
  *result = nullptr;
  if (!ovp::g_protected_mode)
    return E_FAIL;
  // Keys that a protected-mode browser may write live under this key of the
  // per-user root.
  static const char16_t kPath[] = u"Software\\ovp\\ProtectedModeRoot";
  // Creates the key on first use and opens it afterwards. The caller owns the handle, and registry
  // error codes all become E_FAIL.
  return RegCreateKeyExW(HKEY_CURRENT_USER, kPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, result, nullptr) == ERROR_SUCCESS
             ? S_OK
             : E_FAIL;
}

HRESULT IEIsProtectedModeProcess(BOOL* result) {
  if (!result)
    return E_POINTER;
  *result = ovp::g_protected_mode ? 1 : 0;
  return S_OK;
}
