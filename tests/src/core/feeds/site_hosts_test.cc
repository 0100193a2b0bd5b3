/*
 * Checks that an image counts as a placeholder only if its host has a configured label and its
 * path names the unavailable picture.
 */
#include "src/core/feeds/site_hosts.h"

#include <string>

#include <gtest/gtest.h>

#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"

namespace lumetra {
namespace {

class SiteHostsTest : public ::testing::Test {
 protected:
  // Keeps the labels set by one test from reaching the next.
  void TearDown() override { ClearSettingOverrides(); }
  void Set(const char16_t* key, const char16_t* value) {
    SetSettingOverride(kSiteHostsSettingsGroup, key, value);
  }
};

TEST_F(SiteHostsTest, RecognisesConfiguredPlaceholderImages) {
  const char16_t* placeholder = u"http://img.photos.co.uk/Images/Photo_Unavailable.gif";
  EXPECT_FALSE(IsPhotoUnavailableImage(placeholder));
  Set(kPlaceholderHostLabelsKey, u"pics photos");
  // The second label of the space-separated list matches a middle part of the host.
  EXPECT_TRUE(IsPhotoUnavailableImage(placeholder));
  EXPECT_FALSE(IsPhotoUnavailableImage(u"http://img.photos.co.uk/images/real.jpg"));
  EXPECT_FALSE(IsPhotoUnavailableImage(u"http://img.other.com/images/photo_unavailable.gif"));
}

}  // namespace
}  // namespace lumetra
