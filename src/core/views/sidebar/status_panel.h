#pragma once

// The status bar under the upper tool bar: what is loading or being
// searched, with an indeterminate progress bar and a cancel button, or why
// the wall is empty. The bar row grows in and out with the progress: the
// panel is 58 pixels high without it and 76 with it.
//
// Threading: the application thread only.

#include <string>

#include "src/core/render/nine_part_image.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/image_layer.h"
#include "src/core/toolkit/progress_bar_style.h"
#include "src/core/views/sidebar/panel_layer.h"

namespace lumetra {

class StatusPanel : public PanelLayer {
 public:
  static constexpr float kWidth = 686;
  static constexpr float kBaseHeight = 58;
  static constexpr float kBarRowHeight = 18;
  static constexpr float kProgressSeconds = 0.5f;
  // A longer query is cut to its first kQueryCut characters and "...".
  static constexpr size_t kMaxQueryLength = 24;
  static constexpr size_t kQueryCut = 21;

  StatusPanel();
  ~StatusPanel() override;

  void update(Window* window) override;
  void layout() override;
  void draw(Window* window) override;

  void ShowLoading();
  void ShowSearching(const std::u16string& query, const std::u16string& provider);
  void ShowNoSearchResults();
  void ShowNoItemsInFeed();
  void ShowNotFoundMessage(const std::u16string& text);
  // |start_timer| is kept for the callers; the panel has no timer.
  void ShowLoadingMessage(const std::u16string& text, bool start_timer = false);

  void SetText(const std::u16string& text);
  void CancelClicked();

  NinePartImage panel_background;
  ProgressBarStyle bar_style;
  double glow_phase = 0;
  ImageLayer icon;
  ImageLayer text;
  Button cancel_button;
  AnimatedFloat progress;
  // What the panel says now.
  std::u16string message;

 private:
  void ShowState(const char* icon_name, const std::u16string& text, float progress_target);
};

}  // namespace lumetra
