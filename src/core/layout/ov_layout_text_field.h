#pragma once

// The text field of a layout: the text the person types survives later
// passes, its style follows the layout, and Enter fires its actions when
// the layout asks for that.
//
// The editable control (the interface's TextField) is not part of this
// tree yet; until it is, the element keeps the text and the style the
// control would show and draws nothing.
//
// Threading: the application thread only.

#include <string>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/layout/text_style.h"

namespace lumetra {

class OvLayoutTextField : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;

  // Only the first time: later passes keep what was typed.
  void SetInitialText(const std::string& utf8);
  void SetTextStyle(const orvella_layout::TextStyle& style);

  int32_t GetType() override { return kTypeTextField; }
  std::string GetDebugName() override { return "OvLayoutTextField"; }
  bool ignoresHits() override { return false; }
  bool keyDown(const InputEvent& event) override;

  std::u16string text;
  bool text_set = false;
  orvella_layout::TextStyle text_style;
  bool action_on_enter = false;
  orvella_layout::LayoutActionList actions;
};

}  // namespace lumetra
