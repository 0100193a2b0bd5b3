#pragma once

// A text link as the notices and forms show it: a button whose two looks
// are the text rendered in the link colour and in the pressed colour.
//
// Threading: the application thread only.

#include <functional>
#include <memory>
#include <string>

#include "src/core/render/color.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

std::unique_ptr<Layer2D> MakeTextLink(const std::u16string& text, int font_size,
                                      const Color& link_color, const Color& pressed_color,
                                      std::function<void()> action);

}  // namespace lumetra
