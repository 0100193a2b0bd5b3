/*
 * Draws one header of the side menu and turns mouse presses and item drops on it into calls to the
 * controller. Three fades drive the drawing: the highlight, the arrow's turn and the subtitle
 * capsule; update keeps asking for redraws while one of them runs. A press lights the header, a
 * drag can put it out again, and the release clicks only if it is still lit. Title and subtitle
 * are rendered to bitmaps when set, so drawing only places them.
 */
#include "src/core/views/sidebar/sidebar_menu_header.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "src/core/feeds/content_item.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/layout_button.h"
#include "src/core/views/sidebar/sidebar_menu.h"
#include "src/core/views/sidebar/sidebar_menu_controller.h"
#include "src/core/views/sidebar/sidebar_menu_section.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr float kCapsuleCap = 8;
// Room for the capsule's two end caps of 8 each; getSize adds it to the subtitle's width.
constexpr float kCapsuleMinWidth = 16;

// The selection backgrounds of the three places, made once per process
// (again while the atlas has not been loaded yet).
const ThreePartImage& SelectionImageOf(int32_t style) {
  static ThreePartImage images[3];
  static constexpr const char* kNames[] = {"sidebar.sel.top", "sidebar.sel.mid",
                                           "sidebar.sel.bottom"};
  static constexpr float kCaps[] = {15, 1, 15};
  // The clamp keeps a style outside 0 to 2 from indexing past the three images.
  const int32_t i = std::clamp(style, 0, 2);
  if (!images[i].bitmap)
    images[i] = ThreePartImage(UIParts::Instance().GetPart(kNames[i]), kCaps[i], false);
  return images[i];
}

// Empty text gives a null bitmap, which getSize and draw take as having no title or subtitle.
// Longer text is cut with an ellipsis at max_width.
BitmapPtr RenderLimited(const std::u16string& text, float max_width) {
  if (text.empty())
    return BitmapPtr();
  FtFont* font = FtFont::Get(FtFont::kUiFace, SidebarMenuHeader::kFontSize, 0);
  return font->CreateTextBitmap(static_cast<int>(max_width), Color{1, 1, 1, 1}, kTextEllipsis,
                                text);
}

void DrawBitmap(Window* window, const BitmapPtr& bitmap, float x, float y) {
  window->DrawImage(Quad::FromRect(x, y, bitmap->width(), bitmap->height()), bitmap.get());
}

void DrawPart(Window* window, const BitmapImage& image, float x, float y) {
  window->DrawImageQuad(Quad::FromRect(x, y, image.width, image.height), image.bitmap.get(),
                        image.quad);
}

}  // namespace

SidebarMenuHeader::SidebarMenuHeader()
    : arrow(UIParts::Instance().GetPart("sidebar.arrow.down")),
      capsule(UIParts::Instance().GetPart("sidebar.capsule.bg"), kCapsuleCap, false) {
  SetStyle(kStyleMiddle);
}

SidebarMenuHeader::~SidebarMenuHeader() = default;

void SidebarMenuHeader::SetLabel(const BitmapImage& label_image, const std::u16string& title_text) {
  label = label_image;
  title = RenderLimited(title_text, kTitleMaxWidth);
}

// Besides the background, this decides the header's height, since getSize returns the selection
// image's minimum height.
void SidebarMenuHeader::SetStyle(int32_t new_style) {
  style = std::clamp(new_style, 0, 2);
  selectionImage = SelectionImageOf(style);
}

void SidebarMenuHeader::SetSubtitle(const std::u16string& text) {
  subtitle = RenderLimited(text, kSubtitleMaxWidth);
  // Drops the capsule to invisible at once, so that draw fades the new subtitle in from zero.
  capsuleFade.SetTarget(0, false, 0);
  SetNeedsLayout();
  if (window)
    window->redraw_needed = true;
}

// Lighting is immediate, while going dark takes kHighlightFadeSeconds. A fade already running
// towards 0 is left alone, so repeated calls do not start it over.
void SidebarMenuHeader::SetHighlighted(bool on) {
  highlighted = on;
  if (on) {
    highlightFade.SetTarget(1, false, 0);
    return;
  }
  if (highlightFade.to != 0 || !highlightFade.IsRunning())
    highlightFade.SetTarget(0, true, kHighlightFadeSeconds);
}

bool SidebarMenuHeader::SectionIsEmpty() const {
  return !section || section->IsEmpty();
}

// Adds up the parts and their gaps. With a label 60 wide, no title, a subtitle of 50 and an arrow
// of 10: 60 + 19, then 50 + 16 + 18, then 10 + 4, gives 177.
void SidebarMenuHeader::getSize(float* width, float* height) {
  float w = label.width + 19;
  if (title)
    w += title->width() + 5;
  if (subtitle)
    w += subtitle->width() + kCapsuleMinWidth + 18;
  w += arrow.width + 4;
  *width = w;
  *height = selectionImage.min_height;
}

void SidebarMenuHeader::update(Window* target) {
  if (highlightFade.IsRunning() || expandFade.IsRunning() || capsuleFade.IsRunning())
    target->redraw_needed = true;
}

void SidebarMenuHeader::draw(Window* target) {
  const float w = bounds.width;
  const float h = bounds.height;
  // A drag hovering over the header shows the full 0.7 at once; otherwise the fade scales it, so
  // halfway gives 0.35.
  const float a = dropHover ? kSelectionAlpha : kSelectionAlpha * highlightFade.Value();
  if (a > 0.01f) {
    target->SetAlpha(a);
    target->DrawThreePartImage(selectionImage, 0, 0, w, h);
  }
  target->SetColor(1, 1, 1, kLineAlpha);
  if (style != kStyleTop)
    target->DrawSolidQuad(Quad::FromRect(0, 0, w, 1));
  // The lower line separates an open header from its section. The bottom header goes without it
  // when its section is empty.
  if (expanded && (!SectionIsEmpty() || style != kStyleBottom))
    target->DrawSolidQuad(Quad::FromRect(0, h - 1, w, 1));
  target->SetAlpha(1);
  const float label_top = std::floor((h - label.height + 1) * 0.5f);
  if (label.bitmap)
    DrawPart(target, label, 4, label_top);
  // The title fades with the menu's background; a header without a menu shows it fully.
  const float p = menu ? menu->BackgroundProgress() : 1;
  if (title && p > Bitmap::kMinDrawnSize) {
    target->SetAlpha(p);
    DrawBitmap(target, title, label.width + 9, label_top + 1);
  }
  if (subtitle) {
    const float v = subtitle->width() + 10;
    // Places the capsule from the right, before the arrow. With w 177, a subtitle of 50 and an
    // arrow of 10, v is 60 and x is 177 - 60 - 8 - 14 = 95.
    const float x = w - v - 8 - (arrow.width + 4);
    const float target_value = w > v ? 1 : 0;
    // The target is set only when it changes, because setting it on each draw would keep
    // restarting the fade.
    if (capsuleFade.to != target_value)
      capsuleFade.SetTarget(target_value, true, kExpandSeconds);
    const float fade = capsuleFade.Value();
    target->SetAlpha(0.17f * fade);
    target->DrawThreePartImage(capsule, x, 5, v, capsule.min_height);
    target->SetAlpha(fade);
    DrawBitmap(target, subtitle, x + 5, 3);
  }
  if (!SectionIsEmpty() && arrow.bitmap) {
    const float cx = w - arrow.width - 4;
    const float cy = 15;
    const float half_w = std::floor(arrow.width * 0.5f);
    const float half_h = std::floor(arrow.height * 0.5f);
    // Closed (0) turns the arrow by minus 90 degrees, half open by minus 45, and fully open (1)
    // leaves the image as it is.
    const float angle = (1 - expandFade.Value()) * (-std::numbers::pi_v<float> / 2);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The arrow's corners turned about its centre, placed on (cx, cy).
    auto corner = [&](float x, float y) {
      return PlanePoint{cx + x * c - y * s, cy + x * s + y * c};
    };
    const PlanePoint p0 = corner(-half_w, arrow.height - half_h);
    const PlanePoint p1 = corner(arrow.width - half_w, arrow.height - half_h);
    const PlanePoint p2 = corner(arrow.width - half_w, -half_h);
    const PlanePoint p3 = corner(-half_w, -half_h);
    Quad quad;
    const PlanePoint points[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) {
      quad.v[i * 3] = points[i].x;
      quad.v[i * 3 + 1] = points[i].y;
      quad.v[i * 3 + 2] = 0;
    }
    target->SetAlpha(a);
    target->DrawImageQuad(quad, arrow.bitmap.get(), arrow.quad);
  }
}

bool SidebarMenuHeader::mouseDown(const InputEvent& /*event*/) {
  highlighted = true;
  highlightFade.SetTarget(1, false, 0);
  return true;
}

void SidebarMenuHeader::mouseDragged(const InputEvent& event) {
  // An open header ignores drags, so it stays lit and the release clicks it wherever the pointer
  // ends up.
  if (expanded)
    return;
  const PlanePoint local = ConvertFromWindow(event.x, event.y);
  highlighted = containsPoint(local.x, local.y);
  highlightFade.SetTarget(highlighted ? 1 : 0, false, 0);
}

void SidebarMenuHeader::mouseUp(const InputEvent& /*event*/) {
  // Not lit means the pointer was dragged off a closed header, which cancels the click.
  if (!highlighted)
    return;
  if (clickFunction) {
    // The highlight is left on after a click. A click function that opens nothing has to take it
    // off itself, as the Places click does when a login is needed.
    clickFunction();
    return;
  }
  SetHighlighted(false);
}

// The dynamic cast rejects an attachment filed under the content-item key but holding another
// type; an item that is not collectable is refused as well.
bool SidebarMenuHeader::CarriesKeepableItem(const DragInfo& info) {
  const auto found = info.attachments.find(kDragTypeContentItem);
  if (found == info.attachments.end())
    return false;
  const auto* held = dynamic_cast<const DragAttachmentT<ContentItemPtr>*>(found->second.get());
  return held && held->value && held->value->collectable;
}

int SidebarMenuHeader::dragUpdate(const DragInfo& info) {
  if (!acceptsDrops || !CarriesKeepableItem(info))
    return kDropNone;
  dropHover = true;
  return kDropAccepted;
}

bool SidebarMenuHeader::dragDrop(const DragInfo& info) {
  // Cleared before the checks, so the hover look ends whether or not the drop is taken.
  dropHover = false;
  if (!acceptsDrops || !CarriesKeepableItem(info) || !menu || !menu->controller)
    return false;
  SidebarMenuController* controller = menu->controller->GetSidebarMenuController();
  // The result is also false for an item that is already a favourite or must first wait for a
  // login.
  return controller && controller->AddDroppedItemToPlaces(info);
}

}  // namespace lumetra
