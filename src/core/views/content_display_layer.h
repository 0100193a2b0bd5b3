#pragma once

// One of the two displays the content layer switches between: the wall and
// the detail view. The content layer drives the switch through these
// operations; the selected item's layout layer flies from the outgoing
// display to the incoming one. Displays are held by pointer, never owned
// through it.
//
// Threading: the application thread only.

#include <memory>

#include "src/core/app/lm_rect.h"
#include "src/core/feeds/content_feed.h"

namespace lumetra {

class Layer;
class OvLayoutLayer;

class ContentDisplayLayer {
 public:
  virtual ~ContentDisplayLayer() = default;

  virtual Layer* GetLayer() = 0;
  // The part of the window the bars and the side menu leave free changed.
  virtual void VisibleAreaChanged() = 0;
  virtual void SetFeed(const ContentFeedPtr& feed) = 0;
  virtual void SelectItem(const ContentItemPtr& item) = 0;
  // The layout of the selected item, or null.
  virtual OvLayoutLayer* GetSelectedItemLayout() = 0;
  // On the display being switched to, with the outgoing display's layout.
  virtual void PrepareIncomingLayout(OvLayoutLayer* layout) = 0;
  // The outgoing display's layout finished loading while the switch waits.
  virtual void SourceLayoutLoaded(OvLayoutLayer* layout) = 0;
  // The outgoing display prepares to leave and, when ready, calls
  // ContentLayer::StartTransition.
  virtual void BeginTransitionOut() = 0;
  virtual void CancelTransitionOut() = 0;
  // The outgoing display hands over its selected item's layout (replacing
  // what |layout| held) and the rectangle it fills, in window pixels.
  virtual void TakeTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout, LmRect& rect) = 0;
  // The incoming display makes room for |layout| (may be null) and tells
  // where it lands, in window pixels.
  virtual void GetTransitionTarget(OvLayoutLayer* layout, LmRect& rect) = 0;
  // At the end the incoming display may take the flown layout, clearing
  // |layout| when it does.
  virtual void AdoptTransitionLayout(std::unique_ptr<OvLayoutLayer>& layout) = 0;
};

}  // namespace lumetra
