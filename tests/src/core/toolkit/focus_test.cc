#include "src/core/toolkit/focus_chain.h"

#include <gtest/gtest.h>

#include <memory>

#include "src/core/render/window.h"
#include "src/core/toolkit/focus_behavior.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

using ovtest::LayerScene;
using ovtest::TraceLayer;
using Trace = std::vector<std::string>;

// A layer that groups the controls below it.
class GroupLayer : public TraceLayer {
 public:
  GroupLayer(std::string name, Trace* trace, WindowController* controller)
      : TraceLayer(std::move(name), trace), group(this, controller) {}
  FocusBehavior* focusBehavior() override { return &group; }
  ContainerFocusBehavior group;
};

// Two groups A (a1, a2) and B (b1) under the root of a scene.
class FocusTest : public testing::Test {
 protected:
  FocusTest() {
    a = AddGroup("A");
    b = AddGroup("B");
    a1 = AddControl("a1", a);
    a2 = AddControl("a2", a);
    b1 = AddControl("b1", b);
  }

  GroupLayer* AddGroup(const std::string& name) {
    groups.push_back(std::make_unique<GroupLayer>(name, &s.trace, &s.controller));
    s.root.AddChild(groups.back().get());
    return groups.back().get();
  }
  TraceLayer* AddControl(const std::string& name, Layer* parent) {
    controls.push_back(std::make_unique<TraceLayer>(name, &s.trace));
    controls.back()->MakeControl();
    parent->AddChild(controls.back().get());
    return controls.back().get();
  }
  FocusChain& chain() { return s.controller.focus_chain; }
  Layer* focused() { return s.window->focused_layer; }

  LayerScene s;
  std::vector<std::unique_ptr<GroupLayer>> groups;
  std::vector<std::unique_ptr<TraceLayer>> controls;
  GroupLayer *a, *b;
  TraceLayer *a1, *a2, *b1;
};

TEST_F(FocusTest, ControlsJoinTheNearestContainerWhenAttached) {
  EXPECT_EQ(chain().groups.size(), 2u);
  EXPECT_EQ(a->group.members.size(), 2u);
  EXPECT_EQ(a1->control_focus.container, &a->group);
  EXPECT_EQ(b1->control_focus.container, &b->group);
  a2->RemoveFromParent();
  EXPECT_EQ(a->group.members.size(), 1u);
  EXPECT_EQ(a2->control_focus.container, nullptr);
}

TEST_F(FocusTest, TabMovesToTheNextGroupThenWrapsToTheFirstMember) {
  ASSERT_TRUE(chain().SetFocus(a2));
  EXPECT_EQ(chain().current_group, 0);
  EXPECT_EQ(a->group.current_index, 1);
  EXPECT_TRUE(chain().FocusNext());
  EXPECT_EQ(focused(), b1);
  EXPECT_EQ(a->group.current_index, -1);  // A lost its place
  EXPECT_EQ(chain().current_group, 1);
  EXPECT_TRUE(chain().FocusNext());
  EXPECT_EQ(focused(), a1);
  EXPECT_TRUE(chain().FocusNext());
  EXPECT_EQ(focused(), a2);
  EXPECT_TRUE(a2->control_focus.flags & ControlFocusBehavior::kFocused);
}

TEST_F(FocusTest, TabFromNothingStartsAtTheFirstGroup) {
  EXPECT_TRUE(chain().FocusNext());
  EXPECT_EQ(focused(), a1);
}

TEST_F(FocusTest, ShiftTabSearchesTheCurrentGroupFirst) {
  ASSERT_TRUE(chain().SetFocus(a2));
  EXPECT_TRUE(chain().FocusPrevious());
  EXPECT_EQ(focused(), a1);
  EXPECT_TRUE(chain().FocusPrevious());  // nothing before a1: back to the last group
  EXPECT_EQ(focused(), b1);
  EXPECT_TRUE(chain().FocusPrevious());
  EXPECT_EQ(focused(), a2);
}

TEST_F(FocusTest, HiddenContainersAndDisabledControlsAreSkipped) {
  a1->control_focus.SetDisabled(true);
  EXPECT_TRUE(chain().FocusNext());
  EXPECT_EQ(focused(), a2);
  b->hidden = true;
  // A has nothing after a2 and B is skipped; the search stops short of the
  // group it started in, so the focused layer is asked to resign.
  EXPECT_FALSE(chain().FocusNext());
  EXPECT_EQ(focused(), nullptr);
  b->hidden = false;
  b->group.SetDisabled(true);
  EXPECT_FALSE(b->group.CanFocus(0));
  EXPECT_FALSE(a1->control_focus.CanFocus(0));
  a1->control_focus.SetDisabled(false);
  s.root.hidden = true;
  EXPECT_FALSE(a1->control_focus.CanFocus(0));  // an ancestor is hidden
}

TEST_F(FocusTest, TabWithNothingFocusableResignsTheFocusedLayer) {
  ASSERT_TRUE(chain().SetFocus(b1));
  for (TraceLayer* c : {a1, a2, b1})
    c->control_focus.SetDisabled(true);
  s.trace.clear();
  EXPECT_FALSE(chain().FocusNext());
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(s.trace, (Trace{"b1.resignFocus"}));
}

TEST_F(FocusTest, SetFocusRefusesTheFocusedLayerAndPlainLayers) {
  ASSERT_TRUE(chain().SetFocus(a1));
  s.trace.clear();
  EXPECT_FALSE(chain().SetFocus(a1));
  EXPECT_TRUE(s.trace.empty());
  EXPECT_FALSE(chain().SetFocus(&s.root));
  EXPECT_EQ(focused(), a1);
  EXPECT_TRUE(chain().IsFocused(a1));
  EXPECT_FALSE(chain().IsFocused(nullptr));
}

TEST_F(FocusTest, WindowFocusProtocol) {
  ASSERT_TRUE(chain().SetFocus(a1));
  s.trace.clear();
  s.window->SetFocusedLayer(a1);  // already focused: neither asked
  EXPECT_TRUE(s.trace.empty());
  a1->agrees_to_resign_focus = false;
  s.window->SetFocusedLayer(b1);  // a1 refuses: b1 is not asked
  EXPECT_EQ(s.trace, (Trace{"a1.resignFocus"}));
  EXPECT_EQ(focused(), a1);
  a1->agrees_to_resign_focus = true;
  b1->agrees_to_become_focus = false;
  s.trace.clear();
  s.window->SetFocusedLayer(b1);  // b1 declines: nobody has focus
  EXPECT_EQ(s.trace, (Trace{"a1.resignFocus", "b1.becomeFocus"}));
  EXPECT_EQ(focused(), nullptr);
}

TEST_F(FocusTest, LayerSetFocusedTakesAndGivesBack) {
  a2->SetFocused(true);
  EXPECT_EQ(focused(), a2);
  EXPECT_EQ(chain().current_group, 0);
  b1->SetFocused(false);  // not focused: nothing
  EXPECT_EQ(focused(), a2);
  a2->SetFocused(false);
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(chain().current_group, -1);
  EXPECT_EQ(a->group.current_index, -1);
}

TEST_F(FocusTest, DetachingAFocusedControlDropsFocusButDestroyingItDoesNot) {
  ASSERT_TRUE(chain().SetFocus(b1));
  b1->RemoveFromParent();
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(chain().current_group, -1);

  ASSERT_TRUE(chain().SetFocus(a2));
  ContainerFocusBehavior& group = a->group;
  // Through the container alone, keep-focus removal leaves the window's focus.
  EXPECT_TRUE(group.RemoveControl(&a2->control_focus, true));
  EXPECT_EQ(focused(), a2);
  EXPECT_EQ(group.current_index, -1);
  EXPECT_FALSE(group.RemoveControl(&a2->control_focus, true));
}

TEST_F(FocusTest, WrapAroundAndReversedContainers) {
  a->group.SetWrapAround(true);
  ASSERT_TRUE(chain().SetFocus(a2));
  EXPECT_TRUE(chain().FocusNext());  // A wraps inside itself
  EXPECT_EQ(focused(), a1);
  a->group.SetWrapAround(false);
  a->group.SetReversed(true);
  ASSERT_TRUE(chain().SetFocus(a2));
  EXPECT_TRUE(chain().FocusNext());  // forward is backward inside A
  EXPECT_EQ(focused(), a1);
}

TEST_F(FocusTest, ShiftTabEndsWhenRemovalsLeftThePlacePastTheEnd) {
  struct Case {
    const char* name;
    bool wrap;
    Layer* focused_after;
  };
  const Case cases[] = {
      {"wrap-around: A is asked and has nothing", true, nullptr},
      {"no wrap-around: A is passed over", false, b1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TraceLayer* a3 = AddControl("a3", a);
    a->group.SetWrapAround(c.wrap);
    ASSERT_TRUE(chain().SetFocus(a3));
    ASSERT_EQ(a->group.current_index, 2);
    // Members before the current one go, keeping focus: the place is now
    // past the end of the one member left.
    ASSERT_TRUE(a->group.RemoveControl(&a1->control_focus, true));
    ASSERT_TRUE(a->group.RemoveControl(&a2->control_focus, true));
    ASSERT_EQ(a->group.current_index, 2);
    a3->control_focus.SetDisabled(true);
    chain().FocusPrevious();  // Shift+Tab: must come back
    EXPECT_EQ(focused(), c.focused_after);
    // Back to the fixture's two groups for the next case.
    a3->RemoveFromParent();
    a->group.AddControl(&a1->control_focus);
    a->group.AddControl(&a2->control_focus);
    a->group.SetFocused(false);
  }
}

TEST_F(FocusTest, RemovingTheCurrentGroupDropsFocus) {
  ASSERT_TRUE(chain().SetFocus(b1));
  EXPECT_TRUE(chain().RemoveGroup(&b->group));
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(chain().groups.size(), 1u);
  EXPECT_FALSE(chain().RemoveGroup(&b->group));
  b->group.chain = nullptr;  // it left the chain; its destructor must not look again
}

TEST_F(FocusTest, ResetInputStateDropsFocusThroughTheChain) {
  ASSERT_TRUE(chain().SetFocus(a1));
  s.window->ResetInputState();
  EXPECT_EQ(focused(), nullptr);
  EXPECT_EQ(chain().current_group, -1);
}

TEST(ContainerFocusBehavior, SearchesWithAndWithoutAPlace) {
  Trace trace;
  TraceLayer owner("owner", &trace);
  ContainerFocusBehavior group(&owner, nullptr);
  std::vector<std::unique_ptr<TraceLayer>> members;
  for (int i = 0; i < 3; ++i) {
    members.push_back(std::make_unique<TraceLayer>("m" + std::to_string(i), &trace));
    members.back()->control_focus.container = &group;
    group.AddControl(&members.back()->control_focus);
  }
  EXPECT_EQ(group.FindNext(false), &members[0]->control_focus);
  EXPECT_EQ(group.FindPrevious(false), &members[2]->control_focus);  // no place: from the last
  group.current_index = 2;
  EXPECT_EQ(group.FindNext(false), nullptr);
  group.SetWrapAround(true);
  EXPECT_EQ(group.FindNext(true), &members[0]->control_focus);
  EXPECT_EQ(group.current_index, 0);
  members[1]->control_focus.SetDisabled(true);
  members[2]->control_focus.SetDisabled(true);
  EXPECT_EQ(group.FindNext(false), nullptr);  // a full circle finds nothing else
  group.current_index = 7;  // left past the end
  EXPECT_EQ(group.FindNext(false), nullptr);
  EXPECT_EQ(group.FindPrevious(false), &members[0]->control_focus);
  struct Case {
    bool wrap;
    int32_t index;
    bool first_enabled;
  };
  // From past the end every member is asked at most once, and the walk ends.
  const Case past_end[] = {{true, 7, false}, {true, 3, false}, {false, 7, false},
                           {true, 7, true},  {false, 3, true}};
  for (const Case& c : past_end) {
    SCOPED_TRACE(std::to_string(c.index) + (c.wrap ? " wrap" : "") +
                 (c.first_enabled ? " first enabled" : ""));
    group.SetWrapAround(c.wrap);
    group.current_index = c.index;
    members[0]->control_focus.SetDisabled(!c.first_enabled);
    EXPECT_EQ(group.FindPrevious(true), c.first_enabled ? &members[0]->control_focus : nullptr);
    EXPECT_EQ(group.current_index, c.first_enabled ? 0 : c.index);
  }
  members[0]->control_focus.SetDisabled(false);
  group.SetWrapAround(true);
  EXPECT_FALSE(group.FocusNext());  // no chain
  members.clear();  // each control leaves the container as it dies
  EXPECT_TRUE(group.members.empty());
  EXPECT_EQ(group.current_index, -1);
}

}  // namespace
}  // namespace lumetra
