#pragma once

// The element that shows a media cell of a layout, cross-fading (or
// covering) the cell it had when a new one arrives, and the "not found"
// icon over it once every source of its media failed.
//
// Threading: the application thread only.

#include <string>

#include "src/core/layout/ov_layout_element.h"
#include "src/core/toolkit/media_cell.h"

namespace lumetra {

class OvLayoutMediaCell : public OvLayoutElement {
 public:
  using OvLayoutElement::OvLayoutElement;
  ~OvLayoutMediaCell() override;

  void SetCell(const MediaCellPtr& next);
  // Drops a cell that is not an image cell and shows the failure icon.
  void ShowFailure();

  int32_t GetType() override { return kTypeMediaCell; }
  std::string GetDebugName() override;
  bool IsOpaque() override { return !transparent; }
  void FinishAnimations() override;
  void getSize(float* width, float* height) override;
  void update(Window* window) override;
  void layout() override;
  void postDraw(Window* window) override;

  MediaCellPtr cell;
  MediaCellPtr outgoing;
  bool failed = false;
  double switch_time = 0;
  float outgoing_opacity = 1;
  // "-ov-content-transition" is "crossfade".
  bool cross_fade = false;
  // "-ov-transparent-flash" is "true".
  bool transparent = false;
};

}  // namespace lumetra
