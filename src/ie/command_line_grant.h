#pragma once

// The local files the person named on the browser's command line. The
// browser stand-in hands each one over before it opens it
// (OrvellaTrustCommandLineUrl); the first page the browser then completes for
// that file is the person's own, and the plug-in may read the local files of
// its LocalReadScope::ForPersonsFile. A grant serves one page only, so a later
// visit to the same file (from a page on the web, say) is nobody's request.
//
// Threading: any thread; the grants are guarded by a lock.

#include <string>

namespace lumetra {

// Records |file_url| as named by the person. False for anything but a file
// URL of an existing file or folder.
bool GrantCommandLineUrl(const std::u16string& file_url);
// True, once, when |page_url| is the file of a grant that no page has taken.
bool TakeCommandLineGrant(const std::u16string& page_url);

}  // namespace lumetra

extern "C" {
// 0 when |file_url| (UTF-8) was recorded, 1 when it is no local file's URL.
__attribute__((visibility("default"))) int OrvellaTrustCommandLineUrl(const char* file_url);
}
