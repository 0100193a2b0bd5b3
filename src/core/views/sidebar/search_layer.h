#pragma once

// The search field of the upper tool bar: a provider menu behind its left
// cap, the selected provider's icon, the query text with a hint while it is
// empty, and Enter to search through the feed controller. Up and down pick
// the previous and next provider.
//
// The query lives in an editable one-line text layer: a click or focus
// gain opens the menu and selects the query, a press anywhere else takes
// the focus away, typing shows the tool bars.
//
// Threading: the application thread only.

#include <string>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/views/sidebar/search_menu.h"

namespace lumetra {

class SearchProvider;
class UIController;

class SearchLayer : public Layer2D, public TextLayer::Listener, public has_slots {
 public:
  static constexpr int kHintFontSize = 14;
  static constexpr float kHintWidth = 200;
  static constexpr float kIconBox = 20;

  explicit SearchLayer(UIController* owner);
  ~SearchLayer() override;

  void Initialize();

  void update(Window* window) override;
  void layout() override;
  bool mouseDown(const InputEvent& event) override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const InputEvent& event) override;

  void textChanged(TextLayer* layer) override;
  void focusChanged(TextLayer* layer, bool gained) override;
  void pressChanged(TextLayer* layer, bool pressed) override;

  void SetSearchText(const std::u16string& value);
  const std::u16string& GetSearchText() { return text.GetText(); }
  void Submit();
  void SetProviderIcon(const BitmapImage& image);
  void OpenMenu();
  void CloseMenu();
  void ToggleMenu();
  // Selects the provider of that name (ignoring case) in the menu.
  void SelectProvider(const std::u16string& name);
  SearchProvider* GetSelectedProvider() const { return menu.GetSelectedProvider(); }

  UIController* const controller;
  Button leftCap;
  ImageLayer rightCap;
  ImageLayer background;
  ImageLayer providerIcon;
  ImageLayer hint;
  SearchMenu menu;
  // The query.
  TextLayer text;
  // The name of the provider last selected.
  std::u16string provider;
  bool has_text = false;

 private:
  // The field or its text holds the window's keyboard focus.
  bool HoldsFocus() const;
  void FocusGained();
  void FocusLost();
  void MoveSelection(int32_t step);
};

}  // namespace lumetra
