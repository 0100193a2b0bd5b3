/*
 * Checks how resource ids are made and how the registry tracks, notifies and deletes the instances
 * that belong to them on each window. Probe instances enter the registry as they are constructed
 * and leave it as they are deleted, so no test registers one by hand. They write what happens to
 * them into the fixture's log, which shows the order of the walk. The registry outlives the single
 * test, so the tests take new ids and compare resource counts with an earlier count instead of a
 * fixed number.
 */
#include "src/core/render/render_resource_registry.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/core/render/render_resource.h"
#include "src/core/render/render_resource_instance.h"
#include "tests/support/recording_window.h"
#include "tests/support/wait_deadline.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;
using Registry = RenderResourceRegistry;

// An instance that writes what happens to it into a shared log.
class ProbeInstance : public RenderResourceInstance {
 public:
  // The kind is read back from the id's top byte, so it cannot disagree with the id.
  ProbeInstance(Window* window, uint32_t id, std::string name, std::vector<std::string>* log)
      : RenderResourceInstance(static_cast<int32_t>(id >> 24), window, id),
        name_(std::move(name)),
        log_(log) {}
  ~ProbeInstance() override { log_->push_back(name_ + " deleted"); }
  void Release(bool final) override {
    // The entry is written before the hook runs, so whatever the hook deletes is logged after this
    // release.
    log_->push_back(name_ + (final ? " release final" : " release"));
    if (on_release)
      on_release();
  }
  void Restore() override { log_->push_back(name_ + " restore"); }
  bool Reload() override { return false; }

  std::function<void()> on_release;

 private:
  std::string name_;
  // Not owned. The destructor writes here too, so a probe has to be deleted before the fixture's
  // log goes.
  std::vector<std::string>* log_;
};

class ProbeResource : public RenderResource {
 public:
  explicit ProbeResource(int32_t kind) : RenderResource(kind, MakeResourceId(kind)) {}
};

// Keeps the id at 0 instead of taking one from the counter, a case the base destructor has to cope
// with.
class UnnumberedResource : public RenderResource {
 public:
  UnnumberedResource() : RenderResource(kResourceVertexBuffer, 0) {}
};

TEST(RenderResourceIds, CarryTheirKindInTheTopByteAndCountUp) {
  const uint32_t bitmap = MakeResourceId(kResourceBitmapTextures);
  const uint32_t buffer = MakeResourceId(kResourceVertexBuffer);
  const uint32_t serial = TakeResourceSerial();
  EXPECT_EQ(bitmap >> 24, 1u);
  EXPECT_EQ(buffer >> 24, 2u);
  // One counter numbers all three, one step each.
  EXPECT_EQ(buffer & 0xFFFFFF, (bitmap & 0xFFFFFF) + 1);
  EXPECT_EQ(serial, (buffer & 0xFFFFFF) + 1);
}

// 4 x 20000 ids stay far below the 2^24 serials that fit under the kind byte, so a repeat could
// not come from the counter wrapping within this test. The set drops duplicates, and its size
// would then fall short of 80000.
TEST(RenderResourceIds, AreUniqueWhenTakenOnManyThreads) {
  constexpr int kThreads = 4, kEach = 20000;
  std::vector<std::future<std::vector<uint32_t>>> takers;
  for (int t = 0; t < kThreads; ++t) {
    // std::launch::async forces a real thread; a deferred task would never report ready to
    // wait_for.
    takers.push_back(std::async(std::launch::async, [] {
      std::vector<uint32_t> ids;
      for (int i = 0; i < kEach; ++i)
        ids.push_back(MakeResourceId(kResourceBitmapTextures));
      return ids;
    }));
  }
  std::set<uint32_t> all;
  for (auto& taker : takers) {
    ASSERT_EQ(taker.wait_for(ovtest::kWaitDeadline), std::future_status::ready);
    for (uint32_t id : taker.get())
      all.insert(id);
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

class RegistryTest : public testing::Test {
 protected:
  Registry& registry = Registry::Instance();
  RecordingWindow window_a;
  RecordingWindow window_b;
  std::vector<std::string> log;
};

TEST_F(RegistryTest, KeepsInstancesOfAnIdInRegistrationOrderUntilTheyGo) {
  const uint32_t id = MakeResourceId(kResourceVertexBuffer);
  auto* first = new ProbeInstance(&window_a, id, "a", &log);
  auto* second = new ProbeInstance(&window_b, id, "b", &log);
  EXPECT_EQ(registry.GetInstances(id), (Registry::InstanceList{first, second}));
  // Counts ids, not instances: the two probes share one id, so the count falls by one when both
  // are gone.
  const size_t resources = registry.ResourceCount();
  delete first;
  EXPECT_EQ(registry.GetInstances(id), (Registry::InstanceList{second}));
  delete second;
  EXPECT_TRUE(registry.GetInstances(id).empty());
  EXPECT_EQ(registry.ResourceCount(), resources - 1);
}

TEST_F(RegistryTest, AResourceDeletesItsInstancesOnEveryWindow) {
  auto resource = std::make_unique<ProbeResource>(kResourceVertexBuffer);
  const uint32_t id = resource->id();
  new ProbeInstance(&window_a, id, "a", &log);
  new ProbeInstance(&window_b, id, "b", &log);
  // Shares window_a with the first probe but not the id, so it must survive the reset.
  auto* other = new ProbeInstance(&window_a, MakeResourceId(kResourceVertexBuffer), "other", &log);
  resource.reset();
  // The instances' destructors run; no Release is asked for.
  EXPECT_EQ(log, (std::vector<std::string>{"a deleted", "b deleted"}));
  EXPECT_TRUE(registry.GetInstances(id).empty());
  delete other;

  // A resource that never got an id has nothing to release.
  log.clear();
  { UnnumberedResource never_drawn; }
  EXPECT_TRUE(log.empty());
}

TEST_F(RegistryTest, NotifyWindowReachesOnlyThatWindowsInstances) {
  struct Case {
    int code;
    std::vector<std::string> log;
    size_t left_on_a;
  } cases[] = {
      {Registry::kDeviceReleasing, {"a1 release", "a2 release"}, 2},
      {Registry::kDeviceRestored, {"a1 restore", "a2 restore"}, 2},
      {Registry::kWindowClosing, {"a1 release final", "a1 deleted", "a2 release final",
                                  "a2 deleted"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    log.clear();
    // A bitmap id and a vertex-buffer id: bitmap textures are told first.
    const uint32_t buffer_id = MakeResourceId(kResourceVertexBuffer);
    const uint32_t bitmap_id = MakeResourceId(kResourceBitmapTextures);
    // a2 is made before a1 and its id has the lower serial, so neither explains why a1 is told
    // first; the kind in the top byte does.
    auto* a2 = new ProbeInstance(&window_a, buffer_id, "a2", &log);
    auto* b = new ProbeInstance(&window_b, buffer_id, "b", &log);
    auto* a1 = new ProbeInstance(&window_a, bitmap_id, "a1", &log);
    registry.NotifyWindow(&window_a, c.code);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(registry.GetInstances(bitmap_id).size() + registry.GetInstances(buffer_id).size(),
              c.left_on_a + 1);
    // Closing has already deleted a1 and a2, and deleting them here again would free them twice.
    if (c.left_on_a) {
      delete a1;
      delete a2;
    }
    delete b;
  }
}

TEST_F(RegistryTest, AnInstanceThatTakesOthersWithItDoesNotDisturbTheWalk) {
  // As a texture set does when its device goes: the first instance's release
  // deletes the other two of its id, one of them not yet reached.
  const uint32_t id = MakeResourceId(kResourceBitmapTextures);
  auto* before = new ProbeInstance(&window_a, id, "before", &log);
  auto* owner = new ProbeInstance(&window_a, id, "owner", &log);
  auto* after = new ProbeInstance(&window_a, id, "after", &log);
  // By now "before" has had its release and "after" has not. Both are deleted here, so the walk
  // must pass over "after", and the log holds no release for it.
  owner->on_release = [&] {
    delete before;
    delete after;
  };
  registry.NotifyWindow(&window_a, Registry::kDeviceReleasing);
  EXPECT_EQ(log, (std::vector<std::string>{"before release", "owner release", "before deleted",
                                           "after deleted"}));
  EXPECT_EQ(registry.GetInstances(id), (Registry::InstanceList{owner}));
  delete owner;
}

TEST_F(RegistryTest, AnIdEmptiedDuringTheWalkIsRemovedAfterIt) {
  const uint32_t id = MakeResourceId(kResourceVertexBuffer);
  const uint32_t later = MakeResourceId(kResourceVertexBuffer);
  auto* self_deleting = new ProbeInstance(&window_a, id, "self", &log);
  auto* next = new ProbeInstance(&window_a, later, "next", &log);
  self_deleting->on_release = [&] { delete self_deleting; };
  // Taken while both ids have an instance; afterwards only the second has one, hence one less.
  const size_t resources = registry.ResourceCount();
  registry.NotifyWindow(&window_a, Registry::kDeviceReleasing);
  // The walk went on past the emptied id to the next one.
  EXPECT_EQ(log, (std::vector<std::string>{"self release", "self deleted", "next release"}));
  EXPECT_EQ(registry.ResourceCount(), resources - 1);
  delete next;
}

TEST_F(RegistryTest, AClosingWindowLeavesNoInstance) {
  const uint32_t id = MakeResourceId(kResourceBitmapTextures);
  // Neither pointer is kept, since kWindowClosing makes the registry delete the instances itself
  // after a final release. The probe "b" has the same id but another window, and stays.
  new ProbeInstance(&window_a, id, "a", &log);
  new ProbeInstance(&window_a, MakeResourceId(kResourceVertexBuffer), "mesh", &log);
  auto* other = new ProbeInstance(&window_b, id, "b", &log);
  registry.NotifyWindow(&window_a, Registry::kWindowClosing);
  EXPECT_EQ(registry.GetInstances(id), (Registry::InstanceList{other}));
  EXPECT_EQ(log, (std::vector<std::string>{"a release final", "a deleted", "mesh release final",
                                           "mesh deleted"}));
  delete other;
}

}  // namespace
}  // namespace lumetra
