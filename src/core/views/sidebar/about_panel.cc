/*
 * Builds the about panel, an overlay with the logo, version, credits and four link buttons, and
 * the badge tile whose default action opens it. Opening shows the panel and moves the focus to it,
 * remembering the layer that had it; a mouse release on the panel or Escape closes it and gives
 * the focus back. The link buttons share OpenPage, which logs the click before handing the address
 * to the controller. The tile draws its background, badge and corner arrows itself, and rebuilds
 * the badge when a bitmap that was still loading arrives.
 */
#include "src/core/views/sidebar/about_panel.h"

#include <cmath>
#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/client_version.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/utf.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/hud_layer.h"
#include "src/core/views/sidebar/panel_controller.h"
#include "src/core/views/sidebar/panel_sites.h"
#include "src/core/views/sidebar/panel_text.h"

namespace lumetra {

namespace {

constexpr Color kOverlayColor{0.05f, 0.05f, 0.05f, 1};
constexpr Color kVersionColor{0.839f, 0.839f, 0.839f, 1};
constexpr Color kCreditColor{0.5f, 0.5f, 0.5f, 1};
constexpr int kVersionFontSize = 15;
constexpr int kCreditFontSize = 10;
// Distances below the panel's middle, 12 pixels apart, matched by index with kCredits. Both arrays
// take their length from kCreditCount: if that grows and a list does not, the missing offset is
// silently 0 and the missing text a null pointer.
constexpr float kCreditOffsets[AdPanel::kCreditCount] = {248, 260, 272, 284};
constexpr float kVersionOffset = 100;
constexpr float kButtonRowOffset = 180;
constexpr float kLogoOffset = 100;
constexpr float kExitHintRight = 32;
constexpr float kExitHintTop = 20;

constexpr const char16_t* kCredits[AdPanel::kCreditCount] = {
    u"Portions of this software are copyright The FreeType Project, used under the FreeType "
    u"License (FTL.TXT).",
    u"Uses Protocol Buffers, copyright Google Inc., under the New BSD License "
    u"(LICENSE-protobuf.txt).",
    u"Portions of this software come from the Chromium project, under its license "
    u"(LICENSE-chromium.txt).",
    u"Raw camera images are read with code from dcraw by Dave Coffin, under its "
    u"redistribution terms.",
};

BitmapImage TextLine(const std::u16string& text, int size, const Color& color) {
  return BitmapImage(
      RenderTextBitmap(text, UiFont(size), color));
}

// "1.11.5 (29501)": the version without its build number, then the build.
std::u16string VersionText() {
  std::u16string version = Utf8ToWideString(kClientVersion);
  const size_t last_dot = version.rfind(u'.');
  if (last_dot != std::u16string::npos)
    version.resize(last_dot);
  return version + u" (" + Utf8ToWideString(std::to_string(kClientRevision)) + u")";
}

void SetButtonImages(Button& button, const std::string& name) {
  UIParts& parts = UIParts::Instance();
  button.SetImages(parts.GetPart(name), parts.GetPart(name + ".dn"));
}

// Centred in (W, H) from the origin, on whole pixels, moved down by |down|.
void PlaceCentred(Layer2D& layer, const LmRect& panel, float down) {
  // Adding 0.5 before the floor rounds to the nearest pixel: a layer 301 wide in a panel 800 wide
  // at 0 starts at 249.5, which becomes 250. The shift down is added after the rounding, so it has
  // to be a whole number to keep the layer on whole pixels.
  const float w = layer.bounds.width, h = layer.bounds.height;
  const float x = std::floor((panel.width - w) / 2 + panel.x + 0.5f);
  const float y = std::floor((panel.height - h) / 2 + panel.y + 0.5f);
  layer.SetFrame(x, y + down, w, h);
}

}  // namespace

// Turns the picture by exchanging texture coordinates in a copy; the bitmap's pixels are not
// touched. With both flags false the result is a plain copy.
BitmapImage MirrorImage(const BitmapImage& image, bool left_right, bool top_bottom) {
  BitmapImage turned = image;
  // Corners in order lower left, lower right, upper right, upper left.
  auto swap_corners = [&](int a, int b) {
    // Each corner owns two neighbouring entries, so corner 2 is uv[4] and uv[5]; both must move
    // together.
    std::swap(turned.quad.uv[2 * a], turned.quad.uv[2 * b]);
    std::swap(turned.quad.uv[2 * a + 1], turned.quad.uv[2 * b + 1]);
  };
  // Mirroring both ways is a half turn, which exchanges the diagonally opposite corners. A single
  // mirroring exchanges neighbours along one side instead.
  if (left_right && top_bottom) {
    swap_corners(0, 2);
    swap_corners(1, 3);
  } else if (left_right) {
    swap_corners(0, 1);
    swap_corners(2, 3);
  } else if (top_bottom) {
    swap_corners(0, 3);
    swap_corners(1, 2);
  }
  return turned;
}

// About panel.

AdPanel::AdPanel() {
  draggable = false;
  UIParts& parts = UIParts::Instance();
  logo.SetImage(BitmapImage(Bitmap::GetResourceBitmap(u"ab.orvella.png")));
  exit_hint.SetImage(parts.GetPart("ab.clicktoexit"));
  // The text becomes an image once, here, so a later change of language does not alter it.
  version_line.SetImage(TextLine(GetLocalizedString("core.version") + u" " + VersionText(),
                                 kVersionFontSize, kVersionColor));
  for (int i = 0; i < kCreditCount; ++i)
    credits[i].SetImage(TextLine(kCredits[i], kCreditFontSize, kCreditColor));
  SetButtonImages(website_button, "ab.website");
  SetButtonImages(feedback_button, "ab.feedback");
  SetButtonImages(share_button, "ab.share");
  SetButtonImages(enable_button, "ab.enable");
  website_button.click_action = [this] { WebsiteClicked(); };
  feedback_button.click_action = [this] { FeedbackClicked(); };
  share_button.click_action = [this] { ShareClicked(); };
  enable_button.click_action = [this] { EnableClicked(); };
  AddChild(&logo);
  AddChild(&exit_hint);
  AddChild(&website_button);
  AddChild(&feedback_button);
  AddChild(&share_button);
  AddChild(&enable_button);
  AddChild(&version_line);
  for (ImageLayer& line : credits)
    AddChild(&line);
}

AdPanel::~AdPanel() = default;

void AdPanel::Open() {
  DCHECK_ON_APPLICATION_THREAD();
  // A second call must stop here: UpdateFocus would otherwise save the panel itself as the layer
  // to return to, and the real one would be lost.
  if (open)
    return;
  open = true;
  BringToFront();
  Show();
  UpdateFocus();
  RequestRedraw();
}

void AdPanel::Close() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!open)
    return;
  // Cleared before UpdateFocus, which reads this flag to decide whether to take the focus or give
  // it back.
  open = false;
  Hide();
  UpdateFocus();
  RequestRedraw();
}

// Moves the focus according to the open flag, so both callers set that first. Without a controller
// or a focus chain the panel still opens and closes, but the focus stays where it is.
void AdPanel::UpdateFocus() {
  WindowController* controller = GetController();
  FocusChain* chain = controller ? controller->GetFocusChain() : nullptr;
  if (!chain)
    return;
  if (open) {
    saved_focus = window ? window->focused_layer : nullptr;
    chain->SetFocus(this);
  } else {
    // If no layer had the focus when the panel opened, there is none to return to, and the panel
    // just gives up its own.
    Layer* back = saved_focus;
    saved_focus = nullptr;
    if (back)
      chain->SetFocus(back);
    else
      chain->ClearFocus(this);
  }
}

// Taking the press keeps it from the layers beneath; the panel closes on the release, in mouseUp.
bool AdPanel::mouseDown(const InputEvent& /*event*/) {
  return true;
}

void AdPanel::mouseUp(const InputEvent& /*event*/) {
  Close();
}

// Every key is swallowed while the panel has the focus. This matters for Escape: passed on, its
// press would reach the main layer and leave full screen, although the user just wants to close
// the panel.
bool AdPanel::keyDown(const InputEvent& /*event*/) {
  return true;
}

// Closing waits for the key's release, so the panel still has the focus when the press arrives and
// can swallow it.
bool AdPanel::keyUp(const InputEvent& event) {
  if (event.key == kKeyEscape)
    Close();
  return true;
}

// The log entries come before the link is opened, so they are in place if opening it closes the
// window. Without a controller the click does nothing; without a log the page still opens.
void AdPanel::OpenPage(int32_t button_id, int32_t close_mode, const std::u16string& path) {
  UIController* controller = ControllerOf(this);
  if (!controller)
    return;
  if (StatsLog* log = controller->GetStatsLog()) {
    log->LogButtonClick(button_id);
    log->SetPendingEndMode(UserActivityLog_EndFeedEvent_EndFeedMode_kEndClose);
    log->SetPendingCloseMode(close_mode);
  }
  controller->OpenLink(ClientPageUrl(path), std::u16string());
}

void AdPanel::WebsiteClicked() {
  OpenPage(kButtonAdScreenShareFeedback, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseShareFeedback,
           u"/website/");
}

void AdPanel::FeedbackClicked() {
  OpenPage(kButtonAdScreenShareFeedback, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseShareFeedback,
           u"/feedback/");
}

void AdPanel::ShareClicked() {
  OpenPage(kButtonAdScreenShareOrvella, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseShareOrvella,
           u"/share/");
}

void AdPanel::EnableClicked() {
  OpenPage(kButtonAdScreenEnableMySite, UserActivityLog_OrvellaCloseEvent_CloseMode_kCloseEnableMySite,
           u"/enable/");
}

void AdPanel::layout() {
  const LmRect panel = bounds;
  for (int i = 0; i < kCreditCount; ++i)
    PlaceCentred(credits[i], panel, kCreditOffsets[i]);
  PlaceCentred(version_line, panel, kVersionOffset);
  // Website, feedback, enable, share, side by side, the row centred; its top
  // is the centred top of the enable button, moved down.
  Button* row[] = {&website_button, &feedback_button, &enable_button, &share_button};
  // The widths are summed first because the row is centred as a whole. Buttons 100, 120, 80 and
  // 100 wide make 400, so in a panel 1000 wide at 0 they start at 300, 400, 520 and 600.
  float row_width = 0;
  for (Button* button : row)
    row_width += button->bounds.width;
  float x = std::floor((panel.width - row_width) / 2 + panel.x + 0.5f);
  // The enable button's height sets the top for the whole row, so buttons of other heights line up
  // at their upper edges. In a panel 700 high at 0, a button 40 high gives 330 + 180 = 510.
  const float top =
      std::floor((panel.height - enable_button.bounds.height) / 2 + panel.y + 0.5f) +
      kButtonRowOffset;
  for (Button* button : row) {
    button->SetFrame(x, top, button->bounds.width, button->bounds.height);
    x += button->bounds.width;
  }
  logo.SetFrame((panel.width - kLogoWidth) / 2 + panel.x,
                (panel.height - kLogoHeight) / 2 + panel.y - kLogoOffset, kLogoWidth, kLogoHeight);
  exit_hint.SetFrame(panel.width - exit_hint.bounds.width - kExitHintRight, kExitHintTop,
                     exit_hint.bounds.width, exit_hint.bounds.height);
  PanelLayer::layout();
}

void AdPanel::draw(Window* target) {
  target->SetColor(kOverlayColor);
  target->DrawSolidQuad(Quad::FromRect(bounds));
  target->SetAlpha(1);
}

// Badge tile.

AdThumbLayer::AdThumbLayer() {
  UIParts& parts = UIParts::Instance();
  tile_background = parts.GetPart("sa.bg");
  // One arrow picture serves all four corners. The unturned one belongs to the top left, which is
  // a real button; the three mirrored copies are just painted in draw.
  const BitmapImage arrow = parts.GetPart("sa.arrow.16");
  top_right_arrow = MirrorImage(arrow, true, false);
  bottom_right_arrow = MirrorImage(arrow, true, true);
  bottom_left_arrow = MirrorImage(arrow, false, true);
  arrow_button.SetImages(arrow, parts.GetPart("sa.arrow"));
  arrow_button.SetFrame(kArrowInset, kArrowInset, arrow_button.bounds.width,
                        arrow_button.bounds.height);
  AddChild(&arrow_button);
  ResetBadge();
}

AdThumbLayer::~AdThumbLayer() = default;

void AdThumbLayer::ResetBadge() {
  SetBadge(UIParts::Instance().GetPart("sa.orvella"), [this] { OpenAboutPanel(); });
}

void AdThumbLayer::SetBadge(const BitmapImage& image, std::function<void()> action) {
  badge = image;
  // A bitmap that is still loading is observed, so that bitmapLoaded can finish the badge later.
  // The action is set at once and does not wait for the picture.
  if (image.bitmap && image.bitmap->state() == Bitmap::kPending)
    Observe(image.bitmap.get());
  arrow_button.click_action = std::move(action);
  if (window)
    window->redraw_needed = true;
}

void AdThumbLayer::OpenAboutPanel() {
  UIController* controller = ControllerOf(this);
  if (!controller)
    return;
  LogPanelClick(controller, kButtonLowerNavFullScreenOrvellaLogo);
  if (HudLayer* hud = controller->GetHudLayer())
    hud->aboutPanel.Open();
}

void AdThumbLayer::bitmapLoaded(Bitmap* bitmap) {
  // The badge may have been replaced while its bitmap was loading; a late notice for the old one
  // is ignored.
  if (!badge.bitmap || badge.bitmap.get() != bitmap)
    return;
  // Built anew from the same bitmap, so that the size and quad used to centre it in draw come from
  // the loaded picture and not from its pending state.
  badge = BitmapImage(badge.bitmap);
  if (window)
    window->redraw_needed = true;
}

// A press anywhere on the tile is handed to the arrow button, which holds the badge's action, so
// the whole tile works as one button.
bool AdThumbLayer::mouseDown(const InputEvent& /*event*/) {
  arrow_button.Activate(true);
  return true;
}

void AdThumbLayer::draw(Window* target) {
  const LmRect& r = bounds;
  target->SetAlpha(1);
  // An image without a bitmap is skipped, so a missing part leaves a gap and the rest of the tile
  // is still drawn.
  auto draw_at = [&](const BitmapImage& image, const LmRect& at) {
    if (image.bitmap)
      target->DrawImageQuad(Quad::FromRect(at), image.bitmap.get(), image.quad);
  };
  draw_at(tile_background, r);
  // Drawn after the background and centred on it. A badge 100 by 50 in a tile 151 by 101 would
  // start at 25.5 both ways, hence the rounding to whole pixels.
  draw_at(badge, RoundRectToPixels(LmRect{r.x + (r.width - badge.width) / 2,
                                          r.y + (r.height - badge.height) / 2, badge.width,
                                          badge.height}));
  draw_at(top_right_arrow, LmRect{r.x + r.width - kArrowSize, kArrowInset,
                                  top_right_arrow.width, top_right_arrow.height});
  draw_at(bottom_right_arrow, LmRect{r.x + r.width - kArrowSize, r.y + r.height - kArrowSize,
                                     bottom_right_arrow.width, bottom_right_arrow.height});
  draw_at(bottom_left_arrow, LmRect{kArrowInset, r.y + r.height - kArrowSize,
                                    bottom_left_arrow.width, bottom_left_arrow.height});
}

}  // namespace lumetra
