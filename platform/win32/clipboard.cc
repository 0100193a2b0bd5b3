/*
 * Hands out handles to zeroed memory blocks and maps clipboard formats to those handles, all under
 * one mutex. A caller fills a block through GlobalLock, opens the clipboard and passes the block
 * to SetClipboardData; from then on the clipboard frees it when the format is replaced or emptied.
 * The clipboard is held by a thread, not by a window: emptying, reading and setting fail on a
 * thread that does not have it open, while asking whether a format is available does not need it
 * open.
 */
#include "platform/win32/clipboard.h"

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/sync.h"

namespace ovp {
namespace {

struct Block {
  std::vector<uint8_t> bytes;
  int locks = 0;
};

struct Clipboard {
  std::mutex mutex;
  std::map<HGLOBAL, Block> blocks;
  uintptr_t next = 0x70000;
  DWORD open_thread = 0;
  std::map<UINT, HGLOBAL> formats;
};

Clipboard& State() {
  static auto* clipboard = new Clipboard();
  return *clipboard;
}

// The caller holds the mutex, which is not recursive, so GlobalFree cannot be used in its place.
void FreeLocked(Clipboard& c, HGLOBAL memory) {
  c.blocks.erase(memory);
}

}  // namespace
}  // namespace ovp

using ovp::State;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  (void)flags;  // blocks are always zeroed
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Handles are steps of a counter, not addresses: the first is 0x70008, and a freed one is not
  // handed out again, so a stale handle simply fails the lookup.
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(c.next += 8);
  // A request for zero bytes gets one, so that GlobalLock has an address to return.
  c.blocks[handle].bytes.assign(bytes ? bytes : 1, 0);
  return handle;
}

void* GlobalLock(HGLOBAL memory) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.blocks.find(memory);
  if (it == c.blocks.end())
    return nullptr;
  ++it->second.locks;
  return it->second.bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.blocks.find(memory);
  if (it == c.blocks.end() || it->second.locks == 0)
    return FALSE;
  // After two locks, the first unlock returns TRUE and the second FALSE, which here means fully
  // unlocked.
  return --it->second.locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.blocks.find(memory);
  return it == c.blocks.end() ? 0 : it->second.bytes.size();
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.blocks.count(memory))
    return memory;
  ovp::FreeLocked(c, memory);
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  (void)owner;
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  // The holding thread may open it again; opens are not counted, so one close ends them all.
  if (c.open_thread && c.open_thread != GetCurrentThreadId())
    return FALSE;
  c.open_thread = GetCurrentThreadId();
  return TRUE;
}

BOOL CloseClipboard() {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open_thread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  c.open_thread = 0;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open_thread != GetCurrentThreadId()) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  for (auto& [format, memory] : c.formats)
    ovp::FreeLocked(c, memory);
  c.formats.clear();
  return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.formats.count(format) ? TRUE : FALSE;
}

HANDLE GetClipboardData(UINT format) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open_thread != GetCurrentThreadId())
    return nullptr;
  auto it = c.formats.find(format);
  return it == c.formats.end() ? nullptr : it->second;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& c = State();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open_thread != GetCurrentThreadId() || !c.blocks.count(data))
    return nullptr;
  auto it = c.formats.find(format);
  // Setting the block a format already holds must not free it.
  if (it != c.formats.end() && it->second != data)
    ovp::FreeLocked(c, it->second);
  c.formats[format] = data;
  return data;
}
