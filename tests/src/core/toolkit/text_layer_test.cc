/*
 * Exercises the text layer from its buffer up to its pixels. While the layer has focus and is
 * editing, its text buffer holds a gap at the caret; when editing ends the gap is closed and the
 * buffer is the plain text. Edits update a table of line starts, and scrolling, hit testing, caret
 * keys and line bitmaps work from that table. Two tests run long random sequences against a simple
 * model or a freshly laid out layer, and the others pin single rules with worked positions. Input
 * goes either through the scene or straight to the layer, depending on whether the return value
 * matters.
 */
#include "src/core/toolkit/text_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "src/core/app/clipboard_text.h"
#include "src/core/app/utf.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/password_text_layer.h"
#include "src/core/toolkit/scroll_layer.h"
#include "tests/support/app_thread.h"
#include "tests/support/float_expect.h"
#include "tests/support/pixel_scene.h"
#include "tests/support/trace_layer.h"
#include "tests/support/typed_text.h"
#include "tests/support/wall_view.h"

namespace lumetra {
namespace {

using ovtest::PixelScene;
using ovtest::RecordingWindow;

// Writes every listener call as a line, with the text the layer reports.
class Recorder : public TextLayer::Listener {
 public:
  void editingBegan(TextLayer*) override { events.push_back("began"); }
  void editingEnded(TextLayer*) override { events.push_back("ended"); }
  void textChanged(TextLayer* layer) override {
    // Reads the text back during the call, so a notification sent before the buffer was updated
    // would record the old text.
    events.push_back("changed " + WideToUtf8String(layer->GetText()));
  }
  void focusChanged(TextLayer*, bool gained) override {
    events.push_back(gained ? "focus+" : "focus-");
  }
  void pressChanged(TextLayer*, bool pressed) override {
    events.push_back(pressed ? "press+" : "press-");
  }
  // One list for all kinds of call, so the tests can check their order as well as their presence.
  std::vector<std::string> events;
};

// An editable one-line layer 200 pixels wide at (20, 20) of the window.
class TextLayerTest : public ovtest::PixelSceneTest {
 protected:
  void SetUp() override {
    PixelSceneTest::SetUp();
    ovtest::RunOnAppThread([&] {
      text.emplace();
      s->root->AddChild(&*text);
      // Brings in the font and style that line height and focus depend on, so it comes before the
      // frame is sized.
      text->SetEditable();
      text->SetFrame(kLeft, kTop, 200, LineHeight());
      text->SetListener(&recorder);
      s->Tick();
    });
  }
  void TearDown() override {
    // The layer leaves while its listener, a member declared before it, still exists.
    ovtest::RunOnAppThreadAndFlush([&] { text.reset(); });
    PixelSceneTest::TearDown();
  }

  float LineHeight() { return text->font->GetLineHeight(); }
  // The assertion returns from this helper alone; a test that calls it goes on after a failure.
  void Focus() { ASSERT_TRUE(s->controller.focus_chain.SetFocus(&*text)); }
  // Focused, holding |value| with the selection (anchor, caret).
  void Prepare(const std::u16string& value, int anchor, int caret) {
    // The text is set first because setting it moves the caret. A layer that is already editing
    // stays so across SetText, so in a table of cases just the first one has to take the focus.
    text->SetText(value);
    if (!text->editing)
      Focus();
    text->SetSelection(anchor, caret);
  }
  bool Down(uint16_t key, int modifiers = 0) {
    // Calls the layer directly instead of going through the scene, so the result tells whether the
    // layer handled the key or left it to its parent.
    return text->keyDown(ovtest::KeyDown(key, modifiers));
  }
  // The window pixel of logical position |p| on line 0 (its left edge).
  float XOf(int p) { return kLeft - text->bounds.x + text->WidthBetween(0, p); }

  static constexpr float kLeft = 20;
  static constexpr float kTop = 20;
  Recorder recorder;
  std::optional<TextLayer> text;
};

// The gap buffer.

TEST_F(TextLayerTest, TypingFortyCharactersGrowsTheGapOnceAndKeepsTheText) {
  ovtest::RunOnAppThread([&] {
    Focus();
    ASSERT_TRUE(text->editing);
    EXPECT_EQ(text->gap_length, TextLayer::kGapStep);
    const std::u16string typed = u"abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // Each character goes in at the front of the gap and uses up one place of it.
    s->Type(typed);
    EXPECT_EQ(text->GetText(), typed);
    EXPECT_EQ(text->caret, 40);
    // 32 to begin with, 32 more once: 24 are left after 40 characters.
    EXPECT_EQ(text->text_buffer.size(), 64u);
    EXPECT_EQ(text->gap_length, 24);
    // The gap runs from 64 - 24 = 40, the caret, to the end of the buffer, as no text follows the
    // caret.
    EXPECT_EQ(text->gap_end, 64);
  });
}

TEST_F(TextLayerTest, EditsAnywhereMatchAPlainStringAndTheLinesOfAFreshLayout) {
  ovtest::RunOnAppThread([&] {
    // A wrapped layer, edited at many places; after every step its text
    // equals the model and its incremental line table equals the table a
    // layer laid out from scratch gives.
    text->SetFrame(kLeft, kTop, 120, LineHeight() * 6);
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    Focus();
    TextLayer fresh;
    fresh.SetEditable();  // the same font
    s->root->AddChild(&fresh);
    fresh.SetFrame(kLeft, 200, 120, LineHeight() * 6);
    fresh.SetWrapMode(TextLayer::kWrapWords);
    std::u16string model;
    // A fixed seed repeats the same run each time, so a failing step number can be reached again.
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      // Drops the low bits, which repeat after few steps in a generator of this kind.
      return (seed >> 8) % n;
    };
    const std::u16string pieces[] = {u"word ", u"x", u" ", u"longerword", u"\n", u"a b c "};
    for (int step = 0; step < 200; ++step) {
      SCOPED_TRACE(step);
      // Of the five values, two insert a piece, and the others insert one character, delete
      // backwards, or delete a selection.
      const int op = static_cast<int>(next(5));
      // The + 1 lets the caret also land after the last character.
      const int at = static_cast<int>(next(static_cast<uint32_t>(model.size()) + 1));
      text->SetCaret(at, false);
      if (op == 0 || op == 1) {
        const std::u16string& piece = pieces[next(6)];
        text->InsertText(piece);
        model.insert(static_cast<size_t>(at), piece);
      } else if (op == 2) {
        text->InsertCharacter(u'q');
        model.insert(static_cast<size_t>(at), 1, u'q');
      } else if (op == 3) {
        text->DeleteCharacter(true);
        // Deleting backwards at the very start changes nothing, so the model is left alone too.
        if (at > 0)
          model.erase(static_cast<size_t>(at - 1), 1);
      } else {
        // Selects up to five characters but stops at the end of the text. An empty selection can
        // come up, and then nothing may be deleted.
        const int end = std::min(at + static_cast<int>(next(6)), static_cast<int>(model.size()));
        text->SetSelection(at, end);
        text->DeleteSelection();
        model.erase(static_cast<size_t>(at), static_cast<size_t>(end - at));
      }
      // Converted to UTF-8 so that a failure prints readable text.
      ASSERT_EQ(WideToUtf8String(text->GetText()), WideToUtf8String(model));
      // Setting the whole text lays out each line anew, which gives the table that the
      // step-by-step updates have to match. No tick comes between, so both tables must be current
      // as soon as the call returns.
      fresh.SetText(model);
      ASSERT_EQ(text->line_starts, fresh.line_starts) << WideToUtf8String(model);
    }
    fresh.RemoveFromParent();
  });
}

TEST_F(TextLayerTest, AnyRunOfKeysAndClicksKeepsTheLayerConsistent) {
  ovtest::RunOnAppThread([&] {
    // Keys, typed characters and clicks at random, in every wrap mode, for
    // a plain and a password layer: after each step the positions lie in
    // the text, the gap sits at the caret, and the line table is the one a
    // fresh layout of the same text gives.
    const uint16_t keys[] = {kKeyBackspace, kKeyDelete,      kKeyEnter,     kKeyUpArrow,
                             kKeyDownArrow, kKeyLeftArrow,   kKeyRightArrow, kKeyHome,
                             kKeyEnd,       kKeySelectAll,   kKeyWordLeft,  kKeyWordRight,
                             kKeyCut,       kKeyCopy,        kKeyPaste};
    const char16_t typed[] = {u'a', u'b', u' ', u'W', u'\u00e9', u'\u58c1', u'.'};
    // Set once for all six combinations of mode and class, so each of them gets a different run of
    // steps.
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 9) % n;
    };
    for (int mode : {TextLayer::kOneLine, TextLayer::kWrapWords, TextLayer::kWrapCharacters}) {
      for (bool secret : {false, true}) {
        SCOPED_TRACE(std::to_string(mode) + (secret ? " password" : ""));
        std::unique_ptr<TextLayer> layer = secret ? std::make_unique<PasswordTextLayer>()
                                                  : std::make_unique<TextLayer>();
        TextLayer fresh;
        float y = 100;
        for (TextLayer* l : {layer.get(), &fresh}) {
          s->root->AddChild(l);
          l->SetEditable();
          // 90 pixels wide and four lines high, so that text of a few words already wraps and can
          // outgrow the frame.
          l->SetFrame(kLeft, y, 90, 4 * LineHeight());
          l->SetWrapMode(mode);
          y += 100;
        }
        s->Tick();
        ASSERT_TRUE(s->controller.focus_chain.SetFocus(layer.get()));
        ASSERT_TRUE(SetClipboardText(u"clip board"));
        for (int step = 0; step < 300; ++step) {
          SCOPED_TRACE(step);
          // Out of ten steps, on average five are keys, four typed characters and one a click.
          const uint32_t what = next(10);
          if (what < 5) {
            // The 15 is the number of entries in keys, as the 7 below is for typed; both have to
            // follow when an entry is added.
            s->Key(keys[next(15)], next(3) == 0 ? kModifierShift : 0);
          } else if (what < 9) {
            s->Type(std::u16string(1, typed[next(7)]));
          } else {
            const float h = 4 * LineHeight();
            // The random point lies within the layer's 90 by four lines, so the click keeps the
            // focus where it is. The last argument makes it a single, double or triple click.
            s->Click(kLeft + static_cast<float>(next(90)),
                     100 + static_cast<float>(next(static_cast<uint32_t>(h))),
                     1 + static_cast<int>(next(3)));
            ASSERT_EQ(s->window->focused_layer, layer.get());
          }
          const int length = layer->LogicalLength();
          ASSERT_GE(layer->caret, 0);
          ASSERT_LE(layer->caret, length);
          ASSERT_GE(layer->anchor, 0);
          ASSERT_LE(layer->anchor, length);
          ASSERT_TRUE(layer->editing);
          // While editing there must be at least one free place, even right after an insertion
          // that used up the gap.
          ASSERT_GE(layer->gap_length, 1);
          // The gap starts exactly at the caret. Inserting writes there, so a gap left behind by a
          // caret move would put characters in the wrong place.
          ASSERT_EQ(layer->gap_end - layer->gap_length, layer->caret);
          ASSERT_EQ(layer->line_starts.front(), 0);
          // The table ends with the length of the text, so a line's end can be read as the start
          // of the next entry.
          ASSERT_EQ(layer->line_starts.back(), length);
          ASSERT_TRUE(std::is_sorted(layer->line_starts.begin(), layer->line_starts.end()));
          // The qualified call skips the password layer's override and gives the characters on
          // screen, while the plain call below gives the text that was entered. Both have the same
          // length.
          const std::u16string shown = layer->TextLayer::GetText();
          if (secret) {
            ASSERT_EQ(layer->GetText().size(), shown.size());
            ASSERT_EQ(shown, std::u16string(shown.size(), PasswordTextLayer::kBullet));
          }
          // The table depends on the widths of the characters shown, so the plain layer is given
          // the bullets and not the password behind them.
          fresh.SetText(shown);
          ASSERT_EQ(layer->line_starts, fresh.line_starts) << WideToUtf8String(shown);
        }
        s->Paint();  // whatever the steps left draws
        fresh.RemoveFromParent();
        layer->RemoveFromParent();
      }
    }
  });
}

TEST_F(TextLayerTest, EditsWithoutFocusWorkAtTheCaretAndLeaveNoGap) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"hello");
    // Without focus there is no gap. The caret still counts: "XY" goes in after "he", and the
    // caret ends behind it at 4.
    text->SetCaret(2, false);
    text->InsertText(u"XY");
    EXPECT_EQ(text->GetText(), u"heXYllo");
    EXPECT_EQ(text->caret, 4);
    text->InsertCharacter(u'!');
    // False deletes forwards: the text is "heXY!llo" with the caret at 5, and the first "l" goes.
    text->DeleteCharacter(false);
    EXPECT_EQ(text->GetText(), u"heXY!lo");
    EXPECT_EQ(text->gap_length, 0);
    // The buffer equals the text, so each edit outside editing leaves no free places behind.
    EXPECT_EQ(text->text_buffer, u"heXY!lo");
  });
}

// Keys.

TEST_F(TextLayerTest, CaretKeysMoveAndShiftExtends) {
  ovtest::RunOnAppThread([&] {
    // The words start at 0, 4 and 9 and the text is 14 long, which is where the expected positions
    // of the word and end keys come from.
    const std::u16string value = u"one two  three";
    struct Case {
      const char* name;
      int anchor, caret;
      uint16_t key;
      int modifiers;
      // Without Shift the anchor follows the caret, so both are equal. With Shift it stays, and
      // the caret alone moves.
      int want_anchor, want_caret;
    } cases[] = {
        {"left", 3, 3, kKeyLeftArrow, 0, 2, 2},
        {"right", 3, 3, kKeyRightArrow, 0, 4, 4},
        {"left at the start", 0, 0, kKeyLeftArrow, 0, 0, 0},
        {"shift left", 3, 3, kKeyLeftArrow, kModifierShift, 3, 2},
        {"shift right extends on", 3, 5, kKeyRightArrow, kModifierShift, 3, 6},
        {"home", 5, 5, kKeyHome, 0, 0, 0},
        {"end", 5, 5, kKeyEnd, 0, 14, 14},
        {"shift end", 4, 4, kKeyEnd, kModifierShift, 4, 14},
        {"word left inside a word", 6, 6, kKeyWordLeft, 0, 4, 4},
        {"word left from a word start", 4, 4, kKeyWordLeft, 0, 0, 0},
        {"word left over two spaces", 9, 9, kKeyWordLeft, 0, 4, 4},
        {"word right", 0, 0, kKeyWordRight, 0, 4, 4},
        {"word right over two spaces", 4, 4, kKeyWordRight, 0, 9, 9},
        {"word right at the end", 14, 14, kKeyWordRight, 0, 14, 14},
        {"shift word right", 0, 0, kKeyWordRight, kModifierShift, 0, 4},
        {"select all", 5, 5, kKeySelectAll, 0, 0, 14},
        {"up on the only line", 5, 5, kKeyUpArrow, 0, 0, 0},
        {"down on the only line", 5, 5, kKeyDownArrow, 0, 14, 14},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Prepare(value, c.anchor, c.caret);
      EXPECT_TRUE(Down(c.key, c.modifiers));
      EXPECT_EQ(text->anchor, c.want_anchor);
      EXPECT_EQ(text->caret, c.want_caret);
      EXPECT_EQ(text->GetText(), value);
    }
    // Plain letters and Tab are not handled as keys, so the caller can pass them on.
    EXPECT_FALSE(Down('A'));
    EXPECT_FALSE(Down(kKeyTab));
  });
}

TEST_F(TextLayerTest, BackspaceAndDeleteRemoveTheSelectionOrOneCharacter) {
  ovtest::RunOnAppThread([&] {
    struct Case {
      const char* name;
      const char16_t* value;
      int anchor, caret;
      uint16_t key;
      // Backspace and Delete count as handled even where there is nothing to remove, as at the
      // start of "abc". Backspace in an empty layer is the exception and goes to the parent.
      bool want_handled;
      const char16_t* want_text;
      int want_caret;
    } cases[] = {
        {"backspace at the start", u"abc", 0, 0, kKeyBackspace, true, u"abc", 0},
        {"backspace", u"abc", 2, 2, kKeyBackspace, true, u"ac", 1},
        {"backspace at the end", u"abc", 3, 3, kKeyBackspace, true, u"ab", 2},
        {"backspace over a selection", u"abcd", 1, 3, kKeyBackspace, true, u"ad", 1},
        {"backspace in an empty layer", u"", 0, 0, kKeyBackspace, false, u"", 0},
        {"delete", u"abc", 0, 0, kKeyDelete, true, u"bc", 0},
        {"delete at the end", u"abc", 3, 3, kKeyDelete, true, u"abc", 3},
        {"delete a leftward selection", u"abcd", 3, 1, kKeyDelete, true, u"ad", 1},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Prepare(c.value, c.anchor, c.caret);
      EXPECT_EQ(Down(c.key), c.want_handled);
      EXPECT_EQ(text->GetText(), c.want_text);
      EXPECT_EQ(text->caret, c.want_caret);
      // After a deletion the selection is gone. For a leftward selection from 3 to 1 both ends
      // land at 1, its lower end.
      EXPECT_EQ(text->anchor, c.want_caret);
    }
  });
}

TEST_F(TextLayerTest, EnterBubblesFromOneLineAndStartsALineWhenWrapped) {
  ovtest::RunOnAppThread([&] {
    std::vector<std::string> trace;
    ovtest::TraceLayer owner("owner", &trace);
    owner.takes_keys = true;
    owner.trace_updates = false;
    s->root->AddChild(&owner);
    // Moves the layer from the root to below the owner, so that a key it does not handle bubbles
    // there.
    owner.AddChild(&*text);
    Prepare(u"ab", 2, 2);
    // Focusing and preparing the text may have left lines in the trace; just those of the Enter
    // key should count.
    trace.clear();
    s->Key(kKeyEnter);
    EXPECT_EQ(text->GetText(), u"ab");
    ASSERT_FALSE(trace.empty());
    // A result of 0 means that the line starts with this text.
    EXPECT_EQ(trace[0].rfind("owner.keyDown", 0), 0u) << trace[0];

    text->SetFrame(kLeft, kTop, 200, LineHeight() * 3);
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    text->SetCaret(1, false);
    trace.clear();
    s->Key(kKeyEnter);
    EXPECT_EQ(text->GetText(), u"a\nb");
    EXPECT_EQ(text->caret, 2);
    // The first line holds "a" and its line feed, 0..2, the second "b", 2..3.
    EXPECT_EQ(text->line_starts, (std::vector<int>{0, 2, 3}));
    for (const std::string& line : trace)
      EXPECT_EQ(line.find("owner.keyDown"), std::string::npos) << line;
    // The fixture's layer goes back to the root before the local owner is removed and destroyed.
    s->root->AddChild(&*text);
    owner.RemoveFromParent();
  });
}


TEST_F(TextLayerTest, KeepVerticalKeysLeavesUpAndDownAtTheEdgesToTheParent) {
  ovtest::RunOnAppThread([&] {
    text->SetFrame(kLeft, kTop, 200, LineHeight() * 3);
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    Prepare(u"first\nsecond\nthird", 2, 2);
    // With this set, Up on the first line and Down on the last are refused and the caret stays, so
    // a parent can use them to move elsewhere. Between lines both keys work as usual.
    text->SetKeepVerticalKeys(true);
    EXPECT_FALSE(Down(kKeyUpArrow));
    EXPECT_EQ(text->caret, 2);
    EXPECT_TRUE(Down(kKeyDownArrow));
    EXPECT_EQ(text->LineOf(text->caret), 1);
    EXPECT_TRUE(Down(kKeyDownArrow));
    EXPECT_EQ(text->LineOf(text->caret), 2);
    EXPECT_FALSE(Down(kKeyDownArrow));
    text->SetKeepVerticalKeys(false);
    // Switched off again, Down on the last line is handled and runs to the end of the text.
    EXPECT_TRUE(Down(kKeyDownArrow));
    EXPECT_EQ(text->caret, text->LogicalLength());
    EXPECT_TRUE(Down(kKeyUpArrow));
    EXPECT_EQ(text->LineOf(text->caret), 1);
  });
}

TEST_F(TextLayerTest, UpAndDownKeepTheCaretsPlaceAcrossLines) {
  ovtest::RunOnAppThread([&] {
    text->SetFrame(kLeft, kTop, 200, LineHeight() * 3);
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    Prepare(u"abcdef\nabcdef", 3, 3);
    EXPECT_TRUE(Down(kKeyDownArrow));
    // The second line starts at 7, after six letters and the line feed. Both lines hold the same
    // letters, so the same horizontal place is again three characters in.
    EXPECT_EQ(text->caret, 7 + 3);
    EXPECT_TRUE(Down(kKeyUpArrow, kModifierShift));
    EXPECT_EQ(text->caret, 3);
    // Shift leaves the anchor at 10, where the plain Down had put it.
    EXPECT_EQ(text->anchor, 10);
  });
}

TEST_F(TextLayerTest, KeysAreLeftAloneWhileNotEditing) {
  ovtest::RunOnAppThread([&] {
    // The layer is editable but has no focus, so it declines keys and ignores typed characters.
    text->SetText(u"abc");
    EXPECT_FALSE(text->editing);
    EXPECT_FALSE(Down(kKeyLeftArrow));
    EXPECT_FALSE(Down(kKeyBackspace));
    ovtest::TypeInto(*text, u"x");
    EXPECT_EQ(text->GetText(), u"abc");
  });
}

// The clipboard.

TEST_F(TextLayerTest, CopyPutsExactlyTheSelectedCharactersOnTheClipboard) {
  ovtest::RunOnAppThread([&] {
    // The anchor is right of the caret, so copying has to sort the two ends: characters 3 to 8 are
    // "lo wor".
    Prepare(u"hello world", 9, 3);  // made leftwards
    EXPECT_TRUE(Down(kKeyCopy));
    std::u16string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, u"lo wor");
    EXPECT_EQ(text->GetText(), u"hello world");

    EXPECT_TRUE(Down(kKeyCut));
    // "hel" and "ld" are left, and the caret goes to the lower end of the selection.
    EXPECT_EQ(text->GetText(), u"helld");
    EXPECT_EQ(text->caret, 3);
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, u"lo wor");

    // Paste at the end; then over a selection.
    text->SetCaret(5, false);
    EXPECT_TRUE(Down(kKeyPaste));
    EXPECT_EQ(text->GetText(), u"helldlo wor");
    text->SetSelection(0, 4);
    EXPECT_TRUE(Down(kKeyPaste));
    // Pasting replaces "hell", the first four characters, and leaves the rest from the "d" on. The
    // caret stops after the six pasted characters.
    EXPECT_EQ(text->GetText(), u"lo wordlo wor");
    EXPECT_EQ(text->caret, 6);
  });
}

TEST_F(TextLayerTest, CopyWithoutASelectionAndPasteOfNothingChangeNothing) {
  ovtest::RunOnAppThread([&] {
    ASSERT_TRUE(SetClipboardText(u"kept"));
    Prepare(u"abc", 1, 1);
    // With nothing selected, copying reports failure and must leave what is already on the
    // clipboard.
    EXPECT_FALSE(text->Copy());
    std::u16string clip;
    ASSERT_TRUE(GetClipboardText(&clip));
    EXPECT_EQ(clip, u"kept");
    EXPECT_FALSE(SetClipboardText(u""));  // empties it
    EXPECT_FALSE(text->Paste());
    EXPECT_EQ(text->GetText(), u"abc");
    // Cut without a selection deletes nothing either.
    EXPECT_TRUE(Down(kKeyCut));
    EXPECT_EQ(text->GetText(), u"abc");
  });
}

// The mouse.

TEST_F(TextLayerTest, ClicksPlaceTheCaretSelectWordsAndEverything) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"alpha beta gamma");
    const float y = kTop + LineHeight() / 2;
    // A click just right of a boundary puts the caret there.
    s->Click(XOf(6) + 1, y);
    EXPECT_EQ(s->window->focused_layer, &*text);
    EXPECT_TRUE(text->editing);
    EXPECT_EQ(text->anchor, 6);
    EXPECT_EQ(text->caret, 6);
    // Shift extends from the anchor.
    s->Click(XOf(9) + 1, y, 1, kModifierShift);
    EXPECT_EQ(text->anchor, 6);
    EXPECT_EQ(text->caret, 9);
    // A double click takes the word and the space after it.
    s->Click(XOf(8), y, 2);
    EXPECT_EQ(text->anchor, 6);
    // "beta" covers 6..10 and the space after it ends at 11.
    EXPECT_EQ(text->caret, 11);
    // Triple: everything; a fourth click is a single click again.
    s->Click(XOf(8), y, 3);
    EXPECT_EQ(text->anchor, 0);
    EXPECT_EQ(text->caret, 16);
    // Click counts go round in threes, so the fourth click places the caret and drops the
    // selection of the whole text.
    s->Click(XOf(2) + 1, y, 4);
    EXPECT_EQ(text->anchor, 2);
    EXPECT_EQ(text->caret, 2);
    // Past the end of the text: the end.
    s->Click(kLeft + 190, y);
    EXPECT_EQ(text->caret, 16);
  });
}

TEST_F(TextLayerTest, AClickLeftOfACharactersMiddleGoesBeforeIt) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"WWW");
    // The width of one middle "W" is the measure: at 0.4 of it the caret goes before the letter,
    // at 0.6 after it.
    const float w = text->WidthBetween(1, 2);
    const float y = kTop + 2;
    s->Click(XOf(1) + w * 0.4f, y);
    EXPECT_EQ(text->caret, 1);
    s->Click(XOf(1) + w * 0.6f, y);
    EXPECT_EQ(text->caret, 2);
  });
}

TEST_F(TextLayerTest, PressesAreReportedAndOnlyEditableLayersTakeTheCapture) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"abc");
    recorder.events.clear();
    s->Press(XOf(1), kTop + 2);
    EXPECT_EQ(s->window->captured_layer, &*text);
    s->Release(XOf(1), kTop + 2);
    // The press is reported before the focus moves, and the focus before editing begins. A
    // listener can rely on this order.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"press+", "focus+", "began", "press-"}));

    TextLayer label;
    s->root->AddChild(&label);
    label.SetFrame(kLeft, 100, 200, LineHeight());
    label.SetText(u"read only");
    s->Tick();
    s->Press(kLeft + 30, 102);
    EXPECT_EQ(s->window->captured_layer, nullptr);
    // A read-only layer takes neither the capture nor the focus, but the press still puts its
    // caret into the text.
    EXPECT_NE(label.caret, label.LogicalLength());  // still selectable
    EXPECT_EQ(s->window->focused_layer, &*text);
    s->Release(kLeft + 30, 102);

    // Switched to not interactive, the layer refuses the press itself and is also passed over when
    // a hit is searched for.
    label.SetInteractive(false);
    label.SetCaret(0, false);
    InputEvent press;
    press.click_count = 1;
    EXPECT_FALSE(label.mouseDown(press));
    EXPECT_TRUE(label.ignoresHits());
    label.RemoveFromParent();
  });
}

TEST_F(TextLayerTest, TheCursorIsAnIBeamOverTheText) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"abc");
    s->Move(XOf(1), kTop + 2);
    s->Tick();
    std::vector<RecordingWindow::Call> cursors = s->window->CallsOf(RecordingWindow::Op::kSetCursor);
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.back().value, static_cast<float>(kCursorIBeam));
    // Outside the layer the arrow has to come back, or the I-beam would stay over the rest of the
    // window.
    s->Move(kLeft + 100, 200);
    s->Tick();
    cursors = s->window->CallsOf(RecordingWindow::Op::kSetCursor);
    EXPECT_EQ(cursors.back().value, static_cast<float>(kCursorArrow));
  });
}

TEST_F(TextLayerTest, DraggingFarPastTheEdgeRunsTheCaretOutFasterThanJustPastIt) {
  ovtest::RunOnAppThread([&] {
    std::u16string value;
    // 80 letters are far wider than the 200 pixels of the layer, so there is hidden text to scroll
    // to.
    for (int i = 0; i < 80; ++i)
      value += u"w";
    text->SetText(value);
    const float y = kTop + 2;
    auto duration_at = [&](float x) {
      // An earlier drag may have scrolled the layer; starting over keeps position 2 in view, so
      // both measurements begin alike.
      text->SetText(value);  // scrolled back to the start
      s->Press(XOf(2), y);
      s->Move(x, y);
      // The duration of the running scroll stands for its speed: the shorter, the faster. 0 means
      // that no scroll is running.
      const float d = text->drag_scroll.duration;
      s->Release(x, y);
      EXPECT_EQ(text->drag_scroll.duration, 0);  // the release stops it
      return d;
    };
    // 5 pixels past the right edge against 100 pixels past it.
    const float near = duration_at(kLeft + 200 + 5);
    const float far = duration_at(kLeft + 200 + 100);
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    EXPECT_LT(far, near);

    // Held past the edge, the caret runs to the end; the anchor stays.
    text->SetText(value);
    s->Press(XOf(2), y);
    s->Move(kLeft + 300, y);
    // The pointer does not move here; the ticks alone carry the caret on. The limit ends the loop
    // if the caret gets stuck.
    for (int i = 0; i < 400 && text->caret != 80; ++i)
      s->Tick();
    EXPECT_EQ(text->caret, 80);
    EXPECT_EQ(text->anchor, 2);
    // Back inside, the run stops.
    s->Move(kLeft + 100, y);
    EXPECT_EQ(text->drag_scroll.duration, 0);
    s->Release(kLeft + 100, y);
  });
}

// Focus and editing.

TEST_F(TextLayerTest, SettingATextWhileEditingLeavesTheCaretAtTheEndAndKeepsEditing) {
  ovtest::RunOnAppThread([&] {
    Focus();
    s->Type(u"abc");
    recorder.events.clear();
    text->SetText(u"replaced");
    EXPECT_TRUE(text->editing);
    EXPECT_EQ(text->caret, 8);
    EXPECT_EQ(text->anchor, 8);
    EXPECT_EQ(text->GetText(), u"replaced");
    // Replacing the text ends the editing and starts it again, so the gap is built anew around the
    // new text. No "changed" line appears: the listener hears of typing, not of this call.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"ended", "began"}));
    // Typing goes on behind the new text, which shows that the gap is at the caret again.
    s->Type(u"!");
    EXPECT_EQ(text->GetText(), u"replaced!");
  });
}

TEST_F(TextLayerTest, FocusStartsAndEndsEditingAndReportsEachChange) {
  ovtest::RunOnAppThread([&] {
    Focus();
    s->Type(u"hi");
    EXPECT_TRUE(s->controller.focus_chain.SetFocus(nullptr));
    EXPECT_FALSE(text->editing);
    EXPECT_EQ(text->gap_length, 0);
    // Ending the editing closes the gap, so the buffer holds the bare text.
    EXPECT_EQ(text->text_buffer, u"hi");
    // One "changed" line for each typed character. On the way out, editing ends before the loss of
    // focus is reported.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"focus+", "began", "changed h",
                                                         "changed hi", "ended", "focus-"}));
    // A layer leaving the window stops editing too.
    Focus();
    EXPECT_TRUE(text->editing);
    // Leaving the tree must also clear the window's focus, which would otherwise still point at a
    // layer outside it.
    text->RemoveFromParent();
    EXPECT_FALSE(text->editing);
    EXPECT_EQ(s->window->focused_layer, nullptr);
    s->root->AddChild(&*text);
  });
}

TEST_F(TextLayerTest, TabReachesAnEditableLayerAndNotOneThatIsNeitherSelectableNorEditable) {
  ovtest::RunOnAppThread([&] {
    TextLayer plain;
    // A style of 0 has neither the selectable nor the editable bit, so the layer takes no focus by
    // Tab or by a direct call.
    plain.SetStyle(0);
    s->root->AddChild(&plain);
    EXPECT_TRUE(s->controller.focus_chain.FocusNext());
    EXPECT_EQ(s->window->focused_layer, &*text);
    s->controller.focus_chain.FocusNext();
    EXPECT_NE(s->window->focused_layer, &plain);
    EXPECT_FALSE(s->controller.focus_chain.SetFocus(&plain));
    plain.RemoveFromParent();
  });
}

// Lines.

TEST_F(TextLayerTest, WrappingBreaksAtWordStartsOrWhereTheWidthRunsOut) {
  ovtest::RunOnAppThread([&] {
    const std::u16string value = u"alpha beta gamma";
    // Room for "alpha beta g" and no more.
    const float width = text->font->GetTextWidth(u"alpha beta g").width + 1;
    text->SetFrame(kLeft, kTop, width, LineHeight() * 4);
    text->SetText(value);
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    // "gamma" starts at 11 and does not fit whole, so it moves down as a word. The final 16 is the
    // length of the text: three entries mean two lines.
    EXPECT_EQ(text->line_starts, (std::vector<int>{0, 11, 16}));
    EXPECT_FLOAT_EQ(text->GetTextSize().height, 2 * LineHeight());
    // A wrapped text reports the layer's width; on one line, further down, it reports the width of
    // the text.
    EXPECT_FLOAT_EQ(text->GetTextSize().width, width);

    text->SetWrapMode(TextLayer::kWrapCharacters);
    s->Tick();
    ASSERT_EQ(text->line_starts.size(), 3u);
    // Breaking at characters fills the line, so the "g" stays on it and the second line starts at
    // 12.
    EXPECT_EQ(text->line_starts[1], 12);

    text->SetWrapMode(TextLayer::kOneLine);
    s->Tick();
    EXPECT_EQ(text->line_starts, (std::vector<int>{0, 16}));
    EXPECT_FLOAT_EQ(text->GetTextSize().width, text->font->GetTextWidth(value).width);
    EXPECT_FLOAT_EQ(text->GetTextSize().height, LineHeight());
  });
}

TEST_F(TextLayerTest, LineBreaksStartLinesAndAFinalOneAddsAnEmptyLine) {
  ovtest::RunOnAppThread([&] {
    text->SetFrame(kLeft, kTop, 200, LineHeight() * 4);
    text->SetWrapMode(TextLayer::kWrapWords);
    struct Case {
      const char16_t* value;
      // A break belongs to the line it ends, and "\\r\\n" counts as one break of two characters,
      // so "cd" starts at 4. After a final line feed the text length comes twice, {0, 3, 3}: a
      // last line that starts and ends at 3.
      std::vector<int> want;
    } cases[] = {
        {u"", {0}},
        {u"ab", {0, 2}},
        {u"ab\ncd", {0, 3, 5}},
        {u"ab\r\ncd", {0, 4, 6}},
        {u"ab\n", {0, 3, 3}},
        {u"\n\n", {0, 1, 2, 2}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(WideToUtf8String(c.value));
      text->SetText(c.value);
      EXPECT_EQ(text->line_starts, c.want);
    }
    // The line feed is not drawn: the visible end stops before it.
    text->SetText(u"ab\r\ncd");
    // Both the carriage return and the line feed are left out, so the first line's visible end is
    // 2 although the next line starts at 4.
    EXPECT_EQ(text->VisibleLineEnd(0), 2);
    EXPECT_EQ(text->VisibleLineEnd(1), 6);
  });
}

TEST_F(TextLayerTest, ALayerWithoutASizeKeepsALineTableThatFitsTheText) {
  ovtest::RunOnAppThread([&] {
    TextLayer sizeless;
    sizeless.SetWrapMode(TextLayer::kWrapWords);
    sizeless.SetText(u"some text");
    EXPECT_EQ(sizeless.line_starts.back(), 9);
    // A shorter text must not leave entries of the longer one behind. A start beyond 2 would lead
    // later lookups past the end of the buffer.
    sizeless.SetText(u"ab");
    EXPECT_EQ(sizeless.line_starts.back(), 2);
    for (int start : sizeless.line_starts)
      EXPECT_LE(start, 2);
    // A point far to the right still gives a position in the text, its end.
    EXPECT_EQ(sizeless.IndexAtPoint(PlanePoint{1000, 0}), 2);
    EXPECT_TRUE(sizeless.line_bitmaps.empty());
  });
}

// Scrolling.

TEST_F(TextLayerTest, AOneLineLayerScrollsToKeepTheCaretInView) {
  ovtest::RunOnAppThread([&] {
    Focus();
    std::u16string value;
    for (int i = 0; i < 60; ++i)
      value += u"m";
    s->Type(value);
    // Measured from the start of the text. The caret is in view when this lies between the scroll
    // offset and that offset plus the layer's width.
    const float caret_x = text->WidthBetween(0, text->caret);
    EXPECT_GT(text->bounds.x, 0);
    EXPECT_LE(caret_x - text->bounds.x, text->bounds.width);
    EXPECT_GE(caret_x, text->bounds.x);
    EXPECT_EQ(text->bounds.y, 0);
    s->Key(kKeyHome);
    // At the start the whole scroll is taken back, not just enough to show the caret.
    EXPECT_EQ(text->bounds.x, 0);
    // Without the scroll style bit it stays put.
    text->SetStyle(text->style & ~TextLayer::kScrollToCaret);
    s->Key(kKeyEnd);
    EXPECT_EQ(text->bounds.x, 0);
  });
}

TEST_F(TextLayerTest, AWrappedLayerInAScrollLayerScrollsItsContainerToTheCaret) {
  ovtest::RunOnAppThread([&] {
    ScrollLayer scroll;
    s->root->AddChild(&scroll);
    // Room for three whole lines; scrolling here counts in whole pixels per line.
    scroll.SetFrame(10, 10, 200, 3 * std::floor(LineHeight()));
    scroll.SetContent(&*text);
    text->SetWrapMode(TextLayer::kWrapWords);
    std::u16string value;
    for (int i = 0; i < 10; ++i)
      value += u"line\n";
    // 187 is the 200 of the scroll layer less its 13 pixel bar.
    text->SetFrame(0, 0, 187, LineHeight());
    text->SetText(value);
    // Sized to its lines, as the message composer sizes it.
    text->SetFrame(0, 0, 187, text->GetTextSize().height);
    s->Tick();
    // Ten lines that end in a break, and the empty one after the last.
    EXPECT_EQ(text->LineCount(), 11);
    EXPECT_EQ(text->line_bitmaps.size(), 11u);
    Focus();
    // Starts from the top, so that the next call has to scroll the whole way down.
    text->SetCaret(0, false);
    text->SetCaret(text->LogicalLength(), false);
    const int h = static_cast<int>(LineHeight());
    EXPECT_EQ(text->LineOf(text->caret), 10);
    EXPECT_FLOAT_EQ(text->bounds.y, static_cast<float>((10 - 3 + 1) * h));
    EXPECT_FLOAT_EQ(scroll.target_offset, text->bounds.y);
    text->SetCaret(0, false);
    EXPECT_FLOAT_EQ(text->bounds.y, 0);
    EXPECT_FLOAT_EQ(scroll.target_offset, 0);
    // The fixture's layer has to leave the local scroll layer and return to the root before that
    // layer is destroyed.
    scroll.SetContent(nullptr);
    s->root->AddChild(&*text);
    scroll.RemoveFromParent();
  });
}

TEST_F(TextLayerTest, AWrappedLayerScrolledByItselfDrawsTheLinesInView) {
  ovtest::RunOnAppThread([&] {
    text->SetFrame(kLeft, kTop, 200, 3 * LineHeight());
    text->SetWrapMode(TextLayer::kWrapWords);
    s->Tick();
    Focus();
    text->SetText(u"l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9");
    text->SetCaret(0, false);
    text->SetCaret(text->LogicalLength(), false);
    const int h = static_cast<int>(LineHeight());
    // With a line height of 18, for example, three lines fit and the first in view is 9 - 3 + 1 =
    // 7.
    const int first = 9 - static_cast<int>(std::floor(3 * LineHeight() / h)) + 1;
    EXPECT_FLOAT_EQ(text->bounds.y, static_cast<float>(first * h));
    s->Paint();
    std::vector<RecordingWindow::Call> images = s->window->CallsOf(RecordingWindow::Op::kDrawImage);
    ASSERT_FALSE(images.empty());
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(i);
      // v[10] is the quad's top edge. The images come in line order, each one line height below
      // the one before.
      EXPECT_FLOAT_EQ(images[i].quad.v[10], static_cast<float>((first + static_cast<int>(i)) * h));
      // Each holds its line's ink.
      const auto& pixels = images[i].image->GetBuffer();
      bool inked = false;
      for (int y = 0; y < pixels->height() && !inked; ++y)
        for (int x = 0; x < pixels->width() && !inked; ++x)
          inked = pixels->Row(y)[x] != 0;
      EXPECT_TRUE(inked);
    }
  });
}

// Drawing.

TEST_F(TextLayerTest, DrawsItsLineBitmapsTheCaretAndTheSelection) {
  ovtest::RunOnAppThread([&] {
    Focus();
    s->Type(u"abc");
    s->Tick();
    s->Paint();
    const int h = static_cast<int>(LineHeight());
    std::vector<RecordingWindow::Call> images = s->window->CallsOf(RecordingWindow::Op::kDrawImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, text->line_bitmaps[0].get());
    // The bitmap is as wide as the layer, not as its text, and one whole line high.
    EXPECT_EQ(images[0].quad, Quad::FromRect(0, 0, 200, static_cast<float>(h)));
    ovtest::ExpectColorFloatEq(images[0].color, Color{0.9f, 0.9f, 0.9f, 1});
    std::vector<RecordingWindow::Call> solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    ASSERT_EQ(solids.size(), 1u);
    const float x = std::ceil(text->WidthBetween(0, 3));
    // The caret is one pixel wide, rounded up to a whole pixel behind the last character, and 2
    // pixels short of the line at top and bottom.
    EXPECT_EQ(solids[0].quad, Quad::FromRect(x, 2, 1, static_cast<float>(h - 4)));
    EXPECT_GT(solids[0].color.alpha, 0);

    // A selection instead of the caret.
    text->SetSelection(1, 3);
    s->Paint();
    solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    // Still one solid quad: the selection takes the place of the caret and is not drawn in
    // addition to it.
    ASSERT_EQ(solids.size(), 1u);
    const float x0 = text->WidthBetween(0, 1), x1 = text->WidthBetween(0, 3);
    EXPECT_EQ(solids[0].quad, Quad::FromRect(x0, 0, x1 - x0, static_cast<float>(h)));
    ovtest::ExpectColorFloatEq(solids[0].color, Color{0, 0.2f, 0.4f, 0.4f});

    // An editable layer without focus shows no selection.
    EXPECT_TRUE(s->controller.focus_chain.SetFocus(nullptr));
    s->Paint();
    // Neither selection nor caret is drawn, though the selected range was not changed.
    EXPECT_TRUE(s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad).empty());
  });
}

TEST_F(TextLayerTest, LinesAreRenderedOnceUntilSomethingChanges) {
  ovtest::RunOnAppThread([&] {
    text->SetText(u"steady");
    s->Tick();
    s->Paint();
    // Counts the bitmap uploads so far. Paints without a change must not add to it, while a new
    // text must.
    const size_t uploads = s->window->uploads.size();
    EXPECT_GT(uploads, 0u);
    EXPECT_FALSE(text->redraw);
    s->Paint();
    s->Paint();
    EXPECT_EQ(s->window->uploads.size(), uploads);
    text->SetText(u"changed");
    s->Paint();
    EXPECT_GT(s->window->uploads.size(), uploads);
    // The rendered line holds ink; an emptied text clears it.
    const auto& pixels = text->line_bitmaps[0]->GetBuffer();
    auto inked = [&] {
      for (int y = 0; y < pixels->height(); ++y)
        for (int x = 0; x < pixels->width(); ++x)
          if (pixels->Row(y)[x] != 0)
            return true;
      return false;
    };
    EXPECT_TRUE(inked());
    text->SetText(u"");
    s->Paint();
    EXPECT_FALSE(inked());
  });
}

TEST_F(TextLayerTest, ABackgroundColourFillsTheBounds) {
  ovtest::RunOnAppThread([&] {
    text->SetBackgroundColor(Color{0, 0, 1, 0.5f});
    s->Paint();
    std::vector<RecordingWindow::Call> solids = s->window->CallsOf(RecordingWindow::Op::kDrawSolidQuad);
    // The layer has no focus, so no caret or selection adds a second solid quad.
    ASSERT_EQ(solids.size(), 1u);
    EXPECT_EQ(solids[0].quad, Quad::FromRect(text->bounds));
  });
}

}  // namespace
}  // namespace lumetra
