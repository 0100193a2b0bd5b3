#pragma once

// What the account shows the user in the first open wall view: a service
// error with its atlas icon, and the notice that the login succeeded. The
// wall view defines these (src/core/ui); with no view open they show
// nothing.
//
// Threading: the application thread only.

#include <string>

namespace lumetra {

void ShowAccountMessage(const std::u16string& message, const char* icon_part);
void ShowAccountLoggedIn();

}  // namespace lumetra
