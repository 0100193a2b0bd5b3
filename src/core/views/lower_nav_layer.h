#pragma once

// The tool bar along the bottom of the window, with two faces blended by
// the view mode: on the wall it is 43 pixels high with the logo, the wall
// scroller in its middle and the login, preferences, help, view-mode and
// full-screen buttons; in the detail view
// it grows to 101 pixels over half a second and shows the detail controls,
// the thumbstrip and the sponsored strip while the wall's buttons fade out
// (the view-mode and full-screen buttons stay). The heads-up layer places
// it at the bottom edge and draws its background (DrawBackground).
//
// Its signals are connected in a task posted at construction, once the
// whole interface is built.
//
// Threading: the application thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/ds_object_manager.h"
#include "src/core/app/signals.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/animated_float.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/detail_controls_layer.h"
#include "src/core/views/sidebar/about_panel.h"
#include "src/core/views/thumbstrip_layer.h"
#include "src/core/views/wall_scroller.h"

namespace lumetra {

class ContentDisplayLayer;
class UIController;

class LowerNavLayer : public Layer2D, public has_slots {
 public:
  static constexpr float kWallHeight = 43;
  static constexpr float kFullScreenHeight = 101;
  static constexpr float kBlendSeconds = 0.5f;
  static constexpr float kRightInset = 8;
  static constexpr float kPanelGap = 10;
  static constexpr float kBadgeWidth = 151;
  // The settings group and key of the preferences page's address (a page
  // of the maker's client site whose path is "/preferences").
  static constexpr char16_t kUrlsGroup[] = u"Urls";
  static constexpr char16_t kPreferencesKey[] = u"Preferences";
  static constexpr char16_t kDefaultPreferencesUrl[] = u"https://www.orvella.com/preferences";

  explicit LowerNavLayer(UIController* owner);
  ~LowerNavLayer() override;

  void update(Window* window) override;
  void layout() override;

  void ConnectSignals();
  // The extra button at |index|; an index equal to their number appends a
  // new one, any other index past the end (or below 0) gives none.
  Button* GetButton(int32_t index);
  void RemoveAllButtons();
  // Called by the heads-up layer's draw, in its coordinates.
  void DrawBackground(Window* window);
  // The full-screen button shows leaving full screen when |full_screen|.
  void UpdateFullScreenButton(bool full_screen);
  void ApplyModeTransition();

  void logoClicked();
  void loginClicked();
  void preferencesClicked();
  void helpClicked();
  void fullScreenClicked();
  void modeClicked();
  void displayChanged(ContentDisplayLayer* display);
  void loginStateChanged(const std::u16string& state);
  // The signed-in user's name may have come with the contacts.
  void contactsChanged(const DsObjectManager::NotificationList& notifications);

  UIController* const owner;
  BitmapImage background;
  Button loginButton;
  Button preferencesButton;
  Button helpButton;
  Button viewModeButton;
  Button fullScreenButton;
  DetailControlsLayer detailControls;
  ThumbstripLayer thumbstrip;
  WallScroller wallScroller;
  AdThumbLayer badgeTile;
  Button logoButton;
  ContentDisplayLayer* modeTarget = nullptr;
  AnimatedFloat modeBlend;
  bool loggedIn = false;
  bool showsFullScreen = false;
  std::vector<std::unique_ptr<Button>> extraButtons;

 private:
  bool ShowsDetail() const;
  void LogClick(int32_t button);
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetra
