/*
 * Checks a password field that keeps the typed text apart from the bullets it shows. Its own
 * GetText answers the typed text and the base class's answers the bullets, so an edit has to
 * change both at the same place. Keys go straight to the layer through Down, or through the
 * scene's Type, for which the fixture gives the field the focus. The work on the layer, including
 * making and destroying it, is done on the application thread.
 */
#include "src/core/toolkit/password_text_layer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/core/app/clipboard_text.h"
#include "tests/support/app_thread.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::PixelScene;

// Remembers what GetText said each time the text was reported changed.
class TextWatcher : public TextLayer::Listener {
 public:
  // Asks during the call, not afterwards, so a report sent before the typed text is updated would
  // be recorded with the old text.
  void textChanged(TextLayer* layer) override { seen.push_back(layer->GetText()); }
  std::vector<std::u16string> seen;
};

class PasswordTextLayerTest : public ovtest::PixelSceneTest {
 protected:
  void SetUp() override {
    PixelSceneTest::SetUp();
    ovtest::RunOnAppThread([&] {
      password.emplace();
      s->root->AddChild(&*password);
      password->SetEditable();
      password->SetFrame(10, 10, 200, 20);
      password->SetListener(&watcher);
      s->Tick();
      EXPECT_TRUE(s->controller.focus_chain.SetFocus(&*password));
    });
  }
  void TearDown() override {
    // Destroyed on the application thread and before the scene, so that the layer leaves a root
    // that still exists.
    ovtest::RunOnAppThreadAndFlush([&] { password.reset(); });
    PixelSceneTest::TearDown();
  }

  // The bullets the layer shows.
  std::u16string Shown() { return password->TextLayer::GetText(); }
  static std::u16string Bullets(size_t n) { return std::u16string(n, PasswordTextLayer::kBullet); }
  bool Down(uint16_t key, int modifiers = 0) {
    return password->keyDown(ovtest::KeyDown(key, modifiers));
  }

  TextWatcher watcher;
  // Optional so that the layer can be made and destroyed inside application-thread tasks, not
  // along with the fixture.
  std::optional<PasswordTextLayer> password;
};

TEST_F(PasswordTextLayerTest, ShowsOneBulletPerTypedCharacterAndAnswersTheTypedText) {
  ovtest::RunOnAppThread([&] {
    s->Type(u"s3cret");
    EXPECT_EQ(password->GetText(), u"s3cret");
    EXPECT_EQ(Shown(), Bullets(6));
    password->SetText(u"other");
    EXPECT_EQ(password->GetText(), u"other");
    EXPECT_EQ(Shown(), Bullets(5));
  });
}

TEST_F(PasswordTextLayerTest, BackspaceAtTheStartChangesNeitherText) {
  ovtest::RunOnAppThread([&] {
    s->Type(u"abc");
    password->SetCaret(0, false);
    // Nothing stands before the caret, yet the key is still used up. Were a bullet removed here
    // without a character, the two texts would drift apart.
    EXPECT_TRUE(Down(kKeyBackspace));
    EXPECT_EQ(password->GetText(), u"abc");
    EXPECT_EQ(Shown(), Bullets(3));
    EXPECT_TRUE(Down(kKeyDelete));
    EXPECT_EQ(password->GetText(), u"bc");
    password->SetCaret(2, false);
    EXPECT_TRUE(Down(kKeyDelete));  // at the end: nothing
    EXPECT_EQ(password->GetText(), u"bc");
    EXPECT_TRUE(Down(kKeyBackspace));
    EXPECT_EQ(password->GetText(), u"b");
    EXPECT_EQ(Shown(), Bullets(1));
  });
}

TEST_F(PasswordTextLayerTest, ReplacingASelectionKeepsTheTextAndTheBulletsAligned) {
  ovtest::RunOnAppThread([&] {
    struct Case {
      const char* name;
      // The caret may lie before the anchor. The pair 6, 1 selects positions 1 to 6, so "bcdef"
      // gives way to "Y" and "aYgh" is left. The pair 8, 8 selects nothing and inserts at the end.
      int anchor, caret;
      const char16_t* typed;  // one character, or pasted
      bool paste;
      const char16_t* want;
    } cases[] = {
        {"typed over a middle part", 2, 5, u"X", false, u"abXfgh"},
        {"typed over a leftward selection", 6, 1, u"Y", false, u"aYgh"},
        {"pasted over the start", 0, 3, u"12", true, u"12defgh"},
        {"pasted at the end", 8, 8, u"!?", true, u"abcdefgh!?"},
        {"everything", 0, 8, u"z", false, u"z"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      password->SetText(u"abcdefgh");
      password->SetSelection(c.anchor, c.caret);
      if (c.paste) {
        ASSERT_TRUE(SetClipboardText(c.typed));
        EXPECT_TRUE(Down(kKeyPaste));
      } else {
        s->Type(c.typed);
      }
      EXPECT_EQ(password->GetText(), c.want);
      EXPECT_EQ(Shown(), Bullets(std::u16string(c.want).size()));
      // A replacement leaves no selection behind, so the next key inserts instead of overwriting.
      EXPECT_EQ(password->caret, password->anchor);
    }
  });
}

TEST_F(PasswordTextLayerTest, CopyAndCutPutBulletsOnTheClipboardNeverTheSecret) {
  ovtest::RunOnAppThread([&] {
    s->Type(u"hunter2");
    password->SelectAll();
    EXPECT_TRUE(Down(kKeyCopy));
    std::u16string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, Bullets(7));
    password->SetSelection(0, 3);
    // Cutting removes "hun" from the typed text but puts three bullets on the clipboard, because
    // what is copied is the text shown.
    EXPECT_TRUE(Down(kKeyCut));
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, Bullets(3));
    EXPECT_EQ(password->GetText(), u"ter2");
  });
}

TEST_F(PasswordTextLayerTest, ListenersReadTheChangedTextWhenTold) {
  ovtest::RunOnAppThread([&] {
    s->Type(u"ab");
    password->SetSelection(0, 1);
    s->Type(u"c");
    password->SetCaret(2, false);
    EXPECT_TRUE(Down(kKeyBackspace));
    // Typing "c" over the selected "a" is reported once, as "cb". A listener never sees the "b"
    // that stands between the removal and the insertion.
    EXPECT_EQ(watcher.seen, (std::vector<std::u16string>{u"a", u"ab", u"cb", u"c"}));
  });
}

}  // namespace
}  // namespace lumetra
