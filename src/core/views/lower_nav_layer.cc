/*
 * Builds the bottom bar and turns it between its wall face and its detail face with one animated
 * number, modeBlend. displayChanged reacts to a new display by choosing the images, the background
 * and the blend's target; update then applies each step while the blend runs, through
 * ApplyModeTransition, which derives both height and opacities from that number. layout works
 * inwards from both ends and gives the thumbstrip what is left between them. Clicks are logged and
 * passed on to the owner, the login manager or a panel, while login changes come back as signals
 * that restyle the login button. The signals are connected in a posted task, which a bar destroyed
 * early must be able to cancel.
 */
#include "src/core/views/lower_nav_layer.h"

#include <cmath>

#include "src/core/account/contact_manager.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/window.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/round_half_up.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/content_layer.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/sidebar/panel_container.h"
#include "src/core/views/ui_controller.h"
#include "src/core/views/wall_layer.h"

namespace lumetra {

namespace {

// An opacity this close to 1 counts as opaque, so DrawBackground skips setting the alpha for it.
constexpr float kOpaque = 0.9999999f;
// The logo sits this much above the bar's middle, the detail controls'
// top this much above it.
constexpr float kLogoLift = 2;
constexpr float kControlsLift = 22;

// Enables the button whatever its state was before. A caller that needs it to stay disabled has to
// put that back afterwards, as loginStateChanged does.
void SetParts(Button& button, const char* normal, const char* pressed) {
  const UIParts& parts = UIParts::Instance();
  button.SetImages(parts.GetPart(normal), parts.GetPart(pressed));
  // ClearImages disabled it.
  button.enabled = true;
}

}  // namespace

LowerNavLayer::LowerNavLayer(UIController* controller)
    : owner(controller),
      detailControls(controller),
      thumbstrip(controller),
      wallScroller(controller) {
  SetParts(logoButton, "ln.logo", "ln.logo.dn");
  logoButton.set_tooltip(GetLocalizedString("tooltip.contact-orvella"));
  logoButton.click_action = [this] { logoClicked(); };
  SetParts(loginButton, "ln.login", "ln.login.dn");
  loginButton.click_action = [this] { loginClicked(); };
  SetParts(preferencesButton, "ln.prefs", "ln.prefs.dn");
  preferencesButton.set_tooltip(GetLocalizedString("tooltip.goto-preferences"));
  preferencesButton.click_action = [this] { preferencesClicked(); };
  SetParts(helpButton, "ln.help", "ln.help.dn");
  helpButton.set_tooltip(GetLocalizedString("tooltip.help"));
  helpButton.click_action = [this] { helpClicked(); };
  // This button gets no images here: which ones it needs depends on the current display, so
  // displayChanged sets them once the posted task has run.
  viewModeButton.click_action = [this] { modeClicked(); };
  SetParts(fullScreenButton, "ln.wall.fs", "ln.wall.fs.dn");
  fullScreenButton.set_tooltip(GetLocalizedString("tooltip.restore"));
  fullScreenButton.click_action = [this] { fullScreenClicked(); };
  badgeTile.set_tooltip(GetLocalizedString("tooltip.contact-orvella"));
  badgeTile.SetBounds(LmRect{0, 0, kBadgeWidth, kFullScreenHeight});
  background = UIParts::Instance().GetPart("ln.bg");

  bounds = LmRect{0, 0, 0, kWallHeight};
  // Both heights are published, not just the current one, so a reader can tell the bar's size in
  // either mode without waiting for a blend. The property group may be absent, and then nothing is
  // published.
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get()) {
    sys->Set(u"sys.fullscreen-lower-toolbar-height", FloatToWideString(kFullScreenHeight),
             PropertyGroup::kChangeProgram);
    sys->Set(u"sys.wall-lower-toolbar-height", FloatToWideString(kWallHeight),
             PropertyGroup::kChangeProgram);
  }
  for (Layer* child : std::initializer_list<Layer*>{
           &logoButton, &detailControls, &thumbstrip, &wallScroller, &loginButton,
           &preferencesButton, &helpButton, &viewModeButton, &fullScreenButton})
    AddChild(child);
  ApplyModeTransition();
  // The bar may be destroyed before this task runs. The weak pointer tells the task so, and the
  // captured this is used after that check alone. Destruction happens on the same thread, so it
  // cannot come between the check and the call.
  ApplicationQueue()->Post([alive = std::weak_ptr<bool>(alive_), this] {
    if (alive.lock())
      ConnectSignals();
  });
}

LowerNavLayer::~LowerNavLayer() {
  // Dropping the flag turns a connection task that is still queued into a no-op; disconnecting
  // then stops signals from reaching a bar that is half destroyed.
  alive_.reset();
  disconnect_all();
}

// Signals report later changes alone, so after connecting, the present login state and display are
// fed through the same handlers by hand. Without that the login button could show a stale state
// and the view-mode button would stay without images until the next change. With no content layer
// the display passed on is null, which clears the view-mode button.
void LowerNavLayer::ConnectSignals() {
  DCHECK_ON_APPLICATION_THREAD();
  ContentLayer* content = owner->GetContentLayer();
  if (content)
    content->displayChanged.connect(this, &LowerNavLayer::displayChanged);
  LoginManager& login = LoginManager::Instance();
  login.stateChanged.connect(this, &LowerNavLayer::loginStateChanged);
  loginStateChanged(login.GetStateName());
  ContactManager::Instance().ChangedSignal.connect(this, &LowerNavLayer::contactsChanged);
  displayChanged(content ? content->current() : nullptr);
}

bool LowerNavLayer::ShowsDetail() const {
  ContentLayer* content = owner->GetContentLayer();
  return content && content->current() == &content->detail;
}

void LowerNavLayer::LogClick(int32_t button) {
  if (StatsLog* log = owner->GetStatsLog())
    log->LogButtonClick(button);
}

Button* LowerNavLayer::GetButton(int32_t index) {
  const int32_t count = static_cast<int32_t>(extraButtons.size());
  if (index < 0 || index > count)
    return nullptr;
  if (index == count) {
    extraButtons.push_back(std::make_unique<Button>());
    AddChild(extraButtons.back().get());
    // A button added while the detail view shows must take the wall face's present opacity at
    // once; otherwise it would keep its initial one until the next blend step or layout.
    ApplyModeTransition();
    SetNeedsLayout();
  }
  return extraButtons[static_cast<size_t>(index)].get();
}

void LowerNavLayer::RemoveAllButtons() {
  // Each button leaves the bar as it is destroyed.
  extraButtons.clear();
  SetNeedsLayout();
}

// The frame is in the parent's coordinates, which is why the parent has to call this from its own
// draw. The alpha goes back to 1 at the end so that a half-faded bar does not fade what is drawn
// next.
void LowerNavLayer::DrawBackground(Window* target) {
  if (!background.bitmap)
    return;
  if (opacity < kOpaque)
    target->SetAlpha(opacity);
  target->DrawImageQuad(Quad::FromRect(GetFrame()), background.bitmap.get(), background.quad);
  target->SetAlpha(1);
}

void LowerNavLayer::UpdateFullScreenButton(bool full_screen) {
  // Kept so that displayChanged can choose the images again for the new view without knowing the
  // window's state. The view itself is read from the content layer, so the content's current
  // display must already be the new one when this runs.
  showsFullScreen = full_screen;
  const bool detail = ShowsDetail();
  if (full_screen) {
    if (detail)
      SetParts(fullScreenButton, "ln.detail.tab", "ln.detail.tab.dn");
    else
      SetParts(fullScreenButton, "ln.wall.tab", "ln.wall.tab.dn");
    fullScreenButton.set_tooltip(GetLocalizedString("tooltip.restore"));
  } else {
    if (detail)
      SetParts(fullScreenButton, "ln.detail.fs", "ln.detail.fs.dn");
    else
      SetParts(fullScreenButton, "ln.wall.fs", "ln.wall.fs.dn");
    fullScreenButton.set_tooltip(GetLocalizedString("tooltip.maximize"));
  }
  SetNeedsLayout();
}

// The two faces.

void LowerNavLayer::displayChanged(ContentDisplayLayer* display) {
  ContentLayer* content = owner->GetContentLayer();
  // For a display that is neither the wall nor the detail view there is nothing to switch to, so
  // the button loses its images and target. Returning here leaves the background and the blend as
  // they were, and the bar keeps its last face.
  if (!content || !display || (display != &content->wall && display != &content->detail)) {
    viewModeButton.ClearImages();
    viewModeButton.set_tooltip(std::u16string());
    modeTarget = nullptr;
    return;
  }
  const bool detail = display == &content->detail;
  if (detail) {
    SetParts(viewModeButton, "ln.mode.wall", "ln.mode.wall.dn");
    viewModeButton.set_tooltip(GetLocalizedString("tooltip.goto-wall-mode"));
    modeTarget = &content->wall;
    background = UIParts::Instance().GetPart("ln.detail.bg");
  } else {
    SetParts(viewModeButton, "ln.slideshow", "ln.slideshow.dn");
    viewModeButton.set_tooltip(GetLocalizedString("tooltip.goto-full-screen-mode"));
    modeTarget = &content->detail;
    background = UIParts::Instance().GetPart("ln.bg");
  }
  modeBlend.SetTarget(detail ? 1 : 0, true, kBlendSeconds);
  UpdateFullScreenButton(showsFullScreen);
  ApplyModeTransition();
  viewModeButton.Press(false);
  SetNeedsLayout();
}

void LowerNavLayer::ApplyModeTransition() {
  // With t at 0 the bar is 43 high and the wall's buttons are opaque; at 0.5 it is 43 + 58 * 0.5 =
  // 72 high and both faces are half visible; at 1 it is 101 high and the wall's buttons are gone.
  // Position and width are carried over unchanged.
  const float t = modeBlend.Value();
  SetBounds(LmRect{bounds.x, bounds.y, bounds.width,
                   kWallHeight + (kFullScreenHeight - kWallHeight) * t});
  for (Layer* wallFace : std::initializer_list<Layer*>{&loginButton, &preferencesButton,
                                                       &helpButton, &wallScroller,
                                                       &logoButton})
    wallFace->opacity = 1 - t;
  for (const auto& extra : extraButtons)
    extra->opacity = 1 - t;
  for (Layer* detailFace :
       std::initializer_list<Layer*>{&detailControls, &thumbstrip, &badgeTile})
    detailFace->opacity = t;
}

void LowerNavLayer::update(Window* target) {
  if (!modeBlend.IsRunning())
    return;
  ApplyModeTransition();
  target->redraw_needed = true;
}

void LowerNavLayer::layout() {
  const float W = bounds.width, H = bounds.height;
  // The middle row, rounded up for odd heights: 22 for a height of 43 and 51 for 101. The detail
  // controls' top is then 51 - 22 = 29 in the full detail view.
  const float m = std::floor((H + 1) * 0.5f);
  badgeTile.position_x = 0;
  badgeTile.position_y = 0;
  logoButton.position_x = 0;
  logoButton.position_y = RoundHalfUp(m - logoButton.bounds.height * 0.5f - kLogoLift);
  float x = 0;
  for (const auto& extra : extraButtons) {
    extra->position_x = x;
    extra->position_y = RoundHalfUp(m - extra->bounds.height * 0.5f);
    x += extra->bounds.width;
  }
  detailControls.position_x = 0;
  detailControls.position_y = m - kControlsLift;
  // The scroller centred, on whole pixels.
  const float sw = RoundHalfUp(wallScroller.bounds.width);
  const float sh = RoundHalfUp(wallScroller.bounds.height);
  wallScroller.SetBounds(LmRect{wallScroller.bounds.x, wallScroller.bounds.y, sw, sh});
  // A position names the layer's anchor point, not its left edge, so the anchor's share of the
  // size is added. In a bar 1000 wide, a scroller 200 wide has its left edge at 400 and, with an
  // anchor of 0.5, its position at 500.
  wallScroller.position_x = RoundHalfUp((W - sw) * 0.5f) + wallScroller.anchor_x * sw;
  wallScroller.position_y = RoundHalfUp((H - sh) * 0.5f) + wallScroller.anchor_y * sh;
  const LmRect controls = detailControls.GetFrame();
  thumbstrip.position_x = controls.x + controls.width;
  thumbstrip.position_y = 0;
  const float y = RoundHalfUp(m - viewModeButton.bounds.height * 0.5f);
  // Placed from the right edge leftwards, so the order of the list is the order on screen from
  // right to left. With W at 1000 and buttons 40 wide, the full-screen button lands at 952, the
  // view-mode button at 912 and the login button at 792.
  float right = W - kRightInset;
  for (Button* button : {&fullScreenButton, &viewModeButton, &helpButton, &preferencesButton,
                         &loginButton}) {
    right -= button->bounds.width;
    button->position_x = right;
    button->position_y = y;
  }
  // Must follow the loop, since the strip ends where the view-mode button begins: from 300 to 912
  // it is 612 wide. It runs across the help, preferences and login buttons, which have faded out
  // when the strip is opaque.
  thumbstrip.SetBounds(
      LmRect{0, 0, RoundHalfUp(viewModeButton.position_x - thumbstrip.position_x), H});
  ApplyModeTransition();
}

// Clicks.

void LowerNavLayer::logoClicked() {
  LogClick(kButtonLowerNavWallOrvellaLogo);
  if (HudLayer* hud = owner->GetHudLayer())
    hud->aboutPanel.Open();
}

void LowerNavLayer::loginClicked() {
  LoginManager& login = LoginManager::Instance();
  if (login.IsLoggedIn()) {
    LogClick(kButtonUpperNavLogout);
    login.logout();
    return;
  }
  // Neither logged in nor logged out, as during an attempt: the click is dropped without being
  // logged.
  if (!login.IsLoggedOut())
    return;
  LogClick(kButtonUpperNavLogin);
  PanelContainer* panels = owner->GetPanelContainer();
  if (!panels || !window)
    return;
  const PlanePoint origin = ConvertToWindow(bounds.x, bounds.y);
  const float window_height = window->bounds.height;
  // The converted y runs from -1 to 1 over the window's height, so it is turned into pixels here:
  // 0.9 in a window 800 high gives 760. A panel 200 high then starts at 760 - 210 = 550, just
  // above the bar.
  const float top = RoundHalfUp((origin.y + 1) * window_height * 0.5f);
  const bool login_panel = PanelContainer::HasLoggedInAtLeastOnce();
  const LmRect& size =
      login_panel ? panels->loginPanel.bounds : panels->registrationPanel.bounds;
  const PlanePoint at{bounds.width - size.width - kPanelGap,
                      top - (size.height + kPanelGap)};
  if (login_panel)
    panels->ShowLoginPanel(at);
  else
    panels->ShowRegistrationPanel(at);
}

void LowerNavLayer::preferencesClicked() {
  LogClick(kButtonUpperNavPrefs);
  if (StatsLog* log = owner->GetStatsLog()) {
    // Set before the link opens, so the reason is already in place if opening it ends the feed or
    // closes the window.
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(UserActivityLog_OrvellaCloseEvent_CloseMode_kClosePrefsButton);
  }
  owner->OpenLink(GetSettingValue(kUrlsGroup, kPreferencesKey, kDefaultPreferencesUrl), u"");
}

void LowerNavLayer::helpClicked() {
  LogClick(kButtonLowerNavHelp);
  if (LayoutManager* layouts = owner->GetLayoutManager())
    layouts->CloseLayout();
  owner->OpenLink(PyrraxConfig::Instance().GetServiceUrl(kServiceHelp), u"");
}

void LowerNavLayer::fullScreenClicked() {
  LogClick(kButtonUpperNavRestore);
  owner->ToggleFullScreen();
}

void LowerNavLayer::modeClicked() {
  LogClick(kButtonLowerNavSwitchViewMode);
  ContentLayer* content = owner->GetContentLayer();
  if (StatsLog* log = owner->GetStatsLog())
    log->SetChangeMode(UserActivityLog_ViewModeChangeEvent_ChangeMode_kChangeViewModeButton);
  // The target chosen by displayChanged decides the direction. Anything but the detail view, a
  // null target included, leads back to the wall.
  if (content && modeTarget == &content->detail) {
    content->wall.SelectRelative(0);
    content->wall.OpenSelected();
  } else {
    owner->ShowWall();
  }
}

// Enabling and tooltip follow every known state, and an unknown one leaves both alone. The images
// change just when the session crosses between logged in and not, so a failed attempt keeps the
// login look the button already had.
void LowerNavLayer::loginStateChanged(const std::u16string& state) {
  if (state == kLoginStateNotLoggedIn || state == kLoginStateLoginFailed) {
    loginButton.enabled = true;
    loginButton.set_tooltip(GetLocalizedString("tooltip.login-to-orvella"));
  } else if (state == kLoginStateAuthorizing) {
    loginButton.enabled = false;
    loginButton.set_tooltip(GetLocalizedString("tooltip.attempting-login"));
  } else if (state == kLoginStateLoggedIn) {
    loginButton.enabled = true;
    loginButton.set_tooltip(GetLocalizedString("tooltip.logout"));
  }
  const bool now_logged_in = state == kLoginStateLoggedIn;
  if (now_logged_in == loggedIn)
    return;
  loggedIn = now_logged_in;
  // Only the state decides whether the button takes clicks: a session that
  // goes straight to "Authorizing" keeps it disabled under its new look.
  const bool enabled = loginButton.enabled;
  if (loggedIn)
    SetParts(loginButton, "ln.logout", "ln.logout.dn");
  else
    SetParts(loginButton, "ln.login", "ln.login.dn");
  loginButton.enabled = enabled;
}

void LowerNavLayer::contactsChanged(
    const DsObjectManager::NotificationList& /*notifications*/) {
  LoginManager& login = LoginManager::Instance();
  // In the other states the tooltip belongs to loginStateChanged, and a contact update must not
  // overwrite it with a logout text.
  if (login.GetStateName() != kLoginStateLoggedIn)
    return;
  loginButton.set_tooltip(
      GetLocalizedStringWithArg("tooltip.logout-specific", login.UserDisplayName()));
}

}  // namespace lumetra
