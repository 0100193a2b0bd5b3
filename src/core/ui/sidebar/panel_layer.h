#pragma once

// The base of the heads-up layer's panels: a flat layer that fades in when
// shown. The first forms of the status, about and notification panels
// below keep what the wall view sets on them (hidden, the last message);
// their forms and drawing come with the panels.
//
// Threading: the application thread only.

#include <string>

#include "src/core/ui/animated_float.h"
#include "src/core/ui/layer_2d.h"

namespace lumetra {

class PanelLayer : public Layer2D {
 public:
  static constexpr float kShowSeconds = 0.25f;

  PanelLayer() { hidden = true; }

  // Clears hidden and fades the panel in.
  void Show();
  void Hide() { hidden = true; }
  void update(Window* window) override;

  AnimatedFloat fade;
};

class StatusPanel : public PanelLayer {
 public:
  void ShowLoading() { ShowMessage(u"loading"); }
  void ShowNoItemsInFeed() { ShowMessage(u"no-items"); }
  void ShowNotFoundMessage(const std::u16string& text) { ShowMessage(text); }

  // What the panel says, by the name of the message.
  std::u16string message;

 private:
  void ShowMessage(const std::u16string& text) {
    message = text;
    Show();
  }
};

// The about panel.
class AdPanel : public PanelLayer {
 public:
  bool shown = false;
};

class NotificationPanel : public PanelLayer {
 public:
  void ShowLaunchFeedFailed() {
    notice = u"notification-panel.launch-feed-failed";
    Show();
  }

  std::u16string notice;
};

}  // namespace lumetra
