#pragma once

// An ordered, range-loaded source of wall items. Only what document loads
// need of it so far: a load keeps its feed alive and tells it when the load
// goes before its last report.
//
// Threading: application thread only.

namespace lumetra {

class ContentFeed {
 public:
  virtual ~ContentFeed();
  // A document load of this feed was deleted before its last report; paged
  // feeds forget their running load. The base does nothing.
  virtual void LoaderReleased();
};

}  // namespace lumetra
