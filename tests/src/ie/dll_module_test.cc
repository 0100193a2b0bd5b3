/*
 * Checks the built plug-in from the outside, first as a shared library reached through its
 * exported COM functions, then inside the built browser run as a separate program.
 */
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include "common/class_ids.h"
#include "platform/com/com_types.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_home.h"
#include "tests/support/x_server.h"

namespace {

TEST(DllModule, ExportsTheComEntriesToALoader) {
  std::string path = std::string(OV_LIB_DIR) + "/liborvella.so";
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(
      dlsym(module, "DllGetClassObject"));
  auto can_unload = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(can_unload, nullptr);
  // The module asks to stay loaded even though no object has been made yet, and the test does not
  // close it.
  EXPECT_EQ(can_unload(), S_FALSE);
  const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starts non-null, so the null below shows that a failed request clears the output.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(get(unknown, unknown, &out), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
}

TEST(OrvellaBrowser, LoadsThePluginAndReportsWhatItServes) {
  // Without a URL it opens the sample gallery's wall: on a server of its
  // own, and only for a moment.
  ovtest::InstalledHome home;
  ovtest::XServer server;
  ASSERT_TRUE(server.ok());
  // The program is pointed at the private display, so that server must be up first.
  ovtest::ProgramResult r = ovtest::RunProgram(
      {ovtest::BuiltProgram("orvella-browser"), "--exit-after", "0"}, {{"DISPLAY", server.display()}});
  EXPECT_NE(r.out.find("browser helper object available"), std::string::npos) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
