#pragma once

// A text box of a layout: the plain text's glyphs, the rectangles that take
// the pointer, and the links inside it, each a group of styled pieces that
// highlight together. The layout layer builds a LayoutTextBox from the text
// runs of one render pass and hands it to an OvLayoutText, reused across
// passes only while its content is unchanged.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/app/lm_rect.h"
#include "src/core/layout/layout_action.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/render/glyph_batch_set.h"
#include "src/core/render/text_style.h"

namespace lumetra {

// One styled run of a link.
struct TextLinkPiece {
  enum { kNormal = 0, kHover = 1, kClicked = 2 };

  bool SameLook(const TextLinkPiece& other) const;

  LmRect rect;
  Color colors[3] = {Color{1, 1, 1, 1}, Color{1, 1, 1, 1}, Color{1, 1, 1, 1}};
  bool underline[3] = {false, false, false};
  std::unique_ptr<GlyphBatchSet> batch = std::make_unique<GlyphBatchSet>();
};

// One link inside a text box.
struct TextLinkGroup {
  enum State : int32_t { kStateNormal = 0, kStateHover = 1, kStatePressed = 2 };

  // Every piece's glyphs in the state's colour, its underlines in that
  // colour where the state underlines and transparent elsewhere.
  void SetState(int32_t next);
  bool SameLook(const TextLinkGroup& other) const;
  bool Contains(float x, float y) const;

  int32_t state = kStateNormal;
  orvella_layout::LayoutActionList actions;
  // The list the runs of this link came with, to tell two links apart.
  const orvella_layout::LayoutActionList* source = nullptr;
  std::vector<TextLinkPiece> pieces;
};

// Neighbouring runs closer than this share one hit rectangle.
inline constexpr float kHitRectJoinDistance = 10;

// The text box a render pass is building.
struct LayoutTextBox {
  void Begin(const std::string& box_id, const LmRect& box_rect);
  // One placed run, |run| relative to the box; |link| the run's link, or
  // null.
  void AddRun(const LmRect& run, const orvella_layout::TextStyle& style, const std::string& text,
              size_t start, size_t end, const orvella_layout::LayoutActionList* link);
  void Clear();

  std::string id;
  LmRect rect;
  std::unique_ptr<GlyphBatchSet> batch = std::make_unique<GlyphBatchSet>();
  std::vector<LmRect> hit_rects;
  std::vector<TextLinkGroup> groups;
};

class OvLayoutText : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  // The same glyphs and the same link groups as |box|.
  bool SameContent(const LayoutTextBox& box) const;
  // Takes the box's glyphs, hit rectangles and groups; |box| is left empty.
  void TakeTextBox(LayoutTextBox& box);

  int32_t GetType() override { return kTypeText; }
  std::string GetDebugName() override { return "OvLayoutText"; }
  bool ignoresHits() override { return false; }
  bool clipsHits() override { return true; }
  bool containsPoint(float x, float y) override;
  void update(Window* window) override;
  void draw(Window* window) override;
  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;
  void mouseEntered() override { pointer_inside = true; }
  void mouseExited() override { pointer_inside = false; }

  std::unique_ptr<GlyphBatchSet> batch = std::make_unique<GlyphBatchSet>();
  std::vector<LmRect> hit_rects;
  std::vector<TextLinkGroup> groups;
  TextLinkGroup* pressed = nullptr;
  TextLinkGroup* hovered = nullptr;
  bool pointer_inside = false;

 private:
  TextLinkGroup* GroupAt(float x, float y);
  void SetCursor(CursorKind kind);
};

}  // namespace lumetra
