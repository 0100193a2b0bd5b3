/*
 * Checks a property group that reads and writes rows of a preference store and falls back to
 * registered defaults. The fixture opens the shared store on a fresh profile, then connects a
 * recorder to the group's change signal, so a test can compare what was stored with what was
 * announced. The last test works without the fixture and gives the group a store that was never
 * opened.
 */
#include "src/core/app/stored_property_group.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/storage.h"
#include "tests/support/fresh_profile.h"

namespace lumetra {
namespace {

class Recorder : public has_slots {
 public:
  void OnChange(PropertyGroup*, const std::u16string& key, const std::u16string* value,
                PropertyGroup::ChangeMode mode) {
    // A null pointer, as Remove sends it, becomes nullopt. Other values are copied, so the record
    // does not depend on the sender's string after the signal returns.
    changes.push_back({key, value ? std::optional(*value) : std::nullopt, mode});
  }
  struct Change {
    std::u16string key;
    std::optional<std::u16string> value;
    PropertyGroup::ChangeMode mode;
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> changes;
};

class StoredPropertyGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Storage::Instance().Open();
    group.propertyChanged.connect(&recorder, &Recorder::OnChange);
  }
  // Asks the store directly, so nullopt means there is no row even while the group itself would
  // answer with a default.
  std::optional<std::u16string> Row(const std::u16string& key) {
    std::u16string value;
    if (!Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", key, value))
      return std::nullopt;
    return value;
  }

  // Members are destroyed in reverse order: the recorder goes before the group it listens to, and
  // the profile outlasts both.
  ovtest::FreshProfile profile;
  StoredPropertyGroup group{u"LocalConfig"};
  Recorder recorder;
};

TEST_F(StoredPropertyGroupTest, DefaultsRowsAndNotices) {
  group.SetDefault(u"k", u"default");
  group.SetDefault(u"k", u"second registration loses");
  std::u16string value;
  ASSERT_TRUE(group.Get(u"k", value));
  EXPECT_EQ(value, u"default");
  EXPECT_EQ(Row(u"k"), std::nullopt);  // a default is not written

  group.Set(u"k", u"x", PropertyGroup::kChangeUser);
  EXPECT_EQ(Row(u"k"), u"x");
  group.Set(u"k", u"x", PropertyGroup::kChangeUser);  // same value: written and told again
  group.Remove(u"k", PropertyGroup::kChangeProgram);
  EXPECT_EQ(Row(u"k"), std::nullopt);
  ASSERT_TRUE(group.Get(u"k", value));
  EXPECT_EQ(value, u"default");

  using C = Recorder::Change;
  // SetDefault left no record, and Remove reports no value rather than the default that Get
  // returns afterwards.
  EXPECT_EQ(recorder.changes, (std::vector<C>{{u"k", u"x", PropertyGroup::kChangeUser},
                                              {u"k", u"x", PropertyGroup::kChangeUser},
                                              {u"k", std::nullopt, PropertyGroup::kChangeProgram}}));
}

TEST_F(StoredPropertyGroupTest, ReadsTheStoreOncePerKey) {
  std::u16string value;
  // This miss is what the group remembers; without it the later Get would find the row "late".
  EXPECT_FALSE(group.Get(u"missing", value));
  ASSERT_TRUE(Storage::Instance().Get(Storage::kPrefs, u"LocalConfig", u"missing", value) == false);
  // Written behind the group's back: the group does not ask again.
  ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"LocalConfig", u"missing", u"late"));
  EXPECT_FALSE(group.Get(u"missing", value));

  ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"LocalConfig", u"read", u"first"));
  ASSERT_TRUE(group.Get(u"read", value));
  ASSERT_TRUE(Storage::Instance().Set(Storage::kPrefs, u"LocalConfig", u"read", u"second"));
  ASSERT_TRUE(group.Get(u"read", value));
  EXPECT_EQ(value, u"first");

  // Set clears the missing mark.
  group.Set(u"missing", u"now", PropertyGroup::kChangeUser);
  ASSERT_TRUE(group.Get(u"missing", value));
  EXPECT_EQ(value, u"now");
}

TEST_F(StoredPropertyGroupTest, GroupsKeepTheirOwnRows) {
  StoredPropertyGroup other(u"Other");
  group.Set(u"k", u"mine", PropertyGroup::kChangeUser);
  std::u16string value;
  EXPECT_FALSE(other.Get(u"k", value));
  PropertyList all;
  EXPECT_FALSE(group.GetProperties(all));  // a stored group cannot be enumerated
}

TEST(StoredPropertyGroup, AClosedStoreFallsBackToDefaultsAndChangesNothing) {
  ovtest::FreshProfile profile;
  Storage closed;  // never opened
  StoredPropertyGroup group(u"LocalConfig", &closed);
  Recorder recorder;
  group.propertyChanged.connect(&recorder, &Recorder::OnChange);
  group.SetDefault(u"k", u"default");
  // Neither kept in memory nor announced: if the group held on to "x", the Get below would return
  // it instead of the default.
  group.Set(u"k", u"x", PropertyGroup::kChangeUser);
  group.Remove(u"k", PropertyGroup::kChangeUser);
  std::u16string value;
  ASSERT_TRUE(group.Get(u"k", value));
  EXPECT_EQ(value, u"default");
  EXPECT_FALSE(group.Get(u"other", value));
  EXPECT_TRUE(recorder.changes.empty());
}

}  // namespace
}  // namespace lumetra
