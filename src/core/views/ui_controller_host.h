#pragma once

// What the wall views need of the browser host they run in: to be told
// when a wall window opens or closes, and to open a URL in the browser. The
// host installs itself once (the plug-in object); without one (tools,
// tests) nothing is told and nothing is opened.
//
// Threading: the application thread only.

#include <string>

#include "platform/com/variant.h"
#include "src/core/app/signals.h"

namespace lumetra {

class UIController;

// Pointers to the Flags, TargetFrameName, PostData and Headers variants of
// a browser navigation; any of them may be null.
struct NavigationArguments {
  VARIANT* flags = nullptr;
  VARIANT* target = nullptr;
  VARIANT* post_data = nullptr;
  VARIANT* headers = nullptr;
};

class UIControllerHost : public has_slots {
 public:
  // Each controller's opened-or-closed signal reaches here.
  virtual void uiOpenedOrClosed(UIController* controller) = 0;
  // Opens http and https URLs only; false when the URL is refused.
  virtual bool OpenUrl(const std::u16string& url, bool new_tab, bool foreground,
                       const NavigationArguments* arguments = nullptr) = 0;

 protected:
  ~UIControllerHost() override = default;
};

void SetUIControllerHost(UIControllerHost* host);
UIControllerHost* GetUIControllerHost();

}  // namespace lumetra
