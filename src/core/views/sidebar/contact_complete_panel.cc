/*
 * Fills a fixed pool of entries with the contacts that match a text and shows them stacked with
 * separators between them. SetFilter detaches the whole pool, attaches as many entries as there
 * are matches and selects the first; layout then gives them a common width. A click selects its
 * entry and tells the delegate, which reads the result through SelectedContact. Entries at or past
 * visible_entries may hold old contacts and must not be read.
 */
#include "src/core/views/sidebar/contact_complete_panel.h"

#include <algorithm>

#include "src/core/account/contact_manager.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/window.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/panel_text.h"

namespace lumetra {

namespace {

constexpr int kFontSize = 13;
constexpr Color kLabelColor{0.9f, 0.9f, 0.9f, 1};
constexpr float kSeparatorGrey = 0.4f;
constexpr Color kTopColor{0.05f, 0.05f, 0.05f, 1};
constexpr Color kBottomColor{0.15f, 0.15f, 0.15f, 1};
constexpr float kOutlineAlpha = 0.4f;

BitmapImage SeparatorImage(float width) {
  // The width is kept at 1 or more, so an empty list does not ask for a bitmap of no width.
  return BitmapImage(Bitmap::CreateFilled(std::max(width, 1.f), 1, kSeparatorGrey, kSeparatorGrey,
                                          kSeparatorGrey, 1));
}

}  // namespace

// Entry.

ContactCompletePanelCell::ContactCompletePanelCell() {
  selection_background.SetImage(UIParts::Instance().GetPart("listview.sel.bg"));
  selection_background.hidden = true;
  AddChild(&selection_background);
  AddChild(&label);
}

ContactCompletePanelCell::~ContactCompletePanelCell() = default;

void ContactCompletePanelCell::SetLabelImage(const BitmapImage& image) {
  label.SetImage(image);
  label.SetFrame(13, 4, image.width, image.height);
  // An image of 100 by 16 makes an entry of 126 by 24. The width can only grow here, so SetFilter
  // zeroes the bounds before it reuses an entry.
  SetBounds(LmRect{0, 0, std::max(image.width + 26, bounds.width), image.height + 8});
  selection_background.SetFrame(0, 0, bounds.width, bounds.height);
}

void ContactCompletePanelCell::SetSelected(bool on) {
  selected = on;
  selection_background.hidden = !on;
  if (window)
    window->redraw_needed = true;
}

bool ContactCompletePanelCell::mouseDown(const InputEvent& /*event*/) {
  // Takes the press without acting on it; the choice is made on release.
  return true;
}

void ContactCompletePanelCell::mouseUp(const InputEvent& /*event*/) {
  if (listener)
    listener->cellClicked(this);
}

// List.

ContactCompletePanel::ContactCompletePanel() {
  for (ContactCompletePanelCell& entry : entries)
    entry.Attach(this);
  for (ImageLayer& separator : separators)
    separator.SetImage(SeparatorImage(1));
}

ContactCompletePanel::~ContactCompletePanel() = default;

void ContactCompletePanel::SetFilter(const std::u16string& text) {
  // With the count at 0, SelectedContact returns 0 even on the early exit below, which leaves
  // selected_index as it was.
  visible_entries = 0;
  for (ContactCompletePanelCell& entry : entries)
    entry.RemoveFromParent();
  for (ImageLayer& separator : separators)
    separator.RemoveFromParent();
  if (text.empty()) {
    Hide();
    return;
  }
  FtFont* font = UiFont(kFontSize);
  for (const ContactPtr& contact : ContactManager::Instance().FindCompletions(text)) {
    if (visible_entries == kMaxEntries || !contact)
      break;
    ContactCompletePanelCell& entry = entries[visible_entries];
    // Clears the width left from the entry's last use, which SetLabelImage would otherwise keep as
    // a minimum.
    entry.SetBounds(LmRect{0, 0, 0, 0});
    entry.SetLabelImage(
        BitmapImage(RenderTextBitmap(contact->DisplayNameWithAddress(), font, kLabelColor)));
    entry.contact_id = contact->local_id();
    // Separator i - 1 lies between entries i - 1 and i, so n entries attach n - 1 separators.
    if (visible_entries > 0)
      AddChild(&separators[visible_entries - 1]);
    AddChild(&entry);
    ++visible_entries;
  }
  // Select clears the mark of the entry at selected_index alone, so all marks are cleared before
  // that index is reset to 0.
  for (ContactCompletePanelCell& entry : entries)
    entry.SetSelected(false);
  selected_index = 0;
  if (visible_entries > 0) {
    Select(0);
    Show();
  } else {
    Hide();
  }
  SetNeedsLayout();
  RequestRedraw();
}

void ContactCompletePanel::Select(int index) {
  // Out-of-range indexes are ignored, except 0 on an empty list, which sets the index but marks no
  // entry.
  if (index < 0 || (index >= visible_entries && !(index == 0 && visible_entries == 0)))
    return;
  if (selected_index >= 0 && selected_index < kMaxEntries)
    entries[selected_index].SetSelected(false);
  selected_index = index;
  if (index < visible_entries)
    entries[index].SetSelected(true);
}

int64_t ContactCompletePanel::SelectedContact() const {
  if (selected_index < 0 || selected_index >= visible_entries)
    return 0;
  return entries[selected_index].contact_id;
}

void ContactCompletePanel::cellClicked(ContactCompletePanelCell* cell) {
  for (int i = 0; i < visible_entries; ++i) {
    // The clicked entry is selected before the delegate is told, since the delegate asks for the
    // selected contact. The recipient field answers by clearing the filter, which empties this
    // list, so the call comes last.
    if (&entries[i] == cell)
      Select(i);
  }
  if (delegate)
    delegate->completionChosen();
}

void ContactCompletePanel::layout() {
  float widest = 0;
  // The widest entry sets the width of all, so the selection backgrounds and separators span the
  // whole list.
  for (int i = 0; i < visible_entries; ++i)
    widest = std::max(widest, entries[i].bounds.width);
  float y = 0;
  for (int i = 0; i < visible_entries; ++i) {
    ContactCompletePanelCell& entry = entries[i];
    entry.SetFrame(0, y, widest, entry.bounds.height);
    entry.selection_background.SetFrame(0, 0, widest, entry.bounds.height);
    // Two entries 24 high lie at 0 and 25 with the separator at 24, for a total of 49; no
    // separator follows the last entry.
    y += entry.bounds.height;
    if (i + 1 < visible_entries) {
      ImageLayer& separator = separators[i];
      separator.SetImage(SeparatorImage(widest));
      separator.SetFrame(0, y, widest, 1);
      y += 1;
    }
  }
  SetBounds(LmRect{0, 0, widest, y});
  PanelLayer::layout();
}

void ContactCompletePanel::draw(Window* target) {
  target->DrawVerticalGradient(bounds, kBottomColor, kTopColor);
  target->SetAlpha(kOutlineAlpha);
  target->DrawFrameRect(bounds.x, bounds.y, bounds.width, bounds.height);
  // Restores full alpha so the outline's transparency does not carry over to later drawing.
  target->SetAlpha(1);
}

}  // namespace lumetra
