/*
 * Exercises a push button and a text link through real presses, moves and paints. Both render
 * their label into a bitmap when the text or font size changes and tint that bitmap when drawn, so
 * the tests find a label by its bitmap pointer among the recorded draws and read state from the
 * quad and colour. Controls are locals added to the scene's root, so they are removed or destroyed
 * before the scene goes on without them.
 */
#include "src/core/toolkit/text_button.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/text_link_button.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"
#include "tests/support/pixel_scene.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

class TextButtonTest : public ovtest::PixelSceneTest {
 protected:
  // The one draw of |bitmap| in the last paint.
  std::optional<RecordingWindow::Call> DrawOf(Bitmap* bitmap) {
    std::optional<RecordingWindow::Call> found;
    // Compares bitmap pointers, so a label that was rendered again no longer matches the old
    // pointer. A second match is reported as a failure, and an empty result means the bitmap was
    // not drawn.
    for (const RecordingWindow::Call& c : s->window->Draws()) {
      if (c.image == bitmap) {
        EXPECT_FALSE(found) << "drawn twice";
        found = c;
      }
    }
    return found;
  }
};

TEST_F(TextButtonTest, IsAsWideAsItsLabelAndAsHighAsItsBackground) {
  ovtest::RunOnAppThread([&] {
    TextButton button;
    button.SetLabel(u"Log in");
    ASSERT_TRUE(button.label_bitmap);
    const float label_width = button.label_bitmap->width();
    // The 18 is 9 pixels of margin on each side; the label is drawn at x = 9 in an unpressed
    // button.
    EXPECT_FLOAT_EQ(button.bounds.width, label_width + 18);
    EXPECT_FLOAT_EQ(button.bounds.height, UIParts::Instance().GetPart("button.up").height);
    EXPECT_GT(button.bounds.height, 0);
    button.SetLabel(u"Log in to your account");
    EXPECT_FLOAT_EQ(button.bounds.width, button.label_bitmap->width() + 18);
    EXPECT_GT(button.bounds.width, label_width + 18);
    // A bigger font, a wider button.
    const float before = button.bounds.width;
    button.SetFontSize(16);
    EXPECT_GT(button.bounds.width, before);
  });
}

TEST_F(TextButtonTest, AnEmptyLabelKeepsTheLastBitmapAndClearingRestoresTheDefaults) {
  ovtest::RunOnAppThread([&] {
    TextButton button;
    s->root->AddChild(&button);
    button.SetLabel(u"Send");
    Bitmap* sent = button.label_bitmap.get();
    // Setting an empty label does not render, so the bitmap from "Send" stays and is still
    // painted.
    button.SetLabel(u"");
    EXPECT_EQ(button.label_bitmap.get(), sent);
    s->Paint();
    EXPECT_TRUE(DrawOf(sent));

    button.SetFontSize(20);
    button.SetLabelColor(Color{1, 0, 0, 1});
    // Puts fonts, colours and label back to their defaults and drops the background, which leaves
    // the button with no width and disabled. The label bitmap is the exception: it survives and is
    // still drawn by the next paint.
    button.ClearImages();
    EXPECT_EQ(button.font_size, TextButton::kDefaultFontSize);
    ovtest::ExpectColorFloatEq(button.label_color, Color{1, 1, 1, 1});
    ovtest::ExpectColorFloatEq(button.disabled_label_color, Color{0.6f, 0.6f, 0.6f, 1});
    EXPECT_TRUE(button.label.empty());
    EXPECT_FALSE(button.batching);
    EXPECT_EQ(button.label_bitmap.get(), sent);
    EXPECT_EQ(button.bounds.width, 0);
    EXPECT_FALSE(button.normal_image().bitmap);
    EXPECT_FALSE(button.enabled);
    s->Paint();
    EXPECT_TRUE(DrawOf(sent));
    button.RemoveFromParent();
  });
}

TEST_F(TextButtonTest, BatchingHoldsTheLabelBack) {
  ovtest::RunOnAppThread([&] {
    TextButton button;
    // While batching is set, SetLabel renders nothing. Clearing the flag does not catch up by
    // itself: UpdateLabel has to be called.
    button.batching = true;
    button.SetLabel(u"Retry");
    EXPECT_FALSE(button.label_bitmap);
    button.batching = false;
    button.UpdateLabel();
    EXPECT_TRUE(button.label_bitmap);
  });
}

TEST_F(TextButtonTest, APressMovesTheLabelAndADisabledButtonIsGrey) {
  ovtest::RunOnAppThread([&] {
    TextButton button;
    s->root->AddChild(&button);
    button.SetLabel(u"OK");
    // The width and height come from SetLabel, so the frame is set after it to move the button
    // without changing its size.
    button.SetFrame(40, 30, button.bounds.width, button.bounds.height);
    int clicks = 0;
    button.click_action = [&] { ++clicks; };
    Bitmap* label = button.label_bitmap.get();
    const float w = label->width(), h = label->height();

    s->Paint();
    std::optional<RecordingWindow::Call> drawn = DrawOf(label);
    ASSERT_TRUE(drawn);
    // Label positions are relative to the button, so the (40, 30) of the frame does not appear
    // here.
    EXPECT_EQ(drawn->quad, Quad::FromRect(9, 1, w, h));
    ovtest::ExpectColorFloatEq(drawn->color, Color{1, 1, 1, 1});

    s->Press(45, 35);
    EXPECT_TRUE(button.pressed);
    s->Paint();
    drawn = DrawOf(label);
    ASSERT_TRUE(drawn);
    // Held down, the label shifts one pixel right and one down from (9, 1).
    EXPECT_EQ(drawn->quad, Quad::FromRect(10, 2, w, h));
    s->Release(45, 35);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.pressed);

    button.enabled = false;
    s->Paint();
    drawn = DrawOf(label);
    ASSERT_TRUE(drawn);
    ovtest::ExpectColorFloatEq(drawn->color, Color{0.6f, 0.6f, 0.6f, 1});
    // A disabled button must ignore the click, so the count stays at 1.
    s->Click(45, 35);
    EXPECT_EQ(clicks, 1);
    button.RemoveFromParent();
  });
}

TEST_F(TextButtonTest, ALinkRunsItsActionOnlyWhenReleasedOverIt) {
  ovtest::RunOnAppThread([&] {
    TextLinkButton link;
    s->root->AddChild(&link);
    link.SetText(u"Forgot your password?");
    link.position_x = 50;
    link.position_y = 50;
    int clicks = 0;
    link.SetClickAction([&] { ++clicks; });
    const float x = 55, y = 55;
    // 20 pixels past the link's right edge, so moving there leaves the link while the button is
    // still held.
    const float off = 50 + link.bounds.width + 20;

    s->Press(x, y);
    EXPECT_TRUE(link.pressed);
    s->Move(off, y);
    EXPECT_FALSE(link.pressed);
    s->Release(off, y);
    EXPECT_EQ(clicks, 0);

    // Pressed follows the pointer: it drops on leaving and comes back on return as long as the
    // button is down. The action depends on the state at release, not on whether the pointer ever
    // left.
    s->Press(x, y);
    s->Move(off, y);
    s->Move(x + 3, y);
    EXPECT_TRUE(link.pressed);
    s->Release(x + 3, y);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(link.pressed);
    link.RemoveFromParent();
  });
}

TEST_F(TextButtonTest, ALinkIsTintedByItsStateAndRendersTheSameTextOnce) {
  ovtest::RunOnAppThread([&] {
    TextLinkButton link;
    s->root->AddChild(&link);
    link.SetText(u"Register");
    Bitmap* first = link.label_bitmap.get();
    ASSERT_NE(first, nullptr);
    // The same text again must keep the bitmap, which the unchanged pointer proves.
    link.SetText(u"Register");
    EXPECT_EQ(link.label_bitmap.get(), first);
    float w, h;
    link.getSize(&w, &h);
    EXPECT_EQ(w, first->width());
    EXPECT_EQ(h, first->height());

    s->Paint();
    std::optional<RecordingWindow::Call> drawn = DrawOf(first);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->quad, Quad::FromRect(0, 0, w, h));
    // Both states draw the same bitmap, and just the tint differs: blue at rest, white while
    // pressed. A change of state therefore needs no new rendering.
    ovtest::ExpectColorFloatEq(drawn->color, Color{0.1f, 0.5f, 0.9f, 1});
    s->Press(2, 2);
    s->Paint();
    drawn = DrawOf(first);
    ASSERT_TRUE(drawn);
    ovtest::ExpectColorFloatEq(drawn->color, Color{1, 1, 1, 1});
    s->Release(2, 2);

    // Another size renders again, larger.
    link.SetFontSize(18);
    ASSERT_TRUE(link.label_bitmap);
    EXPECT_NE(link.label_bitmap.get(), first);
    EXPECT_GT(link.label_bitmap->height(), h);
    TextLinkButton empty;
    // A link that never got a text has no bitmap to measure and reports 0 by 0.
    empty.getSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    link.RemoveFromParent();
  });
}

TEST_F(TextButtonTest, ALinkShowsTheHandAndMayCloseItsOwnerFromItsAction) {
  ovtest::RunOnAppThread([&] {
    auto link = std::make_unique<TextLinkButton>();
    s->root->AddChild(link.get());
    link->SetText(u"Close");
    s->Move(2, 2);
    s->Tick();
    std::vector<RecordingWindow::Call> cursors =
        s->window->CallsOf(RecordingWindow::Op::kSetCursor);
    ASSERT_FALSE(cursors.empty());
    // The recorder keeps its values as floats, so the cursor constant is cast before comparing.
    EXPECT_EQ(cursors.back().value, static_cast<float>(kCursorHand));
    // The action destroys the link while the link is still handling the release. Code that runs
    // after the action must therefore not touch the link any more.
    link->SetClickAction([&] { link.reset(); });
    s->Press(2, 2);
    s->Release(2, 2);
    EXPECT_EQ(link, nullptr);
  });
}

}  // namespace
}  // namespace lumetra
