#pragma once

// The wall opened on a feed of kItems items (guids "0", "1", ...) with the
// installed UI parts, for the detail view, its lower bar, thumbstrip and
// slideshow. Item layouts run through the layout engine and every OnApp
// waits until the engine has reported back, so a selected item is shown
// when OnApp returns; a test that wants one still loading pauses it in the
// call that selects it (Hold) and lets it be applied later (Complete).

#include <functional>
#include <memory>

#include "src/core/feeds/content_feed.h"
#include "src/core/layout/ov_layout_layer.h"
#include "src/core/service/stats_log.h"
#include "tests/support/test_resource_folder.h"
#include "tests/support/wall_view.h"

namespace lumetra {
class DetailLayer;
class LowerNavLayer;
class SlideshowController;
class ThumbstripLayer;
}  // namespace lumetra

namespace ovtest {

class DetailView : public WallView {
 protected:
  static constexpr int kItems = 12;

  void SetUp() override;
  void TearDown() override;
  // The feed SetUp fills with |itemCount| items.
  virtual std::shared_ptr<lumetra::ContentFeed> MakeFeed();

  // Selects item |index| on the wall and opens the detail view, landing the
  // flight and the first frame after it; the test fails when it does not
  // land.
  void EnterDetail(int index);
  // Returns to the wall and lands the flight back; the test fails when it
  // does not land.
  void LeaveDetail();
  // Moves the clock on, lets the timer ticks due by then run, then one
  // frame.
  void Advance(double seconds);
  lumetra::ContentItemPtr Item(int index);
  int IndexOf(const lumetra::ContentItemPtr& item);
  // The selected item's index, -1 for none.
  int Selected();
  // The item of a layout, -1 without one.
  int ItemOf(const lumetra::OvLayoutLayer* layout);
  // Holds the incoming layout once measured, before it is applied: call it
  // inside the OnApp that selects the item.
  void Hold();
  // Lets the held incoming layout be applied and waits for its notices.
  // Call it outside OnApp.
  void Complete();
  int Count(lumetra::StatsLog::EventKind kind, int32_t id);

  lumetra::DetailLayer& detail();
  lumetra::LowerNavLayer& lowerNav();
  lumetra::ThumbstripLayer& strip();
  lumetra::SlideshowController* slideshow();
  lumetra::StatsLog* log();

  int itemCount = kItems;
  TestResourceFolder resources;
  std::shared_ptr<lumetra::ContentFeed> feed;

 public:
  DetailView();
};

}  // namespace ovtest
