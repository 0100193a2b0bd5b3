#pragma once

// Sponsored items for the wall, fetched in whole wall columns for one feed.
// The wall sets how many columns it wants and sends; the received ads wait
// in a queue until the wall takes them a column at a time. The request is
// exhausted (no more ads will come) once an answer brings fewer ads than
// asked for, fails, or does not come within one second.
//
// The ad service's own transport is not built yet: answers come from the
// installed AdSource (none by default, so every request runs into the
// timeout and the wall shows its feed without ads).
//
// Threading: the application thread only; answers and the timeout arrive
// as tasks posted to it. Held by shared pointer; Release detaches the owner.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/feeds/content_item.h"

namespace lumetra {

class AsyncTimer;
class ContentFeed;

using AdPlacement = ClientConfig_FeedConfig_AdPlacement;

// The rows of the ad column with index |seed| on a wall of |rows| rows.
std::vector<int32_t> ComputeAdRows(const AdPlacement& placement, int32_t seed, int32_t rows);

class AdRequest : public std::enable_shared_from_this<AdRequest> {
 public:
  static constexpr double kTimeoutSeconds = 1.0;

  class Listener {
   public:
    virtual ~Listener() = default;
    // The ready columns changed or no more ads will come.
    virtual void adsAvailable(AdRequest* request) = 0;
  };

  // Answers a sent request, now or later, through HandleAds on the
  // application thread; |request| may be gone by then.
  using AdSource = std::function<void(std::weak_ptr<AdRequest> request, int32_t count)>;
  static void SetAdSource(AdSource source);

  AdRequest(const AdPlacement& placement, std::shared_ptr<ContentFeed> feed, int32_t rows);
  ~AdRequest();
  AdRequest(const AdRequest&) = delete;
  AdRequest& operator=(const AdRequest&) = delete;

  void SendRequest();
  int32_t NumAvailableColumns() const;
  // Moves one column of ads to the end of |out|; false when none is ready.
  bool TakeColumn(std::vector<ContentItemPtr>& out);
  // Detaches the owner: no more notices, no timeout.
  void Release();
  // An answer of the ad service: |ads| in document order.
  void HandleAds(std::vector<ContentItemPtr> ads);
  // A failed answer.
  void HandleFailure();

  Listener* listener = nullptr;
  int32_t columnsWanted = 0;

  uint32_t ads_per_column() const { return adsPerColumn; }
  size_t queued() const { return queue.size(); }
  bool exhausted() const { return isExhausted; }
  bool in_flight() const { return inFlight; }
  int32_t asked() const { return askedCount; }

 private:
  void OnTimeout();
  void Exhaust();

  AdPlacement placement;
  std::shared_ptr<ContentFeed> feed;
  const int32_t rows;
  uint32_t adsPerColumn = 0;
  int32_t askedCount = 0;
  bool isExhausted = false;
  bool inFlight = false;
  std::deque<ContentItemPtr> queue;
  std::unique_ptr<AsyncTimer> timeout;
};

}  // namespace lumetra
