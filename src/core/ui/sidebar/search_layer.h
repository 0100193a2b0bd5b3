#pragma once

// The search field of the upper navigation bar. A first form: it keeps the
// field's text and whether it has any; the text entry, the provider menu
// and searching come with the sidebar.
//
// Threading: the application thread only.

#include <string>

#include "src/core/ui/layer_2d.h"

namespace lumetra {

class UIController;

class SearchLayer : public Layer2D {
 public:
  explicit SearchLayer(UIController* owner) : controller(owner) {}

  void SetSearchText(const std::u16string& text) { field_text = text; }
  const std::u16string& GetSearchText() const { return field_text; }

  // The provider the search menu's button shows.
  void SelectProvider(const std::u16string& name) { provider = name; }

  UIController* const controller;
  std::u16string field_text;
  std::u16string provider;
  bool has_text = false;
};

}  // namespace lumetra
