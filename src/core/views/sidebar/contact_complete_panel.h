#pragma once

// The drop-down list under the recipient field: up to five contacts that
// match what is being typed, one of them selected. Up and Down move the
// selection (the field forwards them); a click or Return takes it.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class ContactCompletePanelCell : public Layer2D {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void cellClicked(ContactCompletePanelCell* cell) = 0;
  };

  ContactCompletePanelCell();
  ~ContactCompletePanelCell() override;

  void Attach(Listener* new_listener) { listener = new_listener; }
  // The label at (13, 4); the entry as wide as the label and 26, as high
  // as the label and 8, at least as wide as it already is.
  void SetLabelImage(const BitmapImage& image);
  void SetSelected(bool on);

  bool mouseDown(const InputEvent& event) override;
  void mouseUp(const InputEvent& event) override;

  ImageLayer label;
  ImageLayer selection_background;
  int64_t contact_id = 0;
  bool selected = false;
  Listener* listener = nullptr;
};

class ContactCompletePanel : public PanelLayer, public ContactCompletePanelCell::Listener {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    virtual void completionChosen() = 0;
  };

  static constexpr int kMaxEntries = 5;

  ContactCompletePanel();
  ~ContactCompletePanel() override;

  void layout() override;
  void draw(Window* window) override;
  void cellClicked(ContactCompletePanelCell* cell) override;

  // The contacts completing |text|; an empty text hides the list.
  void SetFilter(const std::u16string& text);
  void Select(int index);
  // The contact of the selected entry; 0 without one.
  int64_t SelectedContact() const;

  ContactCompletePanelCell entries[kMaxEntries];
  ImageLayer separators[kMaxEntries - 1];
  int visible_entries = 0;
  int selected_index = 0;
  Delegate* delegate = nullptr;
};

}  // namespace lumetra
