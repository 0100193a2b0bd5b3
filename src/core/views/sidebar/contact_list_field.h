#pragma once

// The recipient field of a send panel. The user types names or e-mail
// addresses; each finished entry becomes a token (a recipient cell with a
// remove button) and, while typing, the completion list offers up to five
// matching contacts. Tokens flow left to right and wrap into rows; the
// text input follows the last one. An address that is no valid e-mail
// address stays in the input for correction.
//
// Threading: the application thread only. A cell's own remove button
// removes it in a posted task, not inside its click.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/contact.h"
#include "src/core/render/bitmap.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/views/sidebar/contact_complete_panel.h"

namespace lumetra {

class ContactListFieldCell : public Layer2D {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void removeClicked(ContactListFieldCell* cell) = 0;
  };
  enum Style : int32_t { kPlainStyle = 0, kGreyStyle = 1, kTokenStyle = 2 };

  static constexpr int kLabelWidth = 200;
  static constexpr float kButtonWidth = 27;
  static constexpr float kButtonHeight = 24;

  explicit ContactListFieldCell(Listener* listener);
  ~ContactListFieldCell() override;

  void getSize(float* width, float* height) override;
  void layout() override;
  void draw(Window* window) override;

  void SetStyle(Style value);
  Bitmap* GetLabelBitmap();
  void SetupRemoveButton();

  int64_t contact_id = 0;
  EmailRoute route;
  std::u16string display_text;
  Listener* const listener;
  Style style = kPlainStyle;
  BitmapPtr label;
  Button remove_button;
};

class ContactListField : public Layer2D,
                         public TextLayer::Listener,
                         public ContactListFieldCell::Listener,
                         public ContactCompletePanel::Delegate {
 public:
  static constexpr float kTokenRow = 23;
  static constexpr float kTokenMargin = 5;
  static constexpr float kPlainRow = 18;

  ContactListField();
  ~ContactListField() override;

  bool mouseDown(const InputEvent& event) override;
  bool keyDown(const InputEvent& event) override;
  void layout() override;
  void draw(Window* window) override;

  void textChanged(TextLayer* layer) override;
  void focusChanged(TextLayer* layer, bool gained) override;
  void removeClicked(ContactListFieldCell* cell) override;
  void completionChosen() override;

  bool AddContact(int64_t contact_id);
  // False, and nothing added, when |text| is no valid e-mail address.
  bool AddAddress(const std::u16string& text);
  void InsertCell(std::unique_ptr<ContactListFieldCell> cell);
  // The typed text (or the chosen completion) becomes a recipient; false
  // when nothing was typed.
  bool Commit(bool drop_last_character);
  // The last recipient goes back into the input as text.
  bool UncommitLast();
  void RemoveCell(ContactListFieldCell* cell, bool defer);
  bool HasFocus();

  size_t cell_count() const { return cells.size(); }
  ContactListFieldCell* cell(size_t index) const { return cells[index].get(); }

  bool token = true;
  bool wrap = true;
  TextLayer text_input;
  BitmapPtr hint;
  bool drop_highlight = false;
  ContactCompletePanel completion;

 private:
  std::vector<std::unique_ptr<ContactListFieldCell>> cells;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumetra
