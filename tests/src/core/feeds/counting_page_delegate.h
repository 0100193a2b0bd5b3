#pragma once

// A page delegate that counts how often it is told the page's launchable
// state may have changed.

#include "src/core/feeds/web_page.h"

namespace lumetra {

class CountingPageDelegate : public WebPage::Delegate {
 public:
  void LaunchableChanged(WebPage*) override { ++calls; }
  int calls = 0;
};

}  // namespace lumetra
