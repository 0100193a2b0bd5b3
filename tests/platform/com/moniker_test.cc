/*
 * Pins down what CreateURLMonikerEx promises its callers. A moniker gives back its URL unchanged
 * through GetDisplayName, while unusable input is refused with a null output pointer.
 */
#include "platform/com/moniker.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/com/com_ptr.h"

namespace {

TEST(UrlMoniker, NamesTheUrlItWasMadeFor) {
  ovp::ComPtr<IMoniker> moniker;
  ASSERT_EQ(CreateURLMonikerEx(nullptr, u"http://media.test/a b.swf?x=1#y", moniker.Put(),
                               URL_MK_UNIFORM),
            S_OK);
  LPOLESTR name = nullptr;
  ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"http://media.test/a b.swf?x=1#y") << "kept as given";
  // The name is allocated for the caller, who must release it with the COM task allocator.
  CoTaskMemFree(name);
  EXPECT_EQ(moniker->GetDisplayName(nullptr, nullptr, nullptr), E_POINTER);
}

TEST(UrlMoniker, RefusesWhatNamesNothing) {
  ovp::ComPtr<IMoniker> base;
  ASSERT_EQ(CreateURLMonikerEx(nullptr, u"http://media.test/", base.Put(), URL_MK_LEGACY), S_OK);
  struct Case {
    const char* what;
    IMoniker* context;
    const char16_t* url;
    DWORD flags;
  } cases[] = {
      {"null URL", nullptr, nullptr, URL_MK_UNIFORM},
      {"empty URL", nullptr, u"", URL_MK_UNIFORM},
      {"relative to a base", base.Get(), u"a.swf", URL_MK_UNIFORM},
      {"unknown option", nullptr, u"http://media.test/", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts as a non-null dummy, so the null check below passes only if the refused call itself
    // cleared the output. It must not be dereferenced.
    IMoniker* made = reinterpret_cast<IMoniker*>(1);
    EXPECT_EQ(CreateURLMonikerEx(c.context, c.url, &made, c.flags), E_INVALIDARG);
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_EQ(CreateURLMonikerEx(nullptr, u"http://media.test/", nullptr, URL_MK_UNIFORM),
            E_POINTER);
}

}  // namespace
