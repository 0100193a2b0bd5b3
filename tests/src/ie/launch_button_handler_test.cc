/*
 * Checks that asking the handler for its site fails with E_NOTIMPL and nulls the caller's pointer,
 * with or without a site set.
 */
#include "src/ie/launch_button_handler.h"

#include <gtest/gtest.h>

#include "platform/com/com_ptr.h"

namespace lumetra {
namespace {

TEST(CLaunchButtonHandler, GetSiteIsNotOfferedAndLeavesNoStalePointer) {
  ovp::ComPtr<CLaunchButtonHandler> handler(new CLaunchButtonHandler);
  ovp::ComPtr<CLaunchButtonHandler> site(new CLaunchButtonHandler);
  // False goes first, as nothing clears the site between passes.
  for (bool with_site : {false, true}) {
    SCOPED_TRACE(with_site ? "with a site" : "without a site");
    if (with_site) {
      ASSERT_EQ(handler->SetSite(static_cast<IObjectWithSite*>(site.Get())), S_OK);
    }
    // A non-null start, so the null check passes only if GetSite writes to |out|.
    int stale = 0;
    void* out = &stale;
    EXPECT_EQ(handler->GetSite(IID_IUnknown, &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
  }
  handler->SetSite(nullptr);
}

}  // namespace
}  // namespace lumetra
