/*
 * Drives a real TextField inside a PixelScene: line layout, hit testing, keys, edits, clipboard,
 * focus and drawing. The fixture hangs the field under the scene's root, and the test bodies run
 * on the app thread through RunOnAppThread. Edits change text, caret and anchor at once, but
 * lines, glyphs and bounds follow at the next Tick, so tests call Show or Tick before they look at
 * the layout. Drawing is checked through the calls that RecordingWindow kept from the last Paint.
 */
#include "src/core/layout/text_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "src/core/app/clipboard_text.h"
#include "src/core/app/utf.h"
#include "src/core/render/atlas_font.h"
#include "src/core/render/window.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/typed_text.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::PixelScene;
using ovtest::RecordingWindow;

// A field 160 wide at (20, 20) of the window, in a 16-unit font.
class TextFieldTest : public ovtest::PixelSceneTest {
 protected:
  // The base class goes first, because the field is added to the scene it makes. The frame height
  // of 10 is only a start: layout replaces it with the height of the lines plus the insets.
  void SetUp() override {
    PixelSceneTest::SetUp();
    ovtest::RunOnAppThread([&] {
      field.emplace();
      field->text_style.size = 16;
      field->text_style.size_set = true;
      s->root->AddChild(&*field);
      field->SetFrame(20, 20, 160, 10);
      s->Tick();
    });
  }
  // Runs in the reverse order of SetUp: the field is destroyed on the app thread while the scene
  // it hangs in still exists.
  void TearDown() override {
    ovtest::RunOnAppThreadAndFlush([&] { field.reset(); });
    PixelSceneTest::TearDown();
  }

  // Gives 0 when there is no font. Get is paired with Release, and the height is copied out before
  // the font is given back.
  float FontLineHeight() {
    AtlasFont* font = AtlasFont::Get(field->text_style);
    const float h = font ? font->line_height() : 0;
    AtlasFont::Release(font);
    return h;
  }
  // The Tick lays out the new text, so lines and bounds agree with it on return.
  void Show(const std::u16string& text) {
    field->SetText(text);
    s->Tick();
  }
  // Calls the handler directly and not through the focus chain, so the field needs no focus. The
  // result tells whether the field took the key.
  bool Down(uint16_t key, int modifiers = 0) {
    return field->keyDown(ovtest::KeyDown(key, modifiers));
  }
  // The window pixel of the middle of position |p|'s left edge.
  void PointOf(int p, float* x, float* y) {
    // Moves the selection to p to learn where its caret is, so callers that need another selection
    // set it afterwards. The 20s turn field coordinates into window ones, and the extra half pixel
    // keeps the point to the right of the edge.
    field->SetSelection(static_cast<unsigned>(p), static_cast<unsigned>(p));
    const TextField::Line& line = field->lines[static_cast<size_t>(field->CaretLine())];
    *x = 20 + field->CaretX() + 0.5f;
    *y = 20 + line.top + line.height / 2;
  }

  // Optional, so that it can be made and destroyed on the app thread, between the scene's own
  // setup and teardown.
  std::optional<TextField> field;
};

TEST_F(TextFieldTest, AnEmptyFieldIsOneLineOfTheFontHighPlusTheInsets) {
  ovtest::RunOnAppThread([&] {
    ASSERT_EQ(field->lines.size(), 1u);
    EXPECT_EQ(field->lines[0].count(), 0);
    // With no font the height would be 0, and the next check would compare nothing but insets.
    EXPECT_GT(FontLineHeight(), 0);
    EXPECT_FLOAT_EQ(field->bounds.height, FontLineHeight() + 2 * field->inset);
    EXPECT_FLOAT_EQ(field->bounds.width, 160);
  });
}

TEST_F(TextFieldTest, WrapsAtTheInnerWidthAndGrowsWithItsText) {
  ovtest::RunOnAppThread([&] {
    const std::u16string text = u"one two three four five six seven eight nine ten";
    Show(text);
    ASSERT_GT(field->lines.size(), 2u);
    // Running total of the characters in the lines so far. Each line must start at it, so lines
    // neither overlap nor leave a gap.
    int counted = 0;
    float bottom = 0;
    for (size_t i = 0; i < field->lines.size(); ++i) {
      const TextField::Line& line = field->lines[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(line.first, counted);
      counted += line.count();
      for (int c = 0; c < line.count(); ++c) {
        EXPECT_GE(line.x(c), field->inset);
        EXPECT_LE(line.x(c) + line.width(c), 160 - field->inset + 0.5f);
        EXPECT_FLOAT_EQ(line.middle(c), line.x(c) + line.width(c) / 2);
      }
      if (i > 0) {
        EXPECT_FLOAT_EQ(line.top, field->lines[i - 1].top + field->lines[i - 1].height);
      }
      bottom = line.top + line.height;
    }
    // Every character has its record, the dropped spaces at soft breaks too.
    EXPECT_EQ(counted, static_cast<int>(text.size()));
    // The top of the first line already includes the upper inset, so only the lower one is added.
    EXPECT_FLOAT_EQ(field->bounds.height, field->inset + bottom);
    EXPECT_FALSE(field->glyphs.glyphs().empty());

    field->wrap = false;
    // wrap is a plain member, so the new layout has to be asked for.
    field->SetNeedsLayout();
    s->Tick();
    ASSERT_EQ(field->lines.size(), 1u);
    EXPECT_EQ(field->lines[0].count(), static_cast<int>(text.size()));
    // The last character starts beyond the field's width: without wrapping the line runs on and is
    // not cut.
    EXPECT_GT(field->lines[0].x(static_cast<int>(text.size()) - 1), 160);
  });
}

// Goes there and back: the caret of position p gives a point, and hit testing that point must give
// p again.
TEST_F(TextFieldTest, EveryPositionIsHitWhereItsCaretIsDrawn) {
  ovtest::RunOnAppThread([&] {
    Show(u"alpha beta gamma delta epsilon zeta");
    ASSERT_GT(field->lines.size(), 1u);
    int checked = 0;
    // The end is included, as there is one more caret position than there are characters.
    for (int p = 0; p <= field->CharacterCount(); ++p) {
      SCOPED_TRACE(p);
      float x, y;
      PointOf(p, &x, &y);
      const TextField::Line& line = field->lines[static_cast<size_t>(field->CaretLine())];
      // A space dropped at a soft break has no width to be hit in.
      const int i = p - line.first;
      // At the end of a line i equals count() and has no record, so it must be compared before
      // width(i) is read.
      if (i < line.count() && line.width(i) < 1)
        continue;
      // IndexAtPoint works in field coordinates, so the frame's origin is taken off again.
      EXPECT_EQ(field->IndexAtPoint(PlanePoint{x - 20, y - 20}), p);
      ++checked;
    }
    // Keeps the skip above from emptying the test. The 35 characters give 36 positions, and 31
    // remain even if all five spaces are dropped.
    EXPECT_GT(checked, 30);
  });
}

// After every step the caret and anchor must lie within the text, the lines must cover it without
// gaps, and a hit must fall in its range.
TEST_F(TextFieldTest, AnyRunOfKeysAndClicksKeepsEveryCharacterOnItsRecord) {
  ovtest::RunOnAppThread([&] {
    const uint16_t keys[] = {kKeyBackspace, kKeyDelete,    kKeyEnter,      kKeyLeftArrow,
                             kKeyRightArrow, kKeyHome,     kKeyEnd,        kKeySelectAll,
                             kKeyWordLeft,  kKeyWordRight, kKeyCut,        kKeyPaste};
    // Spaces, a pair of surrogates, a lone one, a line feed, a wide word.
    const std::u16string pieces[] = {u"a", u" ", u"\U0001F600", u"\xD800", u"\n", u"wwwwwwwwww"};
    // Gives the paste key something to insert before the first cut replaces it.
    ASSERT_TRUE(SetClipboardText(u"pasted words"));
    ASSERT_TRUE(s->controller.focus_chain.SetFocus(&*field));
    uint32_t seed = 7;
    auto next = [&](uint32_t n) {
      // The constant seed makes a failing step repeatable. The low bits of such a generator repeat
      // after short periods, so the shift drops them.
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 9) % n;
    };
    for (int step = 0; step < 300; ++step) {
      SCOPED_TRACE(step);
      // Out of ten, five values press a key, four insert a piece and one clicks, at times a little
      // past the right or bottom edge.
      const uint32_t what = next(10);
      if (what < 5)
        Down(keys[next(12)], next(3) == 0 ? kModifierShift : 0);
      else if (what < 9)
        field->InsertText(pieces[next(6)]);
      else
        s->Click(20 + static_cast<float>(next(170)),
                 20 + static_cast<float>(next(static_cast<uint32_t>(field->bounds.height + 10))));
      // The lines are stale until the Tick, and the checks below compare them with the text.
      s->Tick();
      ASSERT_LE(field->caret, field->text.size());
      ASSERT_LE(field->anchor, field->text.size());
      int counted = 0;
      for (const TextField::Line& line : field->lines) {
        ASSERT_EQ(line.first, counted);
        counted += line.count();
      }
      ASSERT_EQ(counted, static_cast<int>(field->text.size()));
      // The point is near the top edge whatever line the caret is on, so only the range of the
      // answer can be checked.
      const int hit = field->IndexAtPoint(PlanePoint{field->CaretX(), 1});
      ASSERT_GE(hit, 0);
      ASSERT_LE(hit, field->CharacterCount());
    }
    s->Paint();
  });
}

// Without shift the anchor follows the caret; with shift it stays. A key can be taken without
// moving anything, such as up and down in a single line. Only Backspace at the start and Delete at
// the end are passed on. Word moves stop at the start of a word, here 0 or 4.
TEST_F(TextFieldTest, KeysMoveTheCaretAndEveryKeyButTwoIsTaken) {
  ovtest::RunOnAppThread([&] {
    Show(u"one two");
    struct Case {
      const char* name;
      unsigned anchor, caret;
      uint16_t key;
      int modifiers;
      bool want_handled;
      unsigned want_anchor, want_caret;
    } cases[] = {
        {"left", 3, 3, kKeyLeftArrow, 0, true, 2, 2},
        {"left at the start", 0, 0, kKeyLeftArrow, 0, true, 0, 0},
        {"right", 3, 3, kKeyRightArrow, 0, true, 4, 4},
        {"right at the end", 7, 7, kKeyRightArrow, 0, true, 7, 7},
        {"shift right", 3, 3, kKeyRightArrow, kModifierShift, true, 3, 4},
        {"home", 5, 5, kKeyHome, 0, true, 0, 0},
        {"end", 2, 2, kKeyEnd, kModifierShift, true, 2, 7},
        {"up", 5, 5, kKeyUpArrow, 0, true, 5, 5},
        {"down", 5, 5, kKeyDownArrow, 0, true, 5, 5},
        {"select all", 5, 5, kKeySelectAll, 0, true, 0, 7},
        {"word left", 6, 6, kKeyWordLeft, 0, true, 4, 4},
        {"word right", 0, 0, kKeyWordRight, 0, true, 4, 4},
        {"a key without an action", 5, 5, 'Q', 0, true, 5, 5},
        {"backspace at the start", 0, 0, kKeyBackspace, 0, false, 0, 0},
        {"delete at the end", 7, 7, kKeyDelete, 0, false, 7, 7},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      field->SetSelection(c.anchor, c.caret);
      EXPECT_EQ(Down(c.key, c.modifiers), c.want_handled);
      EXPECT_EQ(field->anchor, c.want_anchor);
      EXPECT_EQ(field->caret, c.want_caret);
      // No row may change the text, so every row starts from the same one.
      EXPECT_EQ(field->text, u"one two");
    }
  });
}

// There is no Tick between the edits: text and caret change at once, and needs_layout at the end
// shows that only the layout waits.
TEST_F(TextFieldTest, EditsInsertAndDeleteAtTheCaret) {
  ovtest::RunOnAppThread([&] {
    Show(u"abcd");
    field->SetSelection(2, 2);
    EXPECT_TRUE(Down(kKeyBackspace));
    EXPECT_EQ(field->text, u"acd");
    EXPECT_EQ(field->caret, 1u);
    EXPECT_TRUE(Down(kKeyDelete));
    EXPECT_EQ(field->text, u"ad");
    field->SetSelection(0, 2);
    EXPECT_TRUE(Down(kKeyDelete));
    EXPECT_EQ(field->text, u"");
    // Differs from Delete at the end of a text that is not empty, which is not taken.
    EXPECT_TRUE(Down(kKeyDelete));  // empty: taken, nothing to do
    ovtest::TypeInto(*field, u"x");
    EXPECT_TRUE(Down(kKeyEnter));
    EXPECT_EQ(field->text, u"x\n");
    EXPECT_EQ(field->caret, 2u);
    field->SetSelection(0, 1);
    // Replaces the selected x, and the selection collapses behind the new text, at 2.
    field->InsertText(u"yz");
    EXPECT_EQ(field->text, u"yz\n");
    EXPECT_EQ(field->anchor, 2u);
    EXPECT_EQ(field->caret, 2u);
    EXPECT_TRUE(field->needs_layout);
  });
}

TEST_F(TextFieldTest, CopyCutAndPasteGoThroughTheClipboard) {
  ovtest::RunOnAppThread([&] {
    Show(u"hello world");
    // The anchor lies behind the caret, so copy and cut must put the two in order first.
    field->SetSelection(11, 6);
    EXPECT_TRUE(Down(kKeyCopy));
    std::u16string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, u"world");
    EXPECT_TRUE(Down(kKeyCut));
    EXPECT_EQ(field->text, u"hello ");
    field->SetSelection(0, 0);
    EXPECT_TRUE(Down(kKeyPaste));
    EXPECT_EQ(field->text, u"worldhello ");
    field->SetSelection(3, 3);
    // With caret and anchor at the same place there is nothing to copy.
    EXPECT_FALSE(field->Copy());
  });
}

TEST_F(TextFieldTest, AClickPlacesTheCaretAShiftClickExtendsAndFocusFollows) {
  ovtest::RunOnAppThread([&] {
    Show(u"click here");
    float x2, y, x7;
    PointOf(2, &x2, &y);
    PointOf(7, &x7, &y);
    // PointOf has moved the selection, so it is reset to show that the click places the caret.
    field->SetSelection(0, 0);
    s->Click(x2, y);
    EXPECT_EQ(field->anchor, 2u);
    EXPECT_EQ(field->caret, 2u);
    EXPECT_EQ(s->window->focused_layer, &*field);
    EXPECT_TRUE(field->focused);
    EXPECT_TRUE(field->caret_blink.IsRunning());
    s->Click(x7, y, 1, kModifierShift);
    EXPECT_EQ(field->anchor, 2u);
    EXPECT_EQ(field->caret, 7u);
    // A click without shift brings the anchor along, which ends the selection from 2 to 7.
    s->Click(x7, y);
    EXPECT_EQ(field->anchor, 7u);
    // A drag moves the caret only.
    s->Press(x2, y);
    // The button is still down, so the anchor stays where it was pressed.
    s->Move(x7, y);
    EXPECT_EQ(field->anchor, 2u);
    EXPECT_EQ(field->caret, 7u);
    s->Release(x7, y);

    EXPECT_TRUE(s->controller.focus_chain.SetFocus(nullptr));
    EXPECT_FALSE(field->focused);
    EXPECT_FALSE(field->caret_blink.IsRunning());
    // A field that cannot be edited must refuse the focus.
    field->editable = false;
    EXPECT_FALSE(field->becomeFocus());
  });
}

TEST_F(TextFieldTest, DrawsItsBackgroundBorderCaretSelectionAndGlyphs) {
  ovtest::RunOnAppThread([&] {
    Show(u"one two three four five six seven eight nine ten eleven");
    ASSERT_GE(field->lines.size(), 3u);
    const float inset = field->inset;
    s->Paint();
    std::vector<RecordingWindow::Call> solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    ASSERT_EQ(solids.size(), 2u);  // background and caret
    EXPECT_EQ(solids[0].quad, Quad::FromRect(inset, inset, 160 - 2 * inset,
                                             field->bounds.height - 2 * inset));
    ovtest::ExpectColorFloatEq(solids[0].color, Color{0, 0, 0.3f, 0.3f});
    const TextField::Line& caret_line = field->lines[static_cast<size_t>(field->CaretLine())];
    // The caret's x is rounded down, so its width of 1 covers a whole column of pixels.
    EXPECT_EQ(solids[1].quad, Quad::FromRect(std::floor(field->CaretX()), caret_line.top, 1,
                                             caret_line.height));
    EXPECT_FALSE(s->window->CallsOf(RecordingWindow::Op::kDrawMesh).empty());

    // A selection from the first line to the third: three rectangles.
    const TextField::Line& first = field->lines[0];
    const TextField::Line& third = field->lines[2];
    field->SetSelection(1, static_cast<unsigned>(third.first + 1));
    s->Paint();
    solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    // The background and three selection rectangles: a caret is not drawn while text is selected.
    ASSERT_EQ(solids.size(), 4u);
    EXPECT_EQ(solids[1].quad.v[0], first.x(1));
    // The line in the middle is marked over the whole inner width, however far its text reaches.
    EXPECT_EQ(solids[2].quad, Quad::FromRect(inset, field->lines[1].top, 160 - 2 * inset,
                                             field->lines[1].height));
    EXPECT_EQ(solids[3].quad.v[0], inset);

    // The focus border only with focus.
    const size_t unfocused = s->window->Draws().size();
    ASSERT_TRUE(s->controller.focus_chain.SetFocus(&*field));
    s->Paint();
    EXPECT_GT(s->window->Draws().size(), unfocused);
  });
}

}  // namespace
}  // namespace lumetra
