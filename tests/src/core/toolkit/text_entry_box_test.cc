/*
 * Checks a one-line entry box made of a background part, a text layer inset in it, a hint bitmap
 * and a focus border. The text layer holds the text and the focus; the box looks at both when
 * painting to decide whether the hint and the border show. The tests change the text or focus,
 * paint again, and look through the recorded draws.
 */
#include "src/core/toolkit/text_entry_box.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "src/core/app/utf.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/password_text_layer.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "tests/support/app_thread.h"
#include "tests/support/pixel_scene.h"

namespace lumetra {
namespace {

using ovtest::RecordingWindow;

class TextEntryBoxTest : public ovtest::PixelSceneTest {
 protected:
  // A box of |width| at (30, 40), laid out.
  std::unique_ptr<TextEntryBox> Place(bool password, float width = 180) {
    // The box reports just its height, so the caller supplies the width. The tick lays out the
    // text layer inside the new frame, which the position checks depend on.
    auto box = std::make_unique<TextEntryBox>(u"Email address", password);
    s->root->AddChild(box.get());
    float w, h;
    box->getSize(&w, &h);
    box->SetFrame(30, 40, width, h);
    s->Tick();
    return box;
  }
  // The draws of one paint that use |bitmap|.
  std::vector<RecordingWindow::Call> DrawsOf(Bitmap* bitmap) {
    std::vector<RecordingWindow::Call> found;
    // Returns each match in draw order, so a test can tell "not drawn" from "drawn once".
    for (const RecordingWindow::Call& c : s->window->Draws())
      if (c.image == bitmap)
        found.push_back(c);
    return found;
  }
};

TEST_F(TextEntryBoxTest, TakesTheBackgroundsHeightAndInsetsItsTextLayer) {
  ovtest::RunOnAppThread([&] {
    auto box = Place(false);
    float w = -1, h = -1;
    box->getSize(&w, &h);
    // A width of 0 means the box has no width of its own; its height is that of the background
    // part.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, UIParts::Instance().GetPart("login.textfield.bg").height);
    EXPECT_GT(h, 0);
    TextLayer& t = *box->text_layer;
    EXPECT_EQ(t.parent, box.get());
    EXPECT_FLOAT_EQ(t.position_x, 6);
    EXPECT_FLOAT_EQ(t.position_y, 6);
    // 6 pixels of inset on each side leave 180 - 12 = 168 for the text.
    EXPECT_FLOAT_EQ(t.bounds.width, 180 - 12);
    EXPECT_FLOAT_EQ(t.bounds.height, h - 12);
    EXPECT_TRUE(t.style & TextLayer::kEditable);
    EXPECT_EQ(dynamic_cast<PasswordTextLayer*>(&t), nullptr);
    auto secret = Place(true);
    // The password flag changes the class of the text layer, and the box around it stays the same.
    EXPECT_NE(dynamic_cast<PasswordTextLayer*>(secret->text_layer.get()), nullptr);
  });
}

TEST_F(TextEntryBoxTest, TheHintShowsExactlyWhileTheFieldIsEmpty) {
  ovtest::RunOnAppThread([&] {
    auto box = Place(false);
    Bitmap* hint = box->hint_bitmap.get();
    ASSERT_NE(hint, nullptr);
    s->Paint();
    std::vector<RecordingWindow::Call> hints = DrawsOf(hint);
    ASSERT_EQ(hints.size(), 1u);
    // At the text layer's corner, at the hint's own size.
    EXPECT_EQ(hints[0].quad, Quad::FromRect(6, 6, hint->width(), hint->height()));
    // Typing hides it, whether or not the field has focus; emptying brings it back.
    ASSERT_TRUE(s->controller.focus_chain.SetFocus(box->text_layer.get()));
    s->Type(u"a");
    s->Paint();
    EXPECT_TRUE(DrawsOf(hint).empty());
    // Dropping the focus while "a" is still in the field must not bring the hint back: it depends
    // on the text alone.
    EXPECT_TRUE(s->controller.focus_chain.SetFocus(nullptr));
    s->Paint();
    EXPECT_TRUE(DrawsOf(hint).empty());
    box->text_layer->SetText(u"");
    s->Paint();
    EXPECT_EQ(DrawsOf(hint).size(), 1u);
  });
}

TEST_F(TextEntryBoxTest, AHintSetBeforeTheBoxHadAWidthIsCutAtAHundredPixels) {
  ovtest::RunOnAppThread([&] {
    // The hint is rendered in the constructor, when the box is still 0 wide, so a limit of 100
    // applies.
    TextEntryBox box(u"A hint that is much longer than one hundred pixels", false);
    ASSERT_NE(box.hint_bitmap, nullptr);
    EXPECT_LE(box.hint_bitmap->width(), 100);
    // The lower bound shows that the text was cut near the limit and not just short.
    EXPECT_GT(box.hint_bitmap->width(), 90);
    // With a width, the hint is cut there instead.
    box.SetBounds(LmRect{0, 0, 250, 24});
    // Giving the box a width does not render the hint again; it has to be set once more to be cut
    // at 250.
    box.SetHint(box.hint);
    EXPECT_GT(box.hint_bitmap->width(), 100);
    EXPECT_LE(box.hint_bitmap->width(), 250);
    // An empty hint changes nothing.
    Bitmap* kept = box.hint_bitmap.get();
    box.SetHint(u"");
    EXPECT_EQ(box.hint_bitmap.get(), kept);
  });
}

TEST_F(TextEntryBoxTest, TheFocusBorderSurroundsTheBoxOnlyWhileItsTextHasFocus) {
  ovtest::RunOnAppThread([&] {
    auto box = Place(false);
    Bitmap* border = box->focus_border.bitmap.get();
    ASSERT_NE(border, nullptr);
    s->Paint();
    // Leaves out plain kDrawImage calls. What remains may still come from another part that shares
    // the border's bitmap, which the next check sorts out.
    auto border_draws = [&] {
      std::vector<RecordingWindow::Call> found;
      for (const RecordingWindow::Call& c : s->window->Draws())
        if (c.image == border && c.op != RecordingWindow::Op::kDrawImage)
          found.push_back(c);
      return found;
    };
    // The atlas holds both parts: tell the border's nine pieces by their
    // texture corners.
    const NinePartImage& nine = box->focus_border;
    auto is_border_piece = [&](const RecordingWindow::Call& c) {
      for (const TextureQuad& q : nine.quads)
        if (c.tex == q)
          return true;
      return false;
    };
    for (const auto& c : border_draws())
      EXPECT_FALSE(is_border_piece(c));
    ASSERT_TRUE(s->controller.focus_chain.SetFocus(box->text_layer.get()));
    s->Paint();
    // The limits start inside out, so the first corner replaces all four. They then grow to the
    // rectangle that encloses the pieces.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    int pieces = 0;
    for (const auto& c : border_draws()) {
      if (!is_border_piece(c))
        continue;
      ++pieces;
      for (int i = 0; i < 4; ++i) {
        x0 = std::min(x0, c.quad.v[i * 3]);
        x1 = std::max(x1, c.quad.v[i * 3]);
        y0 = std::min(y0, c.quad.v[i * 3 + 1]);
        y1 = std::max(y1, c.quad.v[i * 3 + 1]);
      }
    }
    // Eight pieces are enough for the frame, so the check holds with or without a centre piece.
    EXPECT_GE(pieces, 8);
    float w, h;
    box->getSize(&w, &h);
    // The border reaches 5 pixels beyond the box on each side, which makes it 190 wide around a
    // box of 180.
    EXPECT_FLOAT_EQ(x0, -5);
    EXPECT_FLOAT_EQ(y0, -5);
    EXPECT_FLOAT_EQ(x1, 180 + 5);
    EXPECT_FLOAT_EQ(y1, h + 5);
  });
}

}  // namespace
}  // namespace lumetra
