/*
 * Checks looking up loaded modules by name and reading their paths. Library names match in Windows
 * or native form, in either case for the Windows one, and a null name gives the test program
 * itself.
 */
#include "platform/win32/module.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Exists for its address, which lies inside the test program's own module.
int Anchor() {
  return 1;
}

TEST(Module, FindsLibrariesByTheirWindowsOrOwnNames) {
  HMODULE by_windows_name = GetModuleHandleW(u"orvella.dll");
  ASSERT_NE(by_windows_name, nullptr);
  EXPECT_EQ(GetModuleHandleW(u"liborvella.so"), by_windows_name);
  EXPECT_EQ(GetModuleHandleW(u"ORVELLA.DLL"), by_windows_name);
  EXPECT_EQ(GetModuleHandleW(u"missing.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleW(nullptr), ovp::ModuleFromAddress(reinterpret_cast<void*>(&Anchor)));
}

TEST(Module, FileNameIsCutToTheRoomGiven) {
  HMODULE module = GetModuleHandleW(u"orvella.dll");
  OLECHAR full[4096];
  DWORD n = GetModuleFileNameW(module, full, 4096);
  ASSERT_GT(n, 0u);
  std::u16string path(full, n);
  EXPECT_EQ(path.front(), u'/');
  EXPECT_EQ(path.substr(path.rfind(u'/') + 1), u"liborvella.so");

  OLECHAR small[8];
  // Room for 8 holds 7 characters and the ending zero; the return value is then the room given,
  // not the characters copied.
  EXPECT_EQ(GetModuleFileNameW(module, small, 8), 8u);
  EXPECT_EQ(std::u16string(small), path.substr(0, 7));
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&Anchor), full, 4096), 0u)
      << "an address inside a module is not its handle";
}

}  // namespace
