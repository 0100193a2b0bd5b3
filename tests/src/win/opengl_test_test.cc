/*
 * Runs the OpenGL check once without a display and once on a test X server, and looks at its
 * answers and at what it leaves allocated. The preference for effects can settle availability
 * before any check, so each test starts from a fresh profile with its settings opened.
 */
#include "src/win/opengl_test.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/wgl.h"
#include "platform/win32/x11_backend.h"
#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "tests/support/fresh_profile.h"
#include "tests/support/x_server.h"

namespace lumetra {
namespace {

class OpenGLTest : public ::testing::Test {
 protected:
  void SetUp() override { profile.OpenSettings(); }
  void Prefer(const std::u16string& effects) {
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxEffects, effects, PropertyGroup::kChangeUser);
  }
  ovtest::FreshProfile profile;
};

TEST_F(OpenGLTest, WithoutADisplayThereIsNoOpenGL) {
  const int gdi = ovp::LiveGdiObjects();
  // Both start as true, the opposite of what is expected, so a false proves that the check wrote
  // it. The test on a server starts them as false for the same reason.
  bool has_opengl_12 = true, made_context = true;
  EXPECT_EQ(RunOpenGLTest(&has_opengl_12, &made_context), "");
  EXPECT_FALSE(has_opengl_12) << "the window was made, so the answer is written";
  EXPECT_FALSE(made_context);
  EXPECT_EQ(ovp::LiveGdiObjects(), gdi) << "its context was released";
  EXPECT_EQ(ovp::LiveGlContexts(), 0);
  EXPECT_FALSE(IsOpenGLAvailable());
  // There is still no display. The preference alone turns the answer around.
  Prefer(u"ALL");
  EXPECT_TRUE(IsOpenGLAvailable()) << "\"all\" takes OpenGL without asking";
}

TEST_F(OpenGLTest, OnAServerItFindsTheVersionAndTheWindowSystemsExtensions) {
  ovtest::XServer server;
  ASSERT_TRUE(server.ok());
  ASSERT_TRUE(ovp::InstallX11Backend(server.display()));
  bool has_opengl_12 = false, made_context = false;
  const std::string extensions = RunOpenGLTest(&has_opengl_12, &made_context);
  EXPECT_TRUE(has_opengl_12);
  EXPECT_TRUE(made_context);
  EXPECT_NE(extensions.find("GLX_"), std::string::npos);
  EXPECT_TRUE(IsOpenGLAvailable());
  // Called without the two pointers, the check must still run and return the extensions.
  EXPECT_FALSE(RunOpenGLTest().empty()) << "the answer is optional";
  // Nothing of the test stays behind.
  EXPECT_EQ(ovp::LiveGlContexts(), 0);
  EXPECT_EQ(ovp::X11LiveResources().windows, 0);
  EXPECT_EQ(ovp::X11ErrorCount(), 0);
  ovtest::PinGlDrivers();
  // The backend uses the server's display, so it is removed before the server goes out of scope.
  ovp::UninstallX11Backend();
}

}  // namespace
}  // namespace lumetra
