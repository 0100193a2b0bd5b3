/*
 * Keeps an editable control over the whole layout element and turns the typed text into the
 * actions Enter fires. The control offers Enter to the element first, and FireOnEnter passes
 * filled-in actions to the layer; if it declines, the key is handled as ordinary text input. The
 * stored actions keep their placeholders, so every firing starts from the same templates.
 */
#include "src/core/layout/ov_layout_text_field.h"

#include "src/core/app/url.h"
#include "src/core/app/utf.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/input_event.h"

namespace lumetra {

namespace {

constexpr char16_t kTextField[] = u"{searchTerms}";
// The same field as an ExpandUrlTemplate pattern.
constexpr char16_t kTextFieldPattern[] = u"\\{searchTerms\\}";

std::u16string ReplaceField(const std::u16string& value, const std::u16string& text) {
  const std::u16string field = kTextField;
  std::u16string out;
  // The search resumes in the original value after each placeholder and never looks at inserted
  // text, so typing the placeholder itself cannot cause a second replacement or an endless loop.
  size_t from = 0;
  for (size_t at = value.find(field); at != std::u16string::npos;
       at = value.find(field, from)) {
    out.append(value, from, at - from);
    out += text;
    from = at + field.size();
  }
  out.append(value, from, std::u16string::npos);
  return out;
}

}  // namespace

bool OvLayoutTextField::Control::keyDown(const InputEvent& event) {
  if (event.key == kKeyEnter && element_->FireOnEnter())
    return true;
  return TextField::keyDown(event);
}

OvLayoutTextField::OvLayoutTextField(OvLayoutLayer* owner) : OvLayoutElement(owner) {
  AddChild(&control);
}

void OvLayoutTextField::SetInitialText(const std::string& utf8) {
  // The flag, not the text, is tested, so a field the person has emptied stays empty.
  if (text_set)
    return;
  control.SetText(Utf8ToWideString(utf8));
  text_set = true;
}

void OvLayoutTextField::SetTextStyle(const orvella_layout::TextStyle& style) {
  control.text_style = style;
  control.SetNeedsLayout();
}

orvella_layout::LayoutActionList OvLayoutTextField::ActionsWithText() const {
  orvella_layout::LayoutActionList filled = actions;
  for (orvella_layout::LayoutAction& action : filled) {
    if (action.kind == orvella_layout::kSetProperty)
      action.value = ReplaceField(action.value, control.text);
    else if (action.kind == orvella_layout::kGotoUrl)
      action.value = ExpandUrlTemplate({{kTextFieldPattern, control.text}}, action.value);
  }
  return filled;
}

bool OvLayoutTextField::FireOnEnter() {
  if (!action_on_enter || !owner)
    return false;
  owner->FireActions(id, kTypeTextField, ActionsWithText());
  return true;
}

void OvLayoutTextField::layout() {
  // The position follows the anchor: with an anchor of 0.5 and a width of 200 it is 100.
  control.position_x = control.anchor_x * bounds.width;
  control.position_y = control.anchor_y * bounds.height;
  control.SetBounds(LmRect{0, 0, bounds.width, bounds.height});
}

}  // namespace lumetra
