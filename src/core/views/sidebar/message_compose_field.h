#pragma once

// The lower half of a send panel: a multi-line text input for the message
// and, below it, the grid of attached items. Both areas grow with their
// contents (the text up to five lines, the grid up to three rows) and then
// scroll. Hints stand in for an empty text and an empty grid; the send
// panel lights the field while an item is dragged over it.
//
// Threading: the application thread only.

#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/scroll_layer.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/views/sidebar/content_grid_view.h"

namespace lumetra {

class MessageComposeField : public Layer2D,
                            public TextLayer::Listener,
                            public ContentGridView::Listener {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void sendMessage(MessageComposeField* field) = 0;
  };

  static constexpr float kCellWidth = 67;
  static constexpr float kCellHeight = 55;
  static constexpr float kStartHeight = 30;
  static constexpr int kMaxTextLines = 5;
  static constexpr int kMaxGridRows = 3;

  MessageComposeField();
  ~MessageComposeField() override;

  bool mouseDown(const InputEvent& event) override;
  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;

  void textChanged(TextLayer* layer) override;
  void contentChanged(ContentGridView* grid) override;
  void itemClicked(ContentGridView* /*grid*/, const ContentItemPtr& /*item*/) override {}

  // The two areas' heights from their contents, at once.
  void UpdateSizes();
  void SetHints(const std::u16string& text_hint, const std::u16string& attachment_hint,
                float width);
  // Whole units from one baseline to the next.
  float GetTextLayerLineHeight();
  const std::u16string& GetText() { return text_layer.GetText(); }
  bool HasFocus();

  Delegate* delegate = nullptr;
  ScrollLayer text_scroll;
  ScrollLayer grid_scroll;
  TextLayer text_layer;
  ContentGridView grid;
  AnimatedFloat text_height;
  AnimatedFloat grid_height;
  BitmapPtr text_hint;
  BitmapPtr attachment_hint;
  BitmapImage inner_shadow;
  bool drop_highlight = false;
  bool scroll_to_end = false;
};

}  // namespace lumetra
