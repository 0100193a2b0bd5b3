/*
 * Checks the base PropertyGroup, the in-memory group built on it and the MethodInvocation passed
 * to InvokeMethod. A recorder connected to a group's propertyChanged signal copies each notice, so
 * tests can compare what a group holds with what it told. The base stores nothing and answers
 * false, and an invocation made with new is deleted when it finishes.
 */
#include "src/core/app/property_group.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/app/in_memory_property_group.h"
#include "src/core/app/method_invocation.h"

namespace lumetra {
namespace {

// Records every change notice of the groups it watches.
class ChangeRecorder : public has_slots {
 public:
  struct Change {
    PropertyGroup* group;
    std::u16string key;
    // Empty for a removal, which keeps it apart from a key set to an empty string.
    std::optional<std::u16string> value;
    PropertyGroup::ChangeMode mode;
  };
  void Watch(PropertyGroup& group) { group.propertyChanged.connect(this, &ChangeRecorder::OnChange); }
  void OnChange(PropertyGroup* group, const std::u16string& key, const std::u16string* value,
                PropertyGroup::ChangeMode mode) {
    // The value arrives as a pointer that is null on removal; the text is copied so the record
    // does not depend on the group's storage.
    changes.push_back({group, key, value ? std::optional(*value) : std::nullopt, mode});
  }
  std::vector<Change> changes;
};

TEST(InMemoryPropertyGroup, SetReplaceRemoveAndOrder) {
  InMemoryPropertyGroup group;
  ChangeRecorder recorder;
  recorder.Watch(group);

  group.Set(u"a", u"1", PropertyGroup::kChangeUser);
  group.Set(u"b", u"x", PropertyGroup::kChangeCopied);
  group.Set(u"a", u"2", PropertyGroup::kChangeProgram);
  group.Set(u"a", u"2", PropertyGroup::kChangeProgram);  // no change, no notice
  group.Set(u"A", u"3", PropertyGroup::kChangeUser);     // keys are case-sensitive

  PropertyList all;
  EXPECT_TRUE(group.GetProperties(all));
  // Replacing "a" keeps its place at the front, and "A" is an entry of its own.
  EXPECT_EQ(all, (PropertyList{{u"a", u"2"}, {u"b", u"x"}, {u"A", u"3"}}));
  ASSERT_EQ(recorder.changes.size(), 4u);
  EXPECT_EQ(recorder.changes[2].group, &group);
  EXPECT_EQ(recorder.changes[2].value, u"2");
  EXPECT_EQ(recorder.changes[2].mode, PropertyGroup::kChangeProgram);

  group.Remove(u"a", PropertyGroup::kChangeCopied);
  group.Remove(u"missing", PropertyGroup::kChangeCopied);  // nothing emitted
  std::u16string value = u"untouched";
  EXPECT_FALSE(group.Get(u"a", value));
  // A failed Get leaves the caller's string as it was.
  EXPECT_EQ(value, u"untouched");
  ASSERT_EQ(recorder.changes.size(), 5u);
  EXPECT_EQ(recorder.changes[4].key, u"a");
  EXPECT_EQ(recorder.changes[4].value, std::nullopt);
  EXPECT_EQ(recorder.changes[4].mode, PropertyGroup::kChangeCopied);

  // Set appends a removed key at the end.
  group.Set(u"a", u"4", PropertyGroup::kChangeUser);
  EXPECT_TRUE(group.GetProperties(all));
  EXPECT_EQ(all, (PropertyList{{u"b", u"x"}, {u"A", u"3"}, {u"a", u"4"}}));
}

// A group that hands out its own stored key, as a slot iterating the list
// would.
struct ExposedGroup : InMemoryPropertyGroup {
  const std::u16string& first_key() const { return properties.front().first; }
};

TEST(InMemoryPropertyGroup, RemoveWithTheStoredKeyItself) {
  const std::u16string key = u"a key long enough to live on the heap";
  ExposedGroup group;
  ChangeRecorder recorder;
  recorder.Watch(group);
  group.Set(key, u"v", PropertyGroup::kChangeUser);
  // The argument refers to the key inside the very entry being erased. Remove needs its own copy
  // for the notice, since reading the argument after the erase would touch freed memory.
  group.Remove(group.first_key(), PropertyGroup::kChangeUser);
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[1].key, key);
}

TEST(PropertyGroup, BaseAnswersAndInvokeMethodFinishesOnce) {
  PropertyGroup base;
  PropertyList list{{u"k", u"v"}};
  EXPECT_FALSE(base.GetProperties(list));
  // The base refuses without clearing the caller's list.
  EXPECT_EQ(list.size(), 1u);
  std::u16string value;
  EXPECT_FALSE(base.Get(u"k", value));
  base.Set(u"k", u"v", PropertyGroup::kChangeUser);
  EXPECT_FALSE(base.Get(u"k", value));

  int calls = 0;
  // A marker that is neither null nor a real object and is never dereferenced, so finding null
  // later proves that the callback ran and was given no result.
  const MethodArguments* seen = reinterpret_cast<const MethodArguments*>(1);
  auto* invocation = new MethodInvocation;
  invocation->method = u"share-item";
  invocation->done = [&](const MethodArguments* result) {
    ++calls;
    seen = result;
  };
  base.InvokeMethod(invocation);  // deleted by Finish; asan reports a leak otherwise
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, nullptr);

  base.InvokeMethod(new MethodInvocation);  // no completion: just deleted
}

TEST(MethodInvocation, FinishPassesTheResult) {
  MethodArguments result;
  result.values = {u"one"};
  result.namedValues[u"k"] = u"v";
  std::vector<std::u16string> got;
  auto* invocation = new MethodInvocation;
  // The callback copies what it needs, because it gets only a pointer to the result, which stays
  // owned by the test.
  invocation->done = [&](const MethodArguments* r) {
    got = r->values;
    got.push_back(r->namedValues.at(u"k"));
  };
  // The invocation is deleted by this call and must not be used afterwards.
  invocation->Finish(&result);
  EXPECT_EQ(got, (std::vector<std::u16string>{u"one", u"v"}));
}

}  // namespace
}  // namespace lumetra
