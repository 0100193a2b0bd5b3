/*
 * Sends mouse, wheel, key and character input to a window with nested layers and checks who hears
 * of it and in what order. Presses, wheel turns and keys start at one layer and go up through its
 * parents until one takes them; a taken press makes its taker the captor of later moves and of the
 * release. Listeners registered on the taker or on a layer above it are told afterwards. Moves
 * also update the hover. The tests compare one shared trace, so they clear it after setting up.
 */
#include <gtest/gtest.h>

#include <functional>

#include "src/core/app/shared_service_mgr.h"
#include "src/core/render/window.h"
#include "tests/support/layer_scene.h"

namespace lumetra {
namespace {

using ovtest::LayerScene;
using ovtest::TraceLayer;
using Trace = std::vector<std::string>;

// Writes every event it is handed into the scene's trace.
class TraceListener : public WindowEventListener {
 public:
  TraceListener(std::string name, Trace* trace) : name(std::move(name)), trace(trace) {}
  // The line is written before then runs, so the trace shows the event even when then removes this
  // listener. The number is the event type: 0 for buttons, 1 for moves, 2 for the wheel and 3 for
  // keys.
  void handleEvent(const InputEvent& event) override {
    trace->push_back(name + ".event " + std::to_string(event.type));
    if (then)
      then();
  }
  std::string name;
  Trace* trace;
  std::function<void()> then;
};

// The parent covers -1 to 1 on both axes and the child lies in its middle at half its size, so a
// point such as (0.7, 0) hits the parent but not the child, and (1.5, 0) hits just the root.
class WindowInputTest : public testing::Test {
 protected:
  WindowInputTest() {
    parent = s.Add("parent", -1, -1, 2);
    child = s.Add("child", 0.5f, 0.5f, 1, parent);  // plane (-0.5, -0.5) to (0.5, 0.5)
    s.window->Tick();  // lays out the tree; the pointer at (0, 0) hovers the child
    s.trace.clear();
  }

  void Press(int button, float x, float y) { w().HandleMouseButton({}, true, button, 1, 0, x, y); }
  void Release(int button, float x, float y) {
    w().HandleMouseButton({}, false, button, 1, 0, x, y);
  }
  Window& w() { return *s.window; }

  LayerScene s;
  TraceLayer* parent;
  TraceLayer* child;
};

// The child is asked first and declines, so the parent becomes the captor. The second move updates
// the hover before it is sent on as a drag. The release at (0.5, 0.75) is inside the parent, yet
// brings no mouseEntered, since a release leaves the hover alone.
TEST_F(WindowInputTest, PressBubblesToTheFirstTakerWhichCapturesTheDrag) {
  parent->takes_mouse_down = true;
  Press(0, 0, 0);
  EXPECT_EQ(s.trace, (Trace{"child.mouseDown", "parent.mouseDown"}));
  EXPECT_EQ(w().captured_layer, parent);
  s.trace.clear();
  w().HandleMouseMove({}, 0, 0.25f, -0.5f);
  w().HandleMouseMove({}, 0, 2, 2);  // far outside: still the captured layer's drag
  Release(0, 0.5f, 0.75f);
  // The hover still follows the pointer while the drag goes to the captor.
  EXPECT_EQ(s.trace, (Trace{"parent.mouseDragged 0.25 -0.5", "child.mouseExited",
                            "parent.mouseDragged 2 2", "parent.mouseUp 0.5 0.75"}));
  EXPECT_EQ(w().captured_layer, nullptr);
}

// Button 1 goes down and up while button 0 holds the capture: the press is dropped, but the
// release is recorded and passed to listeners without ending the capture.
TEST_F(WindowInputTest, OtherButtonsDoNotDisturbACapture) {
  child->takes_mouse_down = true;
  Press(0, 0, 0);
  TraceListener on_child("child-listener", &s.trace);
  w().AddEventListener(&on_child, child);
  s.trace.clear();
  Press(1, 0, 0);
  EXPECT_EQ(w().last_event.button, 0);  // the ignored press is not even recorded
  EXPECT_TRUE(w().last_event.down);
  Release(1, 0, 0);
  // No layer sees the right button; the captor's listeners see its release.
  EXPECT_EQ(s.trace, (Trace{"child-listener.event 0"}));
  EXPECT_EQ(w().captured_layer, child);
  EXPECT_EQ(w().last_event.button, 1);
  s.trace.clear();
  // Listeners live on the test's stack and the window outlives them, so a test takes its own off
  // before it returns.
  w().RemoveEventListener(&on_child);
  Release(0, 0, 0);
  EXPECT_EQ(s.trace, (Trace{"child.mouseUp 0 0"}));
}

TEST_F(WindowInputTest, PressTakenByNoLayerLeavesNoCapture) {
  Press(0, 0, 0);
  EXPECT_EQ(w().captured_layer, nullptr);
  s.trace.clear();
  Release(0, 0, 0);
  EXPECT_TRUE(s.trace.empty());
}

TEST_F(WindowInputTest, MoveWithoutCaptureUpdatesHoverBeforeMouseMoved) {
  w().HandleMouseMove({}, 0, 1.5f, 0);
  s.trace.clear();
  w().HandleMouseMove({}, 0, 0, 0);
  w().HandleMouseMove({}, 0, 0.1f, 0);
  w().HandleMouseMove({}, 0, 0.7f, 0);
  EXPECT_EQ(s.trace, (Trace{"root.mouseExited", "child.mouseEntered", "child.mouseMoved",
                            "child.mouseMoved",
                            "child.mouseExited", "parent.mouseEntered", "parent.mouseMoved"}));
  EXPECT_EQ(w().last_event.type, kEventMouseButton);  // moves without capture are not recorded
}

TEST_F(WindowInputTest, WheelBubblesAndHonoursInvertScroll) {
  parent->takes_scroll = true;
  TraceListener on_parent("parent-listener", &s.trace);
  w().AddEventListener(&on_parent, parent);
  w().HandleMouseMove({}, 0, 0, 0);
  s.trace.clear();
  w().HandleScrollWheel({}, 0, 0, 5);
  SharedServiceMgr::Instance().localConfig->Set(u"com.orvella.controls.invertscroll", u"1",
                                                PropertyGroup::kChangeUser);
  // The setting is read per event: 5 becomes -5 and 0 becomes -0, and since the inverted value is
  // what gets summed, wheel_motion_y ends at 5 - 5 = 0.
  w().HandleScrollWheel({}, 0, 0, 5);
  EXPECT_EQ(s.trace, (Trace{"child.scrollWheel 0 5", "parent.scrollWheel 0 5",
                            "parent-listener.event 2", "child.scrollWheel -0 -5",
                            "parent.scrollWheel -0 -5", "parent-listener.event 2"}));
  EXPECT_EQ(w().wheel_motion_y, 0);
  EXPECT_EQ(parent->last_event.x, 0);
  w().RemoveEventListener(&on_parent);
}

// The target is the layer that took the key, here the parent. The child was asked first but
// declined, so the listener on the child hears nothing.
TEST_F(WindowInputTest, KeysBubbleFromTheFocusedLayerAndListenersSeeTheTarget) {
  child->MakeControl();
  child->SetWindow(nullptr);
  parent->AddChild(child);  // attaches again, now as a control
  parent->takes_keys = true;
  w().SetFocusedLayer(child);
  ASSERT_EQ(w().focused_layer, child);
  TraceListener on_child("child-listener", &s.trace), on_parent("parent-listener", &s.trace);
  w().AddEventListener(&on_child, child);
  w().AddEventListener(&on_parent, parent);
  s.trace.clear();
  w().HandleKey({}, kKeyEnter, true, kModifierShift);
  w().HandleKey({}, kKeyEnter, false, 0);
  EXPECT_EQ(s.trace, (Trace{"child.keyDown", "parent.keyDown", "parent-listener.event 3",
                            "child.keyUp", "parent.keyUp", "parent-listener.event 3"}));
  EXPECT_EQ(parent->last_event.key, kKeyEnter);
  w().RemoveEventListener(&on_child);
  w().RemoveEventListener(&on_parent);
}

// Characters do not bubble: parent takes keys, yet it is not asked in either case. The character
// travels in the event's key field.
TEST_F(WindowInputTest, CharactersGoOnlyToTheFocusedOrKeyLayer) {
  parent->takes_keys = true;
  w().HandleChar({}, u'x');
  EXPECT_EQ(s.trace, (Trace{"root.keyChar"}));  // no focus: the key layer
  child->MakeControl();
  child->SetWindow(nullptr);
  parent->AddChild(child);
  w().SetFocusedLayer(child);
  s.trace.clear();
  w().HandleChar({}, u'y');
  EXPECT_EQ(s.trace, (Trace{"child.keyChar"}));
  EXPECT_EQ(child->last_event.key, u'y');
}

TEST_F(WindowInputTest, ListenersSeeTakenPressesButNotReleases) {
  child->takes_mouse_down = true;
  TraceListener on_root("root-listener", &s.trace), on_other("other-listener", &s.trace);
  TraceLayer* other = s.Add("other", 1, 0, 0.5f);
  w().AddEventListener(&on_root, &s.root);
  w().AddEventListener(&on_root, other);  // already registered: keeps the root
  w().AddEventListener(&on_other, other);
  s.trace.clear();
  Press(0, 0, 0);
  w().HandleMouseMove({}, 0, 0.1f, 0);
  Release(0, 0.1f, 0);
  EXPECT_EQ(s.trace, (Trace{"child.mouseDown", "root-listener.event 0",
                            "child.mouseDragged 0.1 0", "root-listener.event 1",
                            "child.mouseUp 0.1 0"}));
  w().RemoveEventListener(&on_root);
  w().RemoveEventListener(&on_other);
  EXPECT_TRUE(w().event_listeners.empty());
}

TEST_F(WindowInputTest, ListenersRemovedOrAddedDuringDispatchAreSafe) {
  child->takes_mouse_down = true;
  TraceListener first("first", &s.trace), second("second", &s.trace), third("third", &s.trace),
      late("late", &s.trace);
  // The list changes while it is being walked. Removing first must not make the walk skip second,
  // third is gone before its turn, and late, added at the end, still hears this same event.
  first.then = [&] {
    w().RemoveEventListener(&first);
    w().RemoveEventListener(&third);
    w().AddEventListener(&late, &s.root);
  };
  w().AddEventListener(&first, &s.root);
  w().AddEventListener(&second, &s.root);
  w().AddEventListener(&third, &s.root);
  s.trace.clear();
  Press(0, 0, 0);
  EXPECT_EQ(s.trace, (Trace{"child.mouseDown", "first.event 0",
                            "second.event 0", "late.event 0"}));
  EXPECT_EQ(w().event_listeners.size(), 2u);
  w().RemoveEventListener(&second);
  w().RemoveEventListener(&late);
}

TEST_F(WindowInputTest, AListenerMayDeleteTheTargetWhileOthersAwaitTheEvent) {
  // A cell inside the child that its owner deletes when a press reaches it,
  // as the wall's cells are deleted by their own buttons.
  TraceLayer* cell = s.Add("cell", 0.25f, 0.25f, 0.5f, child);
  cell->takes_mouse_down = true;
  s.window->Tick();
  TraceListener deleter("deleter", &s.trace), on_child("child-listener", &s.trace),
      on_root("root-listener", &s.trace);
  deleter.then = [&] {
    for (auto& layer : s.layers) {
      if (layer.get() == cell)
        layer.reset();
    }
  };
  // Listeners are called in the order they were added, not by depth, so this one on the parent
  // deletes the cell before the child's listener runs.
  w().AddEventListener(&deleter, parent);
  w().AddEventListener(&on_child, child);
  w().AddEventListener(&on_root, &s.root);
  s.trace.clear();
  Press(0, 0, 0);
  // The listeners after the deletion still hear of the press the cell took.
  EXPECT_EQ(s.trace, (Trace{"cell.mouseDown", "deleter.event 0", "child-listener.event 0",
                            "root-listener.event 0"}));
  // The taker is gone, so the window must not be left pointing at it as captor.
  EXPECT_EQ(w().captured_layer, nullptr);
  w().RemoveEventListener(&deleter);
  w().RemoveEventListener(&on_child);
  w().RemoveEventListener(&on_root);
}

TEST_F(WindowInputTest, InputBeforeARootOnlyTracksButtonsAndPointer) {
  w().SetRootLayer(nullptr);
  s.trace.clear();
  Press(2, 0.5f, 0.25f);
  w().HandleMouseMove({}, 0, 0.75f, 0.25f);
  w().HandleScrollWheel({}, 0, 0, 5);
  w().HandleKey({}, 'A', true, 0);
  w().HandleChar({}, u'a');
  EXPECT_TRUE(s.trace.empty());
  EXPECT_TRUE(w().buttons_down[2]);
  EXPECT_FLOAT_EQ(w().pointer_x, 0.75f);
  // These are the values of an event that was not filled in: had the press of button 2 been
  // recorded, button would be 2.
  EXPECT_EQ(w().last_event.type, kEventMouseButton);
  EXPECT_EQ(w().last_event.button, 0);
}

TEST_F(WindowInputTest, ResetInputStateDropsCaptureFocusAndHover) {
  child->takes_mouse_down = true;
  child->set_tooltip(u"tip");
  Press(0, 0, 0);
  ASSERT_EQ(w().captured_layer, child);
  ASSERT_EQ(w().hovered_layer, child);
  s.trace.clear();
  s.controller.tooltip_trace.clear();
  // The button is still held here, but the child gets mouseExited and no mouseUp: the capture is
  // dropped without being finished.
  w().ResetInputState();
  EXPECT_EQ(w().captured_layer, nullptr);
  EXPECT_EQ(w().hovered_layer, nullptr);
  EXPECT_FALSE(w().buttons_down[0]);
  EXPECT_EQ(w().pointer_x, 0);
  EXPECT_EQ(s.trace, (Trace{"child.mouseExited"}));
  EXPECT_EQ(s.controller.tooltip_trace, (Trace{"hide"}));
}

TEST_F(WindowInputTest, TakingAPressHidesTheTakersTooltip) {
  child->takes_mouse_down = true;
  child->set_tooltip(u"tip");
  // Sets up a tooltip in view by hand, so the press has both a hover time to zero and a tip to
  // hide.
  child->hover_start_time = 5;
  s.controller.tooltip_shown_for = child;
  Press(0, 0, 0);
  EXPECT_EQ(child->hover_start_time, 0);
  EXPECT_EQ(s.controller.tooltip_trace.back(), "hide");
}

TEST_F(WindowInputTest, DetachingTheCapturedLayerEndsTheCapture) {
  child->takes_mouse_down = true;
  Press(0, 0, 0);
  child->RemoveFromParent();
  EXPECT_EQ(w().captured_layer, nullptr);
  EXPECT_EQ(w().hovered_layer, nullptr);
  s.trace.clear();
  // With the capture gone this is a plain move, so it hovers the parent under (0.1, 0) and drags
  // nothing. The release then has no captor to go to, and the parent, which took no press, gets no
  // mouseUp.
  w().HandleMouseMove({}, 0, 0.1f, 0);
  Release(0, 0.1f, 0);
  EXPECT_EQ(s.trace, (Trace{"parent.mouseEntered", "parent.mouseMoved"}));
}

}  // namespace
}  // namespace lumetra
