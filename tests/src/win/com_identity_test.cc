/*
 * Checks that IsSameComObject compares objects and not pointers: one object reached through two
 * interfaces matches itself, while a second object or a null does not match.
 */
#include "src/win/com_identity.h"

#include <gtest/gtest.h>

#include "platform/com/com_object.h"

// Two small interfaces of one object, for the identity test.
struct IOvFirst : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIid = {0x5a1e0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int First() = 0;
};
struct IOvSecond : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIid = {0x5a1e0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  virtual int Second() = 0;
};

namespace lumetra {
namespace {

class TwoFaces : public ovp::ComObject<IOvFirst, IOvSecond> {
 public:
  int First() override { return 1; }
  int Second() override { return 2; }
};

TEST(ComIdentity, SameObjectThroughEitherInterface) {
  auto object = ovp::MakeComObject<TwoFaces>();
  auto another = ovp::MakeComObject<TwoFaces>();
  IOvFirst* first = object.Get();
  IOvSecond* second = object.Get();
  // Each interface base has its own vtable pointer inside the object, so the two addresses differ
  // and a plain pointer comparison would take one object for two.
  EXPECT_NE(static_cast<void*>(first), static_cast<void*>(second));
  EXPECT_TRUE(IsSameComObject(first, second));
  EXPECT_TRUE(IsSameComObject(first, first));
  EXPECT_FALSE(IsSameComObject(first, static_cast<IOvFirst*>(another.Get())));
  EXPECT_FALSE(IsSameComObject(first, nullptr));
  // Two nulls are equal pointers but still do not count as the same object.
  EXPECT_FALSE(IsSameComObject(nullptr, nullptr));
}

}  // namespace
}  // namespace lumetra
