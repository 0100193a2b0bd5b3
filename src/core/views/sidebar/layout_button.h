#pragma once

// Turning a custom-UI layout's buttons into clickable Buttons of the
// heads-up interface, and the one-line text bitmaps they and the panels
// draw their labels with.
//
// Threading: the application thread only.

#include <functional>
#include <string>

#include "src/core/render/bitmap.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/views/sidebar/layout.h"

namespace lumetra {

class Button;
class FtFont;
class LayoutManager;

// Gives |button| (none: nothing) the looks of the first source that has
// one (the atlas resource, the icon bitmaps, the filled rectangle, the
// title drawn in its normal and pressed colours), shows and enables it, and
// binds the action, logged under |id|, as its click. A button none of the
// sources can dress is left as it was.
void ApplyLayoutButton(Button* button, const LayoutText& text, const LayoutIcon& icon,
                       const LayoutResource& resource, const LayoutFilledRect& filled_rect,
                       const LayoutAction& action, const std::u16string& id,
                       LayoutManager* manager);
void ApplyLayoutButton(Button* button, const LayoutButton& layout_button, LayoutManager* manager);
// The click of a layout control: the click logged under |id|, then the
// action; empty for an empty action.
std::function<void()> LoggedLayoutClick(const LayoutAction& action, const std::u16string& id,
                                        LayoutManager* manager);

}  // namespace lumetra
