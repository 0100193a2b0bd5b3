#pragma once

// The 36-pixel bar at the top of the heads-up layer: the history's back and
// forward buttons (shown while the window is full screen, and in a window
// inside a page or of its own while the history has a step to take: nothing
// else around the wall goes back), the layout
// area that the content layer fills with the feed's "nav-bar" layout, and
// the search field at the right. While the window's performance overlay is
// on it also shows, below the bar, a line of frame-rate figures, a
// seven-line frame-time histogram with a coloured bar per line, the plot of
// the last 512 frame times and a line about the system; the texts are
// refreshed at most every kStatsRefreshSeconds, the bars and the plot every
// frame. The heads-up layer slides and fades the bar; it lays out its own
// contents.
//
// Threading: the application thread only.

#include <string>

#include "src/core/app/signals.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/render/bitmap.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/color.h"
#include "src/core/toolkit/button.h"
#include "src/core/toolkit/layer_2d.h"
#include "src/core/toolkit/profile_plot.h"
#include "src/core/toolkit/text_layer.h"
#include "src/core/views/sidebar/search_layer.h"

namespace lumetra {

class FtFont;
struct FrameTimeStats;
class UIController;

class UpperNavLayer : public Layer2D, public has_slots {
 public:
  static constexpr float kHeight = 36;
  static constexpr int kFontSize = 10;
  static constexpr float kTextOpacity = 0.67f;
  static constexpr double kStatsRefreshSeconds = 0.5;
  static constexpr int kHistogramLines = 7;
  // The histogram's bars start here, one pixel per frame.
  static constexpr float kHistogramBarX = 400;

  explicit UpperNavLayer(UIController* owner);
  ~UpperNavLayer() override;

  void getSize(float* width, float* height) override;
  bool ignoresHits() override { return true; }
  void layout() override;
  void draw(Window* window) override;

  void uiOpenedOrClosed(UIController* controller);
  void backClicked();
  void forwardClicked();
  // Full screen shows the history buttons; otherwise (|hidden|) they show
  // only while one of them is enabled.
  void SetHistoryButtonsHidden(bool hidden);
  // The buttons' enabled flags changed.
  void HistoryButtonsChanged();
  // Built once, at the first layout.
  void UpdateSystemInfoText();

  UIController* const owner;
  Button backButton;
  Button forwardButton;
  // The buttons' faces: "un.back" and its pressed form; forward mirrored.
  BitmapImage backImage, backPressedImage;
  BitmapImage forwardImage, forwardPressedImage;
  OvLayoutLayer layoutArea;
  SearchLayer searchLayer;
  TextLayer headerText;
  TextLayer histogramTexts[kHistogramLines];
  double lastStatsTime = 0;
  ProfilePlot plot;
  TextLayer systemText;
  bool systemTextBuilt = false;

 private:
  void RefreshStatsTexts(const FrameTimeStats& stats, bool flash);
  void ShowHistoryButtons();

  // Hidden outside full screen unless there is a step to take.
  bool historyButtonsHidden = true;
  void SetOverlayHidden(bool hidden);
};

}  // namespace lumetra
