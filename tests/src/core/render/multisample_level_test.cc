/*
 * Writes texts into the multisampling preference one after another and checks both the level that
 * comes back and that the stored text is left alone.
 */
#include "src/core/render/multisample_level.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/preference_keys.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/stored_property_group.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

TEST(GetMultisampleLevel, TheConfigurationsLevelUnlessThePreferenceIsADecimalNumber) {
  ovtest::FreshProfile profile;
  profile.OpenSettings();
  EXPECT_EQ(GetMultisampleLevel(), 0) << "the built-in configuration's level";
  struct Case {
    const char16_t* preference;
    int level;
  };
  // The trailing space in "3 " is enough to fall back to 0, so the whole text has to be digits. 99
  // is a number and is cut to kMaxMultisampleLevel instead of being refused.
  const Case cases[] = {{u"auto", 0}, {u"3", 3},  {u"0", 0},  {u"x", 0},
                        {u"3 ", 0},   {u"", 0},   {u"Auto", 0}, {u"99", kMaxMultisampleLevel}};
  for (const Case& c : cases) {
    const std::u16string text = c.preference;
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    SharedServiceMgr::Instance().localConfig->Set(kPrefGfxMultisampling, text, PropertyGroup::kChangeUser);
    EXPECT_EQ(GetMultisampleLevel(), c.level);
    std::u16string stored;
    SharedServiceMgr::Instance().localConfig->Get(kPrefGfxMultisampling, stored);
    EXPECT_EQ(stored, text) << "a text that is no number stays stored";
  }
}

}  // namespace
}  // namespace lumetra
