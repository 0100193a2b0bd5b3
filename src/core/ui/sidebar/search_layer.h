#pragma once

// The search field of the upper tool bar: a provider menu behind its left
// cap, the selected provider's icon, the query text with a hint while it is
// empty, and Enter to search through the feed controller. Up and down pick
// the previous and next provider.
//
// The field keeps the query itself and takes typed characters; the shared
// text entry control replaces that once the interface has one.
//
// Threading: the application thread only.

#include <string>

#include "src/core/app/signals.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/ui/image_layer.h"
#include "src/core/ui/layer_2d.h"
#include "src/core/ui/sidebar/button.h"
#include "src/core/ui/sidebar/search_menu.h"

namespace lumetra {

class SearchProvider;
class UIController;

class SearchLayer : public Layer2D, public has_slots {
 public:
  static constexpr int kHintFontSize = 14;
  static constexpr float kHintWidth = 200;
  static constexpr int kTextFontSize = 13;
  static constexpr float kIconBox = 20;

  explicit SearchLayer(UIController* owner);
  ~SearchLayer() override;

  void Initialize();

  void layout() override;
  bool mouseDown(const InputEvent& event) override;
  bool becomeFocus() override;
  bool resignFocus() override;
  bool keyDown(const InputEvent& event) override;
  void keyChar(const InputEvent& event) override;

  void SetSearchText(const std::u16string& text);
  const std::u16string& GetSearchText() const { return field_text; }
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
  // The query as drawn.
  ImageLayer textImage;
  SearchMenu menu;
  // The query, and the name of the provider last selected.
  std::u16string field_text;
  std::u16string provider;
  bool has_text = false;

 private:
  void TextChanged();
  void FocusGained();
  void FocusLost();
  void MoveSelection(int32_t step);
};

}  // namespace lumetra
