#pragma once

// What a launch from a local page may read in the tab page it opens. The
// launch builds the tab page's address from a page the person opened (their
// own file or folder, or an installation page) and hands that page's local
// read scope over here; the control in the tab page takes it back, once,
// for the fragment of that very address. A tab page reached any other way
// (an address typed or sent by a page, a later fragment, a reload) finds no
// grant and reads no local file.
//
// Threading: any thread; the grants are guarded by a lock.

#include <string>

#include "src/core/app/local_read_scope.h"

namespace lumetra {

// Records |scope| for the tab page at |launch_url| (with its fragment).
// Scopes that allow nothing are not recorded.
void GrantLaunchScope(const std::u16string& launch_url, const LocalReadScope& scope);
// The scope granted to |page_url|, when |fragment| is that address's own
// fragment; the grant is used up. The empty scope otherwise.
LocalReadScope TakeLaunchScope(const std::u16string& page_url, const std::u16string& fragment);

}  // namespace lumetra
