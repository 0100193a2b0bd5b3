#pragma once

// The editable text control of the flat interface: one line, or a block of
// wrapped lines, of UTF-16 text in an FtFont. Made editable it takes
// keyboard focus, shows a blinking caret and a selection, edits through a
// gap buffer, copies and pastes through the system clipboard and tells a
// Listener what happens. The search field, the account forms, the message
// composer and the contact fields are built on it.
//
// Positions count UTF-16 code units of the logical text (the buffer without
// its gap). The gap exists only while editing and always starts at the
// caret, so typing moves no characters but into the gap. The bounds'
// origin is the scroll position: bounds x of a one-line layer, bounds y of
// a wrapped one; local coordinates are those of the whole text. Each
// visible line is rendered once into its own bitmap and rendered again only
// when the text, selection, scroll or size changes.
//
// Threading: the application thread only.

#include <string>
#include <vector>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/matrix4.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class TextLayer : public Layer2D {
 public:
  // Every operation has an empty default; all are called on the
  // application thread, after the layer's state has changed.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void editingBegan(TextLayer* /*layer*/) {}
    virtual void editingEnded(TextLayer* /*layer*/) {}
    virtual void textChanged(TextLayer* /*layer*/) {}
    virtual void focusChanged(TextLayer* /*layer*/, bool /*gained*/) {}
    virtual void pressChanged(TextLayer* /*layer*/, bool /*pressed*/) {}
  };

  // Style bits.
  static constexpr int kSelectable = 1;
  static constexpr int kEditable = 2;
  // Scroll to the caret while focused.
  static constexpr int kScrollToCaret = 4;
  static constexpr int kDefaultStyle = kSelectable | kScrollToCaret;

  // Wrap modes: one line; lines broken at word starts; any other non-zero
  // value breaks where the width runs out.
  static constexpr int kOneLine = 0;
  static constexpr int kWrapWords = 1;
  static constexpr int kWrapCharacters = 2;

  // The gap grows by this many characters.
  static constexpr int kGapStep = 32;
  static constexpr int kDefaultFontSize = 14;
  static constexpr int kEditableFontSize = 13;
  static constexpr float kBlinkSeconds = 1;
  static constexpr float kBlinkOutSeconds = 0.5f;
  // A drag past the edge runs the caret at this many seconds per character
  // and unit of distance.
  static constexpr float kDragScrollFactor = 0.1f;
  // A one-line layer scrolls by this share of its width at a time.
  static constexpr float kScrollStep = 0.2f;

  TextLayer();
  ~TextLayer() override;

  // The text operations, virtual so that a password layer keeps its real
  // text beside the bullets it shows.
  // The logical text; empty when there is none.
  virtual const std::u16string& GetText();
  // Leaves and re-enters editing around it; the caret goes to the end and
  // the scroll back to the start.
  virtual void SetText(const std::u16string& text);
  // False unless selectable with a selection.
  virtual bool DeleteSelection();
  virtual void DeleteCharacter(bool backward);
  virtual void InsertCharacter(char16_t c);
  virtual void InsertText(const std::u16string& text);

  bool ignoresHits() override { return !interactive; }
  FocusBehavior* focusBehavior() override { return &control_focus; }
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseEntered() override;
  void mouseExited() override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const InputEvent& event) override;
  void keyChar(const InputEvent& event) override;
  void detachedFromWindow(Window* new_window) override;

  // Clamped to the text; the caret is the moving end.
  void SetSelection(int anchor, int caret);
  void SetCaret(int position, bool extend);
  void SelectAll();
  bool IsFocused() const;
  // Editable and selectable, in the editing colour and font.
  void SetEditable();
  // Sets the style bits; the focus behaviour is disabled exactly when the
  // layer is neither selectable nor editable.
  void SetStyle(int bits);
  // Sets the wrap mode and lays the lines out again.
  void SetWrapMode(int mode);
  void SetFont(FtFont* new_font);
  void SetTextColor(const Color& color);
  void SetBackgroundColor(const Color& color);
  void SetSelectionColor(const Color& color);
  void SetListener(Listener* new_listener) { listener = new_listener; }
  void SetKeepVerticalKeys(bool keep) { keep_vertical_keys = keep; }
  void SetInteractive(bool on) { interactive = on; }

  // Wrapped: the layer's width and the lines' height; one line: the text's
  // width and the line height.
  TextSize GetTextSize();
  void BeginEditing();
  void EndEditing();
  void ScrollToCaret();
  // Rebuilds the line table from the line before |from| onward.
  void UpdateLineBreaks(int from);
  bool Copy();
  bool Paste();
  // The word at the caret and the white space after it, within its line.
  void SelectWord();
  // The logical position nearest a local point.
  int IndexAtPoint(const PlanePoint& point);

  int LogicalLength() const { return static_cast<int>(text_buffer.size()) - gap_length; }
  // The character at logical position |p| (0 <= p < LogicalLength()).
  char16_t CharAt(int p) const;
  // Lines in the table (its entries less the final one).
  int LineCount() const { return static_cast<int>(line_starts.size()) - 1; }
  // The line that holds logical position |p|.
  int LineOf(int p) const;
  // Where line |line| starts; the text's end past the table (an empty
  // wrapped text has no lines at all).
  int LineStart(int line) const;
  // Where line |line| stops being drawn: before a final LF or CR LF in the
  // wrap modes.
  int VisibleLineEnd(int line) const;
  // The advances from |from| to |to| (logical positions) added up.
  float WidthBetween(int from, int to);
  int selection_start() const { return anchor < caret ? anchor : caret; }
  int selection_end() const { return anchor < caret ? caret : anchor; }

  bool redraw = true;
  int style = kDefaultStyle;
  int anchor = 0;
  int caret = 0;
  AnimatedFloat caret_blink;
  AnimatedFloat drag_scroll;
  int wrap_mode = kOneLine;
  std::u16string text_buffer;
  std::u16string shown_text;
  FtFont* font;
  Color selection_color{0, 0.5f, 1.0f, 0.4f};
  Color background_color{0, 0, 0, 0};
  Color text_color{1, 1, 1, 1};
  std::vector<int> line_starts;
  std::vector<BitmapPtr> line_bitmaps;
  int gap_end = 0;
  int gap_length = 0;
  int caret_line = 0;
  bool editing = false;
  bool keep_vertical_keys = false;
  Listener* listener = nullptr;
  ControlFocusBehavior control_focus{this};
  bool interactive = true;

 protected:
  // Holds textChanged back while a subclass updates its own copy of the
  // text around a base operation; the last holder to let go reports one
  // change when there was any.
  class ChangeHold {
   public:
    explicit ChangeHold(TextLayer* layer);
    ~ChangeHold();
    ChangeHold(const ChangeHold&) = delete;
    ChangeHold& operator=(const ChangeHold&) = delete;

   private:
    TextLayer* layer_;
  };

  void NotifyTextChanged();

 private:
  // The logical text as the font's line-breaking templates read it.
  struct LogicalView {
    const TextLayer* layer;
    char16_t operator[](size_t p) const { return layer->CharAt(static_cast<int>(p)); }
    size_t size() const { return static_cast<size_t>(layer->LogicalLength()); }
  };

  int GapStart() const { return gap_end - gap_length; }
  // Puts the gap at logical position |p|, moving only the characters in
  // between across it.
  void MoveGapTo(int p);
  // Makes the gap at least |length| long.
  void GrowGap(int length);
  // Outside editing the buffer holds the text alone.
  void CloseGapUnlessEditing();
  // Advance of the character at |p| followed by the next one.
  float AdvanceAt(int p);
  // The position in line |line| nearest x (local).
  int IndexInLine(int line, float x);
  float LineHeight() const { return font ? font->GetLineHeight() : 0; }
  int PixelLineHeight() const { return static_cast<int>(LineHeight()); }
  // The first line the line bitmaps show.
  int FirstBitmapLine() const;
  void StartBlink();
  void MarkRedraw();
  void RenderLineBitmaps();
  void DrawSelection(Window* window);
  void DrawCaret(Window* window);
  int WordEndAfter(int p, int limit) const;

  int change_holds_ = 0;
  bool change_pending_ = false;
  // The line that line bitmap 0 was rendered for.
  int rendered_first_line_ = 0;
};

}  // namespace lumetra
