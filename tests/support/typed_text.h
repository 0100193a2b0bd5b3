#pragma once

// Characters typed into a layer as the window hands them over, one char
// event each.

#include <string>

#include "src/core/render/input_event.h"
#include "src/core/toolkit/layer.h"

namespace ovtest {

inline void TypeInto(lumetra::Layer& layer, const std::u16string& text) {
  for (char16_t c : text) {
    lumetra::InputEvent typed;
    typed.type = lumetra::kEventChar;
    typed.key = c;
    layer.keyChar(typed);
  }
}

}  // namespace ovtest
