#pragma once

// The browser host's Flash media cell: the movie runs in the Flash control,
// hosted windowless through a FlashCOMObject site that paints its frames
// into the cell's bitmap. Pointer and key events of the cell go to the
// control with their positions moved onto the movie. Made only through
// FlashMediaCell::Create, which gives no cell when no control can be made
// or the movie's address is not an http(s) URL.
//
// Threading: the application thread only.

#include <memory>
#include <string>

#include "platform/com/com_ptr.h"
#include "src/core/toolkit/media_cell.h"

namespace lumetra {

class FlashCOMObject;

class FlashMediaCellActiveX final : public FlashMediaCell {
 public:
  // |url| is the movie's address, optionally followed by "#" and its
  // FlashVars text.
  FlashMediaCellActiveX(const std::u16string& url, int32_t width, int32_t height,
                        bool transparent, bool new_tab);
  ~FlashMediaCellActiveX() override;

  // The cell for |url| with its control set up and the movie loading, or
  // null.
  static std::shared_ptr<FlashMediaCellActiveX> Make(const std::u16string& url,
                                                     UIController* controller, int32_t width,
                                                     int32_t height, bool transparent,
                                                     bool new_tab);

  // Delivers the event's native message to the control, its pointer
  // position in window pixels and the control placed so that the position
  // falls on the movie point under it.
  void SendEvent(const InputEvent& event) override;
  void keyChar(const InputEvent& event) override { SendEvent(event); }

  const std::u16string& flash_vars() const { return flashVars; }
  FlashCOMObject* site() const { return flashObject.Get(); }

 private:
  bool SetUpControl(UIController* controller);

  std::weak_ptr<FlashMediaCellActiveX> self;
  std::u16string flashVars;
  ovp::ComPtr<FlashCOMObject> flashObject;
};

}  // namespace lumetra
