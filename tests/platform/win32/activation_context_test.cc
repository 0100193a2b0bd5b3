/*
 * Checks that activations of a manifest context nest as a stack: a cookie is accepted only while
 * its activation is innermost, and the manifest stays in force until the last one is undone.
 */
#include "platform/win32/activation_context.h"

#include <gtest/gtest.h>

#include "platform/win32/module.h"

namespace {

TEST(ActivationContext, DeactivationMustBeInnermostFirst) {
  HMODULE module = GetModuleHandleW(nullptr);
  ovp::RegisterManifestResource(module, 7, "<assembly/>");
  ACTCTXW request = {sizeof(ACTCTXW), ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID,
                     nullptr, 0, 0, nullptr, MAKEINTRESOURCEW(7), nullptr, module};
  HANDLE context = CreateActCtxW(&request);
  ASSERT_NE(context, INVALID_HANDLE_VALUE);
  ULONG_PTR outer, inner;
  ASSERT_TRUE(ActivateActCtx(context, &outer));
  ASSERT_TRUE(ActivateActCtx(context, &inner));
  ReleaseActCtx(context);  // the activations keep it
  // The refused call must change nothing: the inner and then the outer cookie still work
  // afterwards.
  EXPECT_FALSE(DeactivateActCtx(0, outer));
  EXPECT_TRUE(DeactivateActCtx(0, inner));
  EXPECT_EQ(ovp::ActiveManifest(), "<assembly/>");
  EXPECT_TRUE(DeactivateActCtx(0, outer));
  EXPECT_EQ(ovp::ActiveManifest(), "");
  ULONG_PTR cookie;
  EXPECT_FALSE(ActivateActCtx(context, &cookie)) << "a released handle names nothing";
  // Without the module flag the resource number has no module to be looked up in, and failure is
  // INVALID_HANDLE_VALUE rather than null.
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  EXPECT_EQ(CreateActCtxW(&request), INVALID_HANDLE_VALUE);
}

}  // namespace
