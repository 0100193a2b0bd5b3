#pragma once

// What the account forms do with their entry boxes: read and empty the
// text, move the keyboard focus in and out, and size a child to its own
// natural size.
//
// Threading: the application thread only.

#include <string>

#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/text_entry_box.h"

namespace lumetra {

class UIController;

const std::u16string& FieldText(TextEntryBox& field);
void EmptyField(TextEntryBox& field);
// True while the field's text layer holds the window's keyboard focus.
bool FieldHasFocus(TextEntryBox& field);
void FocusField(UIController* controller, TextEntryBox& field);
void UnfocusField(UIController* controller, TextEntryBox& field);
// The layer's natural width and height (getSize).
struct OwnSize {
  float width = 0;
  float height = 0;
};
OwnSize SizeOf(Layer& layer);
// Places |layer| at (x, y) with its natural size.
void PlaceAt(Layer2D& layer, float x, float y);

}  // namespace lumetra
