#include "src/core/layout/ov_layout_text_field.h"

#include "src/core/app/utf.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/input_event.h"

namespace lumetra {

void OvLayoutTextField::SetInitialText(const std::string& utf8) {
  if (text_set)
    return;
  text = Utf8ToWideString(utf8);
  text_set = true;
}

void OvLayoutTextField::SetTextStyle(const orvella_layout::TextStyle& style) {
  text_style = style;
  SetNeedsLayout();
}

bool OvLayoutTextField::keyDown(const InputEvent& event) {
  if (event.key != kKeyEnter || !action_on_enter || !owner)
    return false;
  owner->FireActions(id, kTypeTextField, actions);
  return true;
}

}  // namespace lumetra
