// The text controls drawn by the OpenGL back end (llvmpipe) against golden
// images, attached to the window's tree in window pixels as the heads-up
// layer places them: a text layer of wrapped lines on a dark background; a
// scroll layer holding a taller wrapped text, scrolled part way, with its
// bar; an entry box with focus (its border and caret, then a selection); a
// password box showing bullets; and an empty box showing its hint. Then a
// layout text field in its glyph-atlas font, wrapped, with a selection
// over three lines.

#include <memory>

#include <gtest/gtest.h>

#include "src/core/app/utf.h"
#include "src/core/layout/text_field.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/scroll_layer.h"
#include "src/core/toolkit/text_entry_box.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/win/window_win_gl.h"
#include "tests/support/gl_window_scene.h"
#include "tests/support/golden_image.h"
#include "tests/support/pixel_root.h"
#include "tests/support/test_resource_folder.h"

namespace lumetra {
namespace {

using ovtest::GlWindowScene;
using ovtest::RgbaImage;

constexpr int kWidth = 320;
constexpr int kHeight = 250;

struct Controls {
  std::unique_ptr<ovtest::PixelRoot> root;
  std::unique_ptr<TextLayer> wrapped;
  std::unique_ptr<ScrollLayer> scroll;
  std::unique_ptr<TextLayer> scrolled;
  std::unique_ptr<TextEntryBox> entry;
  std::unique_ptr<TextEntryBox> password;
  std::unique_ptr<TextEntryBox> empty;
};

void Build(Window* window, Controls& c) {
  c.root = std::make_unique<ovtest::PixelRoot>(window->controller);
  c.root->SetBounds(LmRect{0, 0, kWidth, kHeight});
  window->root_layer->AddChild(c.root.get());

  c.wrapped = std::make_unique<TextLayer>();
  c.root->AddChild(c.wrapped.get());
  const float line = c.wrapped->font->GetLineHeight();
  c.wrapped->SetFrame(10, 10, 140, 5 * line);
  c.wrapped->SetBackgroundColor(Color{0.15f, 0.2f, 0.3f, 1});
  c.wrapped->SetWrapMode(TextLayer::kWrapWords);
  c.wrapped->SetText(u"The quick brown fox jumps over the lazy dog, then naps.");

  c.scroll = std::make_unique<ScrollLayer>();
  c.root->AddChild(c.scroll.get());
  c.scroll->SetFrame(170, 10, 140, 4 * line);
  c.scrolled = std::make_unique<TextLayer>();
  c.scrolled->SetWrapMode(TextLayer::kWrapWords);
  std::u16string lines;
  for (int i = 1; i <= 9; ++i)
    lines += u"Line " + Utf8ToWideString(std::to_string(i)) + (i < 9 ? u"\n" : u"");
  c.scrolled->SetFrame(0, 0, 127, 9 * line);
  c.scrolled->SetText(lines);
  c.scroll->smooth = false;
  c.scroll->SetContent(c.scrolled.get());

  auto box = [&](const char16_t* hint, bool secret, float y) {
    auto b = std::make_unique<TextEntryBox>(hint, secret);
    c.root->AddChild(b.get());
    float w, h;
    b->getSize(&w, &h);
    b->SetFrame(16, y, 200, h);
    return b;
  };
  c.entry = box(u"Name", false, 120);
  c.entry->text_layer->SetText(u"hello world");
  c.password = box(u"Password", true, 165);
  c.password->text_layer->SetText(u"secret");
  c.empty = box(u"Email address", false, 210);
}

TEST(GlTextControls, TextScrollAndEntryBoxesMatchTheirGoldens) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  auto scene = std::make_unique<GlWindowScene>(kWidth, kHeight);
  ASSERT_TRUE(scene->ok());
  Controls c;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    // A still clock: the caret shows at the start of its blink.
    SetSteppedTickTime(100);
    Window* w = scene->window();
    Build(w, c);
    w->Tick();
    c.scroll->ScrollTo(2.5f * c.scrolled->font->GetLineHeight(), false);
    ASSERT_TRUE(w->controller->GetFocusChain()->SetFocus(c.entry->text_layer.get()));
    w->Tick();
  });
  const RgbaImage caret = scene->Frame([&](WindowWinGL& w) { w.Clear(0.3f, 0.32f, 0.36f, 1); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_text_controls", caret));

  scene->OnApp([&] {
    c.entry->text_layer->SetSelection(6, 11);
    scene->window()->Tick();
  });
  const RgbaImage selection =
      scene->Frame([&](WindowWinGL& w) { w.Clear(0.3f, 0.32f, 0.36f, 1); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_text_selection", selection));

  scene->OnApp([&] {
    scene->window()->controller->GetFocusChain()->SetFocus(nullptr);
    // Children before the root they hang in.
    c.empty.reset();
    c.password.reset();
    c.entry.reset();
    c.scroll.reset();
    c.scrolled.reset();
    c.wrapped.reset();
    c.root.reset();
    SetSteppedTickTime(-1);
  });
  scene.reset();
}

TEST(GlTextControls, ALayoutTextFieldMatchesItsGolden) {
  ovtest::TestResourceFolder resources{Utf8ToWideString(OV_SOURCE_DIR "/data/")};
  auto scene = std::make_unique<GlWindowScene>(240, 120);
  ASSERT_TRUE(scene->ok());
  std::unique_ptr<ovtest::PixelRoot> root;
  std::unique_ptr<TextField> field;
  scene->OnApp([&] {
    UIParts::Instance().ResetPath();
    ASSERT_TRUE(UIParts::Instance().Load());
    SetSteppedTickTime(100);
    Window* w = scene->window();
    root = std::make_unique<ovtest::PixelRoot>(w->controller);
    root->SetBounds(LmRect{0, 0, 240, 120});
    w->root_layer->AddChild(root.get());
    field = std::make_unique<TextField>();
    field->text_style.size = 14;
    field->text_style.size_set = true;
    root->AddChild(field.get());
    field->SetFrame(20, 15, 150, 10);
    field->SetText(u"A field of a laid-out page wraps like the text around it.");
    w->Tick();
    ASSERT_TRUE(w->controller->GetFocusChain()->SetFocus(field.get()));
    ASSERT_GE(field->lines.size(), 3u);
    field->SetSelection(8, static_cast<unsigned>(field->lines[2].first + 4));
    w->Tick();
  });
  const RgbaImage frame = scene->Frame([&](WindowWinGL& w) { w.Clear(0.3f, 0.32f, 0.36f, 1); });
  EXPECT_TRUE(ovtest::MatchesGolden("gl_text_field", frame));
  scene->OnApp([&] {
    scene->window()->controller->GetFocusChain()->SetFocus(nullptr);
    field.reset();
    root.reset();
    SetSteppedTickTime(-1);
  });
  scene.reset();
}

}  // namespace
}  // namespace lumetra
