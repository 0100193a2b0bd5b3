#pragma once

// A parsed layout document: the node tree under its root, the text roots of
// every description and text flow, and the window properties. Held by shared
// ownership between the request that read it and the layer that shows it;
// read-only once the reader returns it, and only the reader makes one.

#include <cstdint>
#include <memory>
#include <vector>

#include "src/core/layout/node.h"
#include "src/core/layout/text_container_node.h"

namespace orvella_layout {

enum WindowFrameStyle : int32_t {
  kWindowFrameNone = 0,    // "none"
  kWindowFrameAuto = 1,    // "auto"
  kWindowFrameGlow = 2,    // "glow"
  kWindowFrameShadow = 3,  // "shadow"
};

struct OvLayout {
  // The first child element of the window that is not a text flow.
  std::unique_ptr<Node> root;
  // In the order the reader finished them; descriptions only point at them.
  std::vector<std::unique_ptr<TextContainerNode>> text_flows;
  // "-ov-enable-interactive-mode" is exactly "true".
  bool interactive_mode = false;
  // Cleared only by "-ov-open-flash-links-in-new-tab" exactly "false".
  bool open_flash_links_in_new_tab = true;
  WindowFrameStyle frame_style = kWindowFrameAuto;
};

using OvLayoutPtr = std::shared_ptr<const OvLayout>;

}  // namespace orvella_layout
