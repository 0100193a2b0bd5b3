/*
 * Turns typed text into recipient cells that flow in rows before a text input. Text changes
 * refresh the completion list; Return, a typed separator, loss of focus or a click in the list
 * leads to Commit, which adds the selected contact or else the typed address. Backspace or Delete
 * turns the last cell back into text. The field owns its cells, while the layer tree and the
 * posted removals hold raw pointers to them, so a cell is removed through RemoveCell or
 * UncommitLast.
 */
#include "src/core/views/sidebar/contact_list_field.h"

#include <algorithm>
#include <cmath>

#include "src/core/account/contact_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/localization_manager.h"
#include "src/core/app/thread_queue.h"
#include "src/core/render/three_part_image.h"
#include "src/core/render/window.h"
#include "src/core/render/window_controller.h"
#include "src/core/toolkit/cell_frames.h"
#include "src/core/toolkit/focus_chain.h"
#include "src/core/toolkit/text_bitmaps.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/sidebar/panel_text.h"

namespace lumetra {

namespace {

constexpr int kFontSize = 13;
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kGrey{0.54f, 0.54f, 0.54f, 1};
constexpr Color kHintColor{1, 1, 1, 0.3f};
constexpr float kCap = 5;

// The token background, lit while the pointer is over the cell.
const ThreePartImage& GetRecipientBackground(bool hover) {
  static ThreePartImage* normal = new ThreePartImage;
  static ThreePartImage* lit = new ThreePartImage;
  ThreePartImage& image = hover ? *lit : *normal;
  // Asks for the part again on each call until a bitmap is there, then keeps it for all cells.
  if (!image.bitmap) {
    image = ThreePartImage(
        UIParts::Instance().GetPart(hover ? "msg.recipient.bg.hover" : "msg.recipient.bg"), kCap,
        false);
  }
  return image;
}

}  // namespace

// Recipient cell.

ContactListFieldCell::ContactListFieldCell(Listener* owner) : listener(owner) {}

ContactListFieldCell::~ContactListFieldCell() = default;

void ContactListFieldCell::SetStyle(Style value) {
  // The label's colour depends on the style, so the cached bitmap is dropped and rendered anew on
  // next use.
  if (value != style)
    label = BitmapPtr();
  style = value;
}

Bitmap* ContactListFieldCell::GetLabelBitmap() {
  // Rendered on first use and then cached, so display_text has to be set before the cell is
  // measured or drawn.
  if (!label) {
    label = RenderWrappedTextBitmap(display_text, UiFont(kFontSize), kLabelWidth,
                                    style == kGreyStyle ? kGrey : kWhite, kTextEllipsis);
  }
  return label.get();
}

void ContactListFieldCell::SetupRemoveButton() {
  UIParts& parts = UIParts::Instance();
  remove_button.SetImages(parts.GetPart("msg.recipient.x"), parts.GetPart("icon.close.dn"));
  remove_button.SetBounds(LmRect{0, 0, kButtonWidth, kButtonHeight});
  // The click goes to the field, which owns the cell; the cell cannot delete itself while its own
  // button is calling.
  remove_button.click_action = [this] {
    if (listener)
      listener->removeClicked(this);
  };
  if (remove_button.parent != this)
    AddChild(&remove_button);
}

void ContactListFieldCell::getSize(float* width, float* height) {
  Bitmap* text = GetLabelBitmap();
  const float label_width = text ? text->width() : 0;
  // The normal background is measured even while the pointer is over the cell, so hovering does
  // not change the layout. With a minimum width of 10, a label of 80 and a button of 16, a token
  // is 10 + 80 + 16 - 5 = 101 wide; a plain cell leaves out the 10.
  const ThreePartImage& background = GetRecipientBackground(false);
  const float button = remove_button.bounds.width;
  *width = (style == kTokenStyle ? background.min_width : 0) + label_width + button - 5;
  *height = background.min_height;
}

void ContactListFieldCell::layout() {
  remove_button.SetFrame(bounds.width - remove_button.bounds.width, bounds.y - 4,
                         remove_button.bounds.width, remove_button.bounds.height);
}

void ContactListFieldCell::draw(Window* target) {
  target->SetAlpha(1);
  float x = 0;
  if (style == kTokenStyle) {
    const ThreePartImage& background = GetRecipientBackground(IsHoverWithin());
    if (background.bitmap)
      target->DrawThreePartImage(background, bounds.x, bounds.y, bounds.width, bounds.height);
    x = 7;
  }
  DrawBitmapAt(target, GetLabelBitmap(), x, bounds.y - 2);
}

// Field.

ContactListField::ContactListField() {
  completion.delegate = this;
  text_input.SetEditable();
  text_input.SetListener(this);
  AddChild(&completion);
  AddChild(&text_input);
}

ContactListField::~ContactListField() {
  *alive_ = false;
  // Cleared first so that the input cannot call back into a field that is being torn down.
  text_input.SetListener(nullptr);
  cells.clear();
}

bool ContactListField::HasFocus() {
  return window && window->focused_layer == &text_input;
}

bool ContactListField::AddContact(int64_t contact_id) {
  auto cell = std::make_unique<ContactListFieldCell>(this);
  cell->contact_id = contact_id;
  // An id that is not found still adds a cell, with an empty label.
  if (ContactPtr contact = ContactManager::Instance().Find(contact_id))
    cell->display_text = contact->DisplayName();
  cell->SetupRemoveButton();
  InsertCell(std::move(cell));
  return true;
}

bool ContactListField::AddAddress(const std::u16string& text) {
  auto cell = std::make_unique<ContactListFieldCell>(this);
  cell->route = EmailRoute(text);
  cell->display_text = cell->route.address();
  // Nothing has been inserted yet, so the refused cell is simply freed on return.
  if (cell->display_text.empty())
    return false;
  cell->SetupRemoveButton();
  InsertCell(std::move(cell));
  return true;
}

void ContactListField::InsertCell(std::unique_ptr<ContactListFieldCell> cell) {
  cell->SetStyle(token ? ContactListFieldCell::kTokenStyle : ContactListFieldCell::kPlainStyle);
  // The layer tree gets a raw pointer and the vector takes ownership; the heap object stays in
  // place when the vector grows.
  AddChild(cell.get());
  cells.push_back(std::move(cell));
  SetNeedsLayout();
}

// True means there was text to deal with, even if it was refused; false means the field was empty,
// and keyDown passes that on as an unhandled Return.
bool ContactListField::Commit(bool drop_last_character) {
  std::u16string text = text_input.GetText();
  if (text.empty())
    return false;
  // A selected completion wins over the typed text, also when a separator triggered the commit.
  const int64_t chosen = completion.visible_entries > 0 ? completion.SelectedContact() : 0;
  if (chosen != 0) {
    AddContact(chosen);
  } else {
    if (drop_last_character)
      text.pop_back();
    if (!AddAddress(text))
      return true;  // the text stays for correction
  }
  text_input.SetText(std::u16string());
  completion.SetFilter(std::u16string());
  return true;
}

bool ContactListField::UncommitLast() {
  if (cells.empty())
    return false;
  std::unique_ptr<ContactListFieldCell> last = std::move(cells.back());
  cells.pop_back();
  // Copied before the cell is freed. The display text is all that goes back; the contact id is not
  // kept.
  const std::u16string text = last->display_text;
  last.reset();
  text_input.SetText(text);
  SetNeedsLayout();
  return true;
}

void ContactListField::RemoveCell(ContactListFieldCell* cell, bool defer) {
  DCHECK_ON_APPLICATION_THREAD();
  if (defer) {
    // The click runs inside a button that belongs to the cell, so erasing it now would destroy the
    // button during its own call. The weak pointer expires with the field, and the task then does
    // nothing.
    ApplicationQueue()->Post([this, cell, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock())
        RemoveCell(cell, false);
    });
    return;
  }
  // The pointer is compared but not dereferenced, so a second removal of a cell already gone finds
  // nothing and returns.
  auto it = std::find_if(cells.begin(), cells.end(),
                         [cell](const auto& held) { return held.get() == cell; });
  if (it == cells.end())
    return;
  cells.erase(it);
  SetNeedsLayout();
}

bool ContactListField::mouseDown(const InputEvent& /*event*/) {
  WindowController* controller = GetController();
  if (FocusChain* chain = controller ? controller->GetFocusChain() : nullptr)
    chain->SetFocus(&text_input);
  return true;
}

bool ContactListField::keyDown(const InputEvent& event) {
  switch (event.key) {
    case kKeyBackspace:
    case kKeyDelete:
      return UncommitLast();
    case kKeyEnter:
      return Commit(false);
    case kKeyUpArrow:
    case kKeyDownArrow: {
      const int n = completion.visible_entries;
      if (n > 0) {
        // Up is written as n - 1 steps forward to keep the remainder from going negative: with
        // three entries, Up from 0 gives (0 + 2) % 3 = 2, and Down from 2 gives 0.
        const int step = event.key == kKeyUpArrow ? n - 1 : 1;
        completion.Select((completion.selected_index + step) % n);
      }
      // The arrows are consumed even when the list is empty.
      return true;
    }
    default:
      return false;
  }
}

void ContactListField::textChanged(TextLayer* /*layer*/) {
  // Clears the old matches first, so an emptied input also hides the list.
  completion.SetFilter(std::u16string());
  const std::u16string text = text_input.GetText();
  if (text.empty())
    return;
  completion.SetFilter(text);
  const char16_t last = text.back();
  // The filter has already run, so Commit sees the matches for the current text.
  if (last == u' ' || last == u',' || last == u';')
    Commit(true);
  SetNeedsLayout();
  LayoutIfNeeded();
}

void ContactListField::focusChanged(TextLayer* /*layer*/, bool gained) {
  // Leaving the field commits what was typed, so it is not left as loose text unless it is
  // refused.
  if (!gained)
    Commit(false);
}

void ContactListField::removeClicked(ContactListFieldCell* cell) {
  RemoveCell(cell, true);
}

void ContactListField::completionChosen() {
  Commit(false);
}

void ContactListField::layout() {
  // Takes off 20 that SetBounds adds back below, so the width stays the same from one layout to
  // the next.
  const float inner = bounds.width - 20;
  const float row = token ? kTokenRow : kPlainRow;
  const float margin = token ? kTokenMargin : 0;
  float x = margin, y = margin;
  for (const auto& cell : cells) {
    float w = 0, h = 0;
    cell->getSize(&w, &h);
    // In a field 300 wide inner is 280, so a cell 60 wide at x = 250 would end at 310 and moves to
    // the next row.
    if (wrap && x + w > inner) {
      x = margin;
      y += row;
    }
    cell->SetFrame(x, y, w, h);
    cell->layout();
    x += margin + w;
  }
  const TextSize text = text_input.GetTextSize();
  // The input moves to a new row when its text no longer fits after the last cell, whether or not
  // wrap is set.
  if (inner < x + text.width) {
    y += row;
    x = margin;
  }
  x += 7;
  // Centres the text in a height of 18, rounded to a whole pixel: a text 15 high moves down by 2.
  y += std::floor((18 - text.height) / 2 + 0.5f);
  text_input.SetFrame(x, y, inner, text.height);
  // Labels start 13 into their entries, so shifting the list left by 13 lines them up with the
  // typed text.
  completion.SetFrame(x - 13, y + row + 7, completion.bounds.width, completion.bounds.height);
  const LmRect before = bounds;
  SetBounds(LmRect{0, 0, inner + 20, y + row + 4});
  hint = RenderWrappedTextBitmap(GetLocalizedString("hint.type-recipient-emails"),
                                 UiFont(kFontSize), static_cast<int>(inner), kHintColor, 0);
  // The parent is told about a changed height alone, so an unchanged layout does not set off
  // another.
  if (parent && before.height != bounds.height)
    parent->SetNeedsLayout();
}

void ContactListField::draw(Window* target) {
  target->SetAlpha(1);
  // The hint stands where the typed text would start and gives way to the first character or cell.
  if (text_input.GetText().empty() && cells.empty())
    DrawBitmapAt(target, hint.get(), text_input.position_x, text_input.position_y);
  if (drop_highlight)
    DrawFocusBorderAround(target, LmRect{0, 0, bounds.width, bounds.height});
}

}  // namespace lumetra
