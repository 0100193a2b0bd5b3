#pragma once

// The toolbar launch-button handler: the browser forwards its toolbar
// button's clicks here. It reports its commands supported and enabled; Exec
// launches the wall for the active page on the application thread.

#include "platform/com/com_object.h"
#include "platform/com/object_site.h"
#include "platform/com/ole_command_target.h"

namespace lumetra {

// IUnknown is answered by the IObjectWithSite face.
class CLaunchButtonHandler final : public ovp::ComObject<IObjectWithSite, IOleCommandTarget> {
 public:
  HRESULT QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                      OLECMDTEXT* text) override;
  HRESULT Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in,
               VARIANT* out) override;

  HRESULT SetSite(IUnknown* site) override;
  HRESULT GetSite(REFIID iid, void** out) override;

 private:
  ovp::ComPtr<IUnknown> site_;
};

}  // namespace lumetra

// For orvella-browser --launch: whether the plug-in's active page has a feed
// that the toolbar button would launch (1), has none yet (0), or the
// application thread did not answer in time (-1). Any thread but the
// application thread.
extern "C" {
__attribute__((visibility("default"))) int OrvellaActivePageHasFeed();
}

