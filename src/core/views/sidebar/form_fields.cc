/*
 * Small helpers that reach through an entry box to its text layer, which holds both the text and
 * the keyboard focus.
 */
#include "src/core/views/sidebar/form_fields.h"

#include "src/core/render/window.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

const std::u16string& FieldText(TextEntryBox& field) {
  return field.text_layer->GetText();
}

void EmptyField(TextEntryBox& field) {
  field.text_layer->SetText(std::u16string());
}

bool FieldHasFocus(TextEntryBox& field) {
  Layer* text = field.text_layer.get();
  // A field that is in no window has no focus.
  return text->window && text->window->focused_layer == text;
}

void FocusField(UIController* controller, TextEntryBox& field) {
  // Without a controller or a focus chain the call does nothing.
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->SetFocus(field.text_layer.get());
}

void UnfocusField(UIController* controller, TextEntryBox& field) {
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->ClearFocus(field.text_layer.get());
}

OwnSize SizeOf(Layer& layer) {
  OwnSize size;
  layer.getSize(&size.width, &size.height);
  return size;
}

void PlaceAt(Layer2D& layer, float x, float y) {
  // The size is read once; place the layer again when its natural size changes.
  const OwnSize size = SizeOf(layer);
  layer.SetFrame(x, y, size.width, size.height);
}

}  // namespace lumetra
