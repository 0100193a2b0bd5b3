/*
 * Checks that a scope object makes the library's manifest the active one on the calling thread and
 * restores the earlier state when it ends.
 */
#include "src/ie/activation_context_scope.h"

#include <thread>

#include <gtest/gtest.h>

#include "platform/win32/activation_context.h"
#include "platform/win32/module.h"

namespace {

TEST(ActivationContextScope, ActivatesTheLibrarysManifestForItsLifetime) {
  EXPECT_EQ(ovp::ActiveManifest(), "");
  {
    lumetra::ActivationContextScope scope;
    EXPECT_TRUE(scope.active());
    std::string manifest = ovp::ActiveManifest();
    EXPECT_NE(manifest.find("name=\"orvella.lumetra\" version=\"1.11.5.29501\""),
              std::string::npos);
    EXPECT_NE(manifest.find("<description>Orvella for IE</description>"), std::string::npos);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    std::thread([] { EXPECT_EQ(ovp::ActiveManifest(), "") << "only on this thread"; }).join();
    {
      // Ending the inner scope must leave the outer one's manifest in force, which the comparison
      // after this block shows.
      lumetra::ActivationContextScope nested;
      EXPECT_TRUE(nested.active());
    }
    EXPECT_EQ(ovp::ActiveManifest(), manifest);
  }
  EXPECT_EQ(ovp::ActiveManifest(), "");
}

TEST(ActivationContextScope, DoesNothingWithoutAManifest) {
  // A null name gives the module of the test program itself.
  HMODULE program = GetModuleHandleW(nullptr);
  lumetra::ActivationContextScope scope(program);
  EXPECT_FALSE(scope.active());
  EXPECT_EQ(ovp::ActiveManifest(), "");
}

}  // namespace
