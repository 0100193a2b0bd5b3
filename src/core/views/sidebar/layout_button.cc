/*
 * Dresses heads-up buttons from layout parts and binds their logged clicks. The overload for a
 * whole LayoutButton unpacks its parts into the longer one, which settles the normal image first
 * and the pressed one after it, and sets images and state once a normal image exists. The click
 * comes from LoggedLayoutClick, which wraps the callback made by the action, so that the log entry
 * is written before the action runs.
 */
#include "src/core/views/sidebar/layout_button.h"

#include "src/core/render/ft_font.h"
#include "src/core/service/stats_log.h"
#include "src/core/toolkit/button.h"
#include "src/core/views/sidebar/layout_manager.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr int kButtonFontSize = 13;

}  // namespace

void ApplyLayoutButton(Button* button, const LayoutText& text, const LayoutIcon& icon,
                       const LayoutResource& resource, const LayoutFilledRect& filled_rect,
                       const LayoutAction& action, const std::u16string& id,
                       LayoutManager* manager) {
  if (!button)
    return;
  // The size comes from the icon even when the resource supplies the picture; unless both measures
  // are given, the bounds stay as they are.
  if (icon.width >= kLayoutEpsilon && icon.height >= kLayoutEpsilon)
    button->SetBounds(LmRect{0, 0, icon.width, icon.height});
  BitmapImage normal;
  BitmapImage pressed;
  if (!resource.IsEmpty()) {
    normal = resource.reg;
    pressed = resource.dn;
  } else if (!icon.IsEmpty()) {
    normal = BitmapImage(icon.reg);
    if (icon.dn)
      pressed = BitmapImage(icon.dn);
  } else if (!filled_rect.IsEmpty()) {
    const Color& c = filled_rect.color.baseColor;
    normal = BitmapImage(
        Bitmap::CreateFilled(filled_rect.rect.width, filled_rect.rect.height, c.red, c.green,
                             c.blue, c.alpha));
    pressed = normal;
  }
  FtFont* font = FtFont::Get(FtFont::kUiFace, kButtonFontSize, 0, FtCharMap::kUnicode);
  if (!normal.bitmap && !text.title.empty())
    normal = BitmapImage(RenderTextBitmap(text.title, font, text.color.baseColor));
  // A source without a pressed picture falls back first to the title in its pressed colour, then
  // to the normal image: an icon with reg and a title but no dn shows the title while pressed.
  if (!pressed.bitmap) {
    if (!text.title.empty())
      pressed = BitmapImage(RenderTextBitmap(text.title, font, text.downColor.baseColor));
    if (!pressed.bitmap)
      pressed = normal;
  }
  if (!normal.bitmap)
    return;
  button->SetImages(normal, pressed);
  button->hidden = false;
  button->enabled = true;
  button->set_tooltip(text.tooltip);
  if (action.IsEmpty())
    return;
  button->click_action = LoggedLayoutClick(action, id, manager);
}

std::function<void()> LoggedLayoutClick(const LayoutAction& action, const std::u16string& id,
                                        LayoutManager* manager) {
  if (action.IsEmpty())
    return nullptr;
  // Resolved once, at binding. An action that yields no callback still has its clicks logged.
  std::function<void()> run = action.MakeCallback(manager);
  UIController* controller = manager ? manager->controller : nullptr;
  return [controller, id, run] {
    if (controller)
      controller->GetStatsLog()->LogButtonClickByName(id);
    if (run)
      run();
  };
}

void ApplyLayoutButton(Button* button, const LayoutButton& layout_button, LayoutManager* manager) {
  ApplyLayoutButton(button, layout_button.text, layout_button.icon, layout_button.resource,
                    layout_button.filledRect, layout_button.action, layout_button.id, manager);
}

}  // namespace lumetra
