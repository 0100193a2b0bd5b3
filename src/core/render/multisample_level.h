#pragma once

// How much multisampling the back ends ask for when they make their device:
// a level L asks for 2^L samples. The configuration's renderer settings give
// it, or the built-in configuration's; the preference
// "com.orvella.gfx.multisampling" overrides them with a decimal number
// (its default "auto" leaves them).
//
// Threading: the application thread.

namespace lumetra {

// Never above kMaxMultisampleLevel, so 2^L stays a 32-bit number.
int GetMultisampleLevel();
inline constexpr int kMaxMultisampleLevel = 30;

}  // namespace lumetra
