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

  UIController* const controller;
  std::u16string field_text;
  bool has_text = false;
};

}  // namespace lumetra
