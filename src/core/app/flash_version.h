#pragma once

// Whether a Flash control can be made in this process. Only the browser host
// can try, so it defines these; there is no Flash on this platform, so Flash
// cells report "not available".

#include <string>

namespace lumetra {

// Fills |version| and returns true when the control could be created.
bool GetFlashVersion(std::string& version);
bool IsFlashInstalled();

}  // namespace lumetra
