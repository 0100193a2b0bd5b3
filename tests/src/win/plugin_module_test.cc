/*
 * Checks that the plugin's module handle is non-null, stays the same between calls and belongs to
 * liborvella.so, comparing the file name alone so the directory does not matter.
 */
#include "src/core/app/plugin_module.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/module.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;

TEST(PluginModule, IsTheLoadedLibrary) {
  HINSTANCE module = GetPluginModuleHandle();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, GetPluginModuleHandle());
  char16_t name[4096];
  DWORD n = GetModuleFileNameW(module, name, 4096);
  ASSERT_GT(n, 0u);
  EXPECT_TRUE(fs::path(std::string(name, name + n)).filename() == "liborvella.so");
}

}  // namespace
}  // namespace lumetra
