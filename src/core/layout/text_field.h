#pragma once

// The editable text element of laid-out pages: the layout engine's text
// field makes one and sets its text. Unlike the text layer it keeps its
// text in a plain string and lays it out with the layout engine's line
// breaking in a glyph-atlas font, so it wraps and renders like the page
// around it. It draws a translucent background, a focus border, the
// selection or a blinking caret, and the glyphs; its height follows its
// text. Coordinates are those of the page (layout units).
//
// Positions count UTF-16 code units of the text; every unit has a
// character record, so positions and records always line up (white space
// the line breaking drops at a line's end sits there with no width).
//
// Threading: the application thread only (the atlas font is held only
// while laying out).

#include <string>
#include <vector>

#include "src/core/render/color.h"
#include "src/core/render/glyph_batch_set.h"
#include "src/core/render/matrix4.h"
#include "src/core/render/text_style.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/focus_behavior.h"
#include "src/core/toolkit/layer_2d.h"

namespace lumetra {

class TextField : public Layer2D {
 public:
  // One laid-out line: its top in the field, its height, the position of
  // its first character and, per character, its x, width and middle x.
  struct Line {
    float top = 0;
    float height = 0;
    int first = 0;
    std::vector<float> positions;

    int count() const { return static_cast<int>(positions.size() / 3); }
    float x(int i) const { return positions[static_cast<size_t>(i) * 3]; }
    float width(int i) const { return positions[static_cast<size_t>(i) * 3 + 1]; }
    float middle(int i) const { return positions[static_cast<size_t>(i) * 3 + 2]; }
  };

  static constexpr float kDefaultInset = 5;
  static constexpr float kFocusBorderInset = 10;
  // The focus border surrounds the inner rectangle by this much.
  static constexpr float kFocusBorderOutset = 5;
  // Lines are unbounded this way: one line without wrapping, any height.
  static constexpr float kUnbounded = 1000000;
  static constexpr float kBlinkSeconds = 1;

  TextField();
  ~TextField() override;

  void SetText(const std::u16string& value);
  // Clamped to the text.
  void SetSelection(unsigned new_anchor, unsigned new_caret);
  void SetCaret(unsigned position, bool extend);
  void InsertText(const std::u16string& value);
  void DeleteSelection();
  // False when there is no character there.
  bool DeleteCharacter(bool backward);
  bool Copy();
  bool Paste();

  FocusBehavior* focusBehavior() override { return &control_focus; }
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseDragged(const InputEvent& event) override;
  void mouseUp(const InputEvent& /*event*/) override {}
  void mouseEntered() override;
  void mouseExited() override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const InputEvent& event) override;
  void keyChar(const InputEvent& event) override;

  // The position nearest a local point.
  int IndexAtPoint(const PlanePoint& point) const;
  // The line that holds the caret and the caret's x.
  int CaretLine() const;
  float CaretX() const;
  // Characters with a record (every unit of the text once laid out): the
  // caret keys stay within them.
  int CharacterCount() const { return static_cast<int>(text.size()); }
  bool HasSelection() const { return anchor != caret; }
  unsigned selection_start() const { return anchor < caret ? anchor : caret; }
  unsigned selection_end() const { return anchor < caret ? caret : anchor; }

  std::u16string text;
  orvella_layout::TextStyle text_style;
  Color selection_color{0, 0.5f, 1.0f, 0.4f};
  bool editable = true;
  bool selectable = true;
  bool wrap = true;
  float inset = kDefaultInset;
  unsigned anchor = 0;
  unsigned caret = 0;
  bool focused = false;
  AnimatedFloat caret_blink;
  std::vector<Line> lines;
  GlyphBatchSet glyphs;
  ControlFocusBehavior control_focus{this};

 private:
  // The x of position |p| within line |line| (its end past the last one).
  float XIn(const Line& line, int p) const;
  int LineOf(int p) const;
  void StartBlink();
  void Redraw();
  void DrawSelection(Window* window);
};

}  // namespace lumetra
