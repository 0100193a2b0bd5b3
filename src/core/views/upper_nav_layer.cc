/*
 * Lays out and draws the bar across the top of the wall: history buttons, an area for the feed's
 * own layout, a search field and, when the window asks for them, performance figures. The
 * constructor wires the parts once; layout() then places them from the bar's width, and draw()
 * decides frame by frame whether the figures show. The histogram bars take their height on screen
 * from positions that layout() set, so a layout has to come before the drawing. The full-screen
 * wish and the buttons' enabled flags meet in ShowHistoryButtons(), which alone decides visibility
 * after construction.
 */
#include "src/core/views/upper_nav_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "src/core/app/localization_manager.h"
#include "src/core/app/shared_service_mgr.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/render/bitmap_image.h"
#include "src/core/render/frame_clock.h"
#include "src/core/render/ft_font.h"
#include "src/core/render/window.h"
#include "src/core/service/stats_log.h"
#include "src/core/service/system_info.h"
#include "src/core/toolkit/uiparts/ui_parts.h"
#include "src/core/views/feed_controller.h"
#include "src/core/views/ui_controller.h"

namespace lumetra {

namespace {

constexpr char16_t kSysUpperToolbarHeight[] = u"sys.upper-toolbar-height";

// The usage log's numbers of the two history buttons.
constexpr int32_t kUpperNavForwardButtonId = 2;
constexpr int32_t kUpperNavBackButtonId = 3;

// Placing, in bar pixels.
constexpr float kButtonWidth = 25;
constexpr float kSearchWidth = 223;
constexpr float kSearchHeight = 26;
// Distance from the bar's right edge to the field's left edge; with the field 223 wide, 8 pixels
// stay free at the right.
constexpr float kSearchRight = 231;
constexpr float kTop = 8;
constexpr float kLayoutMarginShare = 0.27f;
constexpr float kMaxLayoutMargin = 300;
constexpr float kLayoutMarginExtra = 15;
constexpr float kLayoutHeight = 80;
constexpr float kStatsLeft = 230;
constexpr float kHeaderTop = 28;
constexpr float kTextLineHeight = 32;
constexpr float kHistogramWidth = 128;
constexpr float kHistogramLineHeight = 16;
// A count as a share of the 512 frames, in per cent.
constexpr float kPercentPerSample = 100.0f / FrameTimeStats::kCapacity;

// Text beyond 511 bytes is cut off, since snprintf keeps one byte for the terminator. The
// arguments pass through C varargs, so their types must match the format exactly.
std::u16string Format(const char* format, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, args...);
  return Utf8ToWideString(buffer);
}

// Unrolls the ring buffer so that the oldest sample comes first; |out| must hold kCapacity floats.
// In a full ring |next| is the oldest entry: with next = 100, samples 100 to 511 go to out[0..411]
// and samples 0 to 99 to out[412..511]. A ring not yet full starts at 0, and its unused tail is
// filled with zeros.
void CopySamplesInTimeOrder(const FrameTimeStats& stats, float* out) {
  const int n = std::clamp(stats.count, 0, FrameTimeStats::kCapacity);
  if (n == FrameTimeStats::kCapacity) {
    const int next = std::clamp(stats.next, 0, FrameTimeStats::kCapacity);
    std::copy(stats.samples + next, stats.samples + FrameTimeStats::kCapacity, out);
    std::copy(stats.samples, stats.samples + next, out + (FrameTimeStats::kCapacity - next));
  } else {
    std::copy(stats.samples, stats.samples + n, out);
    std::fill(out + n, out + FrameTimeStats::kCapacity, 0.0f);
  }
}

// The overlay's texts: size 10 on opaque black, read-only, taking no hits.
void MakeStatsText(TextLayer& text, int wrap_mode) {
  text.SetFont(FtFont::Get(FtFont::kUiFace, UpperNavLayer::kFontSize, 0));
  text.SetStyle(0);
  text.SetInteractive(false);
  text.SetBackgroundColor(Color{0, 0, 0, 1});
  text.SetWrapMode(wrap_mode);
  text.opacity = UpperNavLayer::kTextOpacity;
}

}  // namespace

UpperNavLayer::UpperNavLayer(UIController* controller)
    : owner(controller),
      layoutArea(controller),
      searchLayer(controller),
      plot(Color{0, 1, 0, 1}, Color{1, 0, 0, 1}) {
  const UIParts& parts = UIParts::Instance();
  backImage = parts.GetPart("un.back");
  backPressedImage = parts.GetPart("un.back.dn");
  forwardImage = MirroredImage(backImage);
  forwardPressedImage = MirroredImage(backPressedImage);
  backButton.SetImages(backImage, backPressedImage);
  forwardButton.SetImages(forwardImage, forwardPressedImage);
  // Both start hidden and disabled, which agrees with historyButtonsHidden being true at first;
  // ShowHistoryButtons() compares against this state.
  backButton.hidden = forwardButton.hidden = true;
  backButton.enabled = forwardButton.enabled = false;
  backButton.set_tooltip(GetLocalizedString("tooltip.back"));
  forwardButton.set_tooltip(GetLocalizedString("tooltip.forward"));
  backButton.click_action = [this] { backClicked(); };
  forwardButton.click_action = [this] { forwardClicked(); };
  // With the anchor in the middle, position_x is the centre of the area, which is how layout()
  // computes it.
  layoutArea.anchor_x = 0.5f;
  layoutArea.layout_enabled = false;
  layoutArea.SetDisplayState(OvLayoutLayer::kDisplayFullScreen);
  plot.opacity = kTextOpacity;
  MakeStatsText(headerText, TextLayer::kWrapWords);
  for (TextLayer& line : histogramTexts)
    MakeStatsText(line, TextLayer::kOneLine);
  MakeStatsText(systemText, TextLayer::kWrapWords);
  AddChild(&backButton);
  AddChild(&forwardButton);
  AddChild(&layoutArea);
  AddChild(&headerText);
  for (TextLayer& line : histogramTexts)
    AddChild(&line);
  AddChild(&plot);
  AddChild(&systemText);
  AddChild(&searchLayer);
  SetOverlayHidden(true);
  owner->openedOrClosed.connect(this, &UpperNavLayer::uiOpenedOrClosed);
  // Publishes the bar's height as a system property; the group may be absent, and then nothing is
  // set.
  if (InMemoryPropertyGroup* sys = SharedServiceMgr::Instance().systemProperties.get())
    sys->Set(kSysUpperToolbarHeight, FloatToWideString(kHeight), PropertyGroup::kChangeProgram);
}

UpperNavLayer::~UpperNavLayer() = default;

void UpperNavLayer::getSize(float* width, float* height) {
  *width = 0;
  *height = kHeight;
}

// The geometry depends on the window's width, so a new layout is asked for only when there is a
// shown window to measure.
void UpperNavLayer::uiOpenedOrClosed(UIController* /*controller*/) {
  Window* shown = owner->GetWindow();
  if (shown && shown->IsShown())
    SetNeedsLayout();
}

void UpperNavLayer::backClicked() {
  if (StatsLog* log = owner->GetStatsLog())
    log->LogButtonClick(kUpperNavBackButtonId);
  if (FeedController* feeds = owner->GetFeedController())
    feeds->GoBack();
}

void UpperNavLayer::forwardClicked() {
  if (StatsLog* log = owner->GetStatsLog())
    log->LogButtonClick(kUpperNavForwardButtonId);
  if (FeedController* feeds = owner->GetFeedController())
    feeds->GoForward();
}

void UpperNavLayer::SetHistoryButtonsHidden(bool hidden) {
  historyButtonsHidden = hidden;
  ShowHistoryButtons();
}

void UpperNavLayer::HistoryButtonsChanged() {
  ShowHistoryButtons();
}

void UpperNavLayer::ShowHistoryButtons() {
  // Outside full screen one enabled button is enough to show both: with only back enabled, forward
  // appears too, but disabled.
  const bool hide = historyButtonsHidden && !backButton.enabled && !forwardButton.enabled;
  // Without this return each change of the enabled flags would lay out the bar and its parent
  // again, even with nothing to move.
  if (backButton.hidden == hide && forwardButton.hidden == hide)
    return;
  backButton.hidden = forwardButton.hidden = hide;
  SetNeedsLayout();
  // The side menu moves below the bar while the buttons show.
  if (parent)
    parent->SetNeedsLayout();
}

void UpperNavLayer::layout() {
  UpdateSystemInfoText();
  const float width = bounds.width;
  // x is the left edge for what comes next. With both buttons shown, back sits at 4, forward at
  // 28, and x ends at 64; with both hidden it stays 4.
  float x = 4;
  if (!backButton.hidden) {
    backButton.SetFrame(4, 0, kButtonWidth, kHeight);
    x = 28;
  }
  if (!forwardButton.hidden) {
    forwardButton.SetFrame(x, 0, kButtonWidth, kHeight);
    x += 36;
  }
  const float s = width - kSearchRight;
  // Positions refer to a layer's anchor point, so anchor times size is added to put the left edge
  // at s and the top at kTop.
  searchLayer.position_x = searchLayer.anchor_x * kSearchWidth + s;
  searchLayer.position_y = searchLayer.anchor_y * kSearchHeight + kTop;
  searchLayer.SetBounds(LmRect{searchLayer.bounds.x, searchLayer.bounds.y, kSearchWidth,
                               kSearchHeight});
  const float right = s - 5;

  // The side margin is 27% of the window, at most 300, plus 15. A window and bar 2000 wide give
  // 300 + 15 = 315, leaving an area 1370 wide centred at 1000. Without a window the cap itself is
  // used.
  float b = kMaxLayoutMargin;
  if (window)
    b = std::min(std::floor(window->bounds.width * kLayoutMarginShare), kMaxLayoutMargin);
  b += kLayoutMarginExtra;
  layoutArea.position_x = std::floor(b + (width - 2 * b) * 0.5f);
  layoutArea.position_y = kTop;
  // The area's content is laid out again only if its size really changed, not on each pass of the
  // bar.
  if (layoutArea.requested_width != width - 2 * b || layoutArea.requested_height != kLayoutHeight) {
    layoutArea.requested_width = width - 2 * b;
    layoutArea.requested_height = kLayoutHeight;
    layoutArea.RequestLayout(false);
  }

  // The figures fill the space from here to 5 pixels before the search field. In a bar 1000 wide
  // with both buttons shown, left is 294, right is 764 and t is 470.
  const float left = x + kStatsLeft;
  const float t = right - left;
  auto place = [&](Layer2D& layer, float w, float h, float top) {
    layer.position_x = layer.anchor_x * w + left;
    layer.position_y = layer.anchor_y * h + top;
    layer.SetBounds(LmRect{layer.bounds.x, layer.bounds.y, w, h});
  };
  place(headerText, t, kTextLineHeight, kHeaderTop);
  // Takes the anchor back out to get the header's bottom edge, 28 + 32 = 60. The seven lines of 16
  // then end at 172, where the plot begins.
  float y = headerText.position_y - headerText.anchor_y * headerText.bounds.height +
            headerText.bounds.height;
  for (TextLayer& line : histogramTexts) {
    place(line, kHistogramWidth, kHistogramLineHeight, y);
    y += kHistogramLineHeight;
  }
  place(plot, t, ProfilePlot::kHeight, y);
  place(systemText, t, kTextLineHeight, y + plot.bounds.height);
}

void UpperNavLayer::SetOverlayHidden(bool hidden) {
  headerText.hidden = hidden;
  for (TextLayer& line : histogramTexts)
    line.hidden = hidden;
  plot.hidden = hidden;
  systemText.hidden = hidden;
}

// Hides the figures again as soon as the overlay is switched off. Otherwise the texts wait for the
// refresh interval, while the plot's samples and the bars are renewed on each call.
void UpperNavLayer::draw(Window* target) {
  if (!target->performance_overlay) {
    SetOverlayHidden(true);
    return;
  }
  const bool flash = target->item_is_flash;
  const FrameTimeStats& stats = flash ? target->flash_frame_stats : target->frame_stats;
  const double now = GetFrameClock();
  if (now - lastStatsTime > kStatsRefreshSeconds) {
    RefreshStatsTexts(stats, flash);
    lastStatsTime = now;
  }
  plot.hidden = systemText.hidden = headerText.hidden = false;
  CopySamplesInTimeOrder(stats, plot.samples);
  plot.Update();
  for (int i = 0; i < kHistogramLines; ++i) {
    TextLayer& line = histogramTexts[i];
    line.hidden = false;
    // Runs from 0 to 1 down the lines, so the shortest frame times are green and the longest red.
    // The divisor requires at least two lines.
    const float share = static_cast<float>(i) / (kHistogramLines - 1);
    target->SetColor(share, 1 - share, 0, kTextOpacity);
    const float top = line.position_y - line.anchor_y * line.bounds.height;
    target->DrawSolidQuad(Quad::FromRect(kHistogramBarX, top,
                                         static_cast<float>(stats.buckets[i]),
                                         kHistogramLineHeight));
  }
  // Leaves white behind, so that the last bar's colour does not tint later drawing.
  target->SetColor(1, 1, 1, 1);
}

void UpperNavLayer::RefreshStatsTexts(const FrameTimeStats& stats, bool flash) {
  const double avg = stats.count ? static_cast<double>(stats.sum) / stats.count : 0;
  const double min = stats.MinMs(), max = stats.MaxMs(), var = stats.VarianceMs();
  // Frame time and rate are reciprocal, so the longest frame gives the lowest rate: frames of 5 to
  // 20 ms, averaging 10, read as 100, 50 and 200 FPS.
  headerText.SetText(Format(
      "Flash: %s, Avg/Min/Max FPS: %.2lf %.2lf %.2lf, ms/frame: %.2lf %.2lf %.2lf, var: %.2lf\n",
      flash ? "YES" : "NO", 1000 / avg, 1000 / max, 1000 / min, avg, min, max, var));
  const double lo = stats.lower_bound, hi = stats.upper_bound;
  const double w = (hi - lo) * 0.2;
  // The base is the full 512 frames even while fewer have been recorded: a count of 128 is 25%.
  auto percent = [](int32_t count) { return static_cast<double>(count * kPercentPerSample); };
  const int32_t* c = stats.buckets;
  histogramTexts[0].SetText(Format("< %.2lf [%d/%.2lf%%]", lo, c[0], percent(c[0])));
  for (int i = 1; i < kHistogramLines - 1; ++i)
    histogramTexts[i].SetText(Format("%.2lf-%.2lf [%d/%.2lf%%]", lo + w * (i - 1), lo + w * i,
                                     c[i], percent(c[i])));
  histogramTexts[kHistogramLines - 1].SetText(
      Format("> %.2lf [%d/%.2lf%%]", hi, c[kHistogramLines - 1], percent(c[kHistogramLines - 1])));
}

void UpperNavLayer::UpdateSystemInfoText() {
  if (systemTextBuilt)
    return;
  SystemInfo& info = SystemInfo::Instance();
  std::u16string text = u"OS: " + Utf8ToWideString(GetOsDisplayName()) + u"; ";
  if (info.arch.physicalMemory > 0)
    text += u"RAM: ~" + IntToWString(static_cast<int32_t>(info.arch.physicalMemory / 1024 / 1024)) +
            u" MB; ";
  text += u"\nGraphics: " + GetRendererName(info.renderer);
  const ClientInfo::RendererInfo& renderer = info.renderer_info;
  if (renderer.has_gpu_vendor())
    text += u" (" + Utf8ToWideString(renderer.gpu_vendor()) + u")";
  if (renderer.has_graphics_memory_kb())
    text += u", VRAM: ~" + IntToWString(renderer.graphics_memory_kb() / 1024) + u" MB";
  if (renderer.has_mode_autoselected() && renderer.mode_autoselected())
    text += u" (Auto)";
  systemText.SetText(text);
  // Later layouts return at the top, so a change of renderer after this point does not reach the
  // text.
  systemTextBuilt = true;
}

}  // namespace lumetra
