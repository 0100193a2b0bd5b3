#pragma once

// Sponsored items for the wall, fetched in whole wall columns for one feed.
// The wall sets how many columns it wants and sends; the received ads wait
// in a queue until the wall takes them a column at a time. The request is
// exhausted (no more ads will come) once an answer brings fewer ads than
// asked for, fails, or does not come within one second.
//
// Each request POSTs an AdsRequest to the ad service (kServicePyrraxAds);
// the answer is an RSS document of Media RSS items whose channel may carry
// an "alreadyServed" token that the next request sends back, so the
// service serves ads not yet shown.
//
// Threading: the application thread only; answers and the timeout arrive
// as tasks posted to it. Held by shared pointer; Release detaches the owner.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/feeds/content_item.h"
#include "src/core/service/pyrrax_feed_config.h"

namespace lumetra {

class AsyncTimer;
class ContentFeed;
class HttpRequest;

// The namespace of the ad answer's "alreadyServed" element.
inline constexpr char16_t kAdNamespaceUri[] = u"http://pyrrax.orvella.com/schema/2008-07";

class AdRequest : public std::enable_shared_from_this<AdRequest> {
 public:
  static constexpr double kTimeoutSeconds = 1.0;

  class Listener {
   public:
    virtual ~Listener() = default;
    // The ready columns changed or no more ads will come.
    virtual void adsAvailable(AdRequest* request) = 0;
  };

  // Tests may answer in place of the service: a sent request goes to the
  // source, which answers now or later through HandleAds or HandleFailure
  // on the application thread (|request| may be gone by then). Null goes
  // back to the service.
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
  // Detaches the owner: the request in flight is aborted, no more notices,
  // no timeout.
  void Release();
  // An answer of the ad service: |ads| in document order.
  void HandleAds(std::vector<ContentItemPtr> ads);
  // A failed answer.
  void HandleFailure();
  // The ready-state changes of the request in flight.
  void HandleResponse(HttpRequest* request);

  Listener* listener = nullptr;
  int32_t columnsWanted = 0;

  uint32_t ads_per_column() const { return adsPerColumn; }
  size_t queued() const { return queue.size(); }
  bool exhausted() const { return isExhausted; }
  bool in_flight() const { return inFlight; }
  int32_t asked() const { return askedCount; }
  const std::string& continuation_token() const { return token; }
  const std::u16string& url() const { return requestUrl; }

 private:
  class HttpListener;
  void OnTimeout();
  void Exhaust();
  // Builds and posts the AdsRequest; false when no request could be made.
  bool PostRequest();
  void DropRequest();

  AdPlacement placement;
  std::shared_ptr<ContentFeed> feed;
  const int32_t rows;
  uint32_t adsPerColumn = 0;
  int32_t askedCount = 0;
  bool isExhausted = false;
  bool inFlight = false;
  std::deque<ContentItemPtr> queue;
  std::unique_ptr<AsyncTimer> timeout;
  std::u16string requestUrl;
  std::string token;
  HttpRequest* request = nullptr;
  std::unique_ptr<HttpListener> httpListener;
};

}  // namespace lumetra
