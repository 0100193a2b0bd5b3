#pragma once

// What the layout layers need of the UI controller that shows them: the
// usage log a link's click is noted in, the item selected on the wall, and
// opening an address as the wall's own links do. The layout engine lies
// below the views, so it declares these and the views define them
// (src/core/views/ui_controller.cc).
//
// Threading: the application thread only; |controller| is never null.

#include <string>

#include "src/core/feeds/content_item.h"

namespace lumetra {

class StatsLog;
class UIController;

StatsLog* GetLayoutStatsLog(UIController* controller);
ContentItemPtr GetLayoutSelectedItem(UIController* controller);
void OpenLayoutUrlFor(UIController* controller, const std::u16string& url,
                      const std::u16string& select_item);

}  // namespace lumetra
