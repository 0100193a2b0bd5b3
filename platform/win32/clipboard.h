#pragma once

// The clipboard, held in the process (headless), and the movable global
// memory blocks its data travel in. One thread at a time has it open.

#include "platform/win32/win_types.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
// Null on success, as the platform's does.
HGLOBAL GlobalFree(HGLOBAL memory);

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard keeps the block; the caller must not free it.
HANDLE GetClipboardData(UINT format);
// The clipboard takes ownership of |data| on success.
HANDLE SetClipboardData(UINT format, HANDLE data);
