#pragma once

// The text field of a layout: an editable TextField control over the whole
// element. What the person types survives later passes, its style follows
// the layout, and Enter fires its actions when the layout asks for that.
// Fired actions read the typed text back: "{searchTerms}" in a
// set-property value becomes the text itself, in a goto-url address the
// text percent-encoded, so a page's field can store a query or run a
// search with it.
//
// Threading: the application thread only.

#include <string>

#include "src/core/layout/layout_action.h"
#include "src/core/layout/ov_layout_element.h"
#include "src/core/layout/text_field.h"
#include "src/core/render/text_style.h"

namespace lumetra {

class OvLayoutTextField : public OvLayoutElement {
 public:
  // The field's control: Enter runs the element's actions instead of
  // starting a new line when the layout asks for that.
  class Control : public TextField {
   public:
    explicit Control(OvLayoutTextField* element) : element_(element) {}
    bool keyDown(const InputEvent& event) override;

   private:
    OvLayoutTextField* const element_;
  };

  explicit OvLayoutTextField(OvLayoutLayer* owner);

  // Only the first time: later passes keep what was typed.
  void SetInitialText(const std::string& utf8);
  void SetTextStyle(const orvella_layout::TextStyle& style);
  const std::u16string& GetText() const { return control.text; }
  // The actions with the typed text filled in; false when the field fires
  // nothing (no Enter action or no owner).
  bool FireOnEnter();
  orvella_layout::LayoutActionList ActionsWithText() const;

  int32_t GetType() override { return kTypeTextField; }
  std::string GetDebugName() override { return "OvLayoutTextField"; }
  bool ignoresHits() override { return false; }
  void layout() override;

  Control control{this};
  bool text_set = false;
  bool action_on_enter = false;
  orvella_layout::LayoutActionList actions;
};

}  // namespace lumetra
