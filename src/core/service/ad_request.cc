/*
 * Requests ads in batches and queues them until they are taken a column at a time. SendRequest
 * asks the installed source or, without one, posts to the service, and starts the timeout; the
 * outcome arrives through HandleAds, HandleFailure or OnTimeout. The first of these to run clears
 * inFlight, and the others then return at once. A failure, timeout or short answer marks the
 * request exhausted, after which SendRequest does nothing and a partial last column may be taken.
 */
#include "src/core/service/ad_request.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/async_timer.h"
#include "src/core/app/dom_document.h"
#include "src/core/app/dom_node.h"
#include "src/core/app/http_request.h"
#include "src/core/app/utf.h"
#include "src/core/app/xml_document.h"
#include "src/core/feeds/content_feed.h"
#include "src/core/feeds/rss_content_feed.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

namespace {

// One source is shared by all requests; while it is empty, SendRequest posts over HTTP.
AdRequest::AdSource& Source() {
  static AdRequest::AdSource source;
  return source;
}

// The token of the answer's channel: the text of its first "alreadyServed"
// element in the ad namespace; false when it has none.
bool FindContinuationToken(const DomDocumentPtr& document, std::string& token) {
  DomNodePtr root = document ? document->GetDocumentElement() : nullptr;
  for (DomNodePtr channel = root ? root->GetFirstChildElement() : nullptr; channel;
       channel = channel->GetNextSiblingElement()) {
    if (channel->GetLocalName() != u"channel")
      continue;
    for (DomNodePtr child = channel->GetFirstChildElement(); child;
         child = child->GetNextSiblingElement()) {
      if (child->GetLocalName() == u"alreadyServed" && child->GetNamespaceURI() == kAdNamespaceUri) {
        token = WideToUtf8String(child->GetText());
        return true;
      }
    }
    // Only the first channel is searched; a token in a later one is not found.
    return false;
  }
  return false;
}

}  // namespace

class AdRequest::HttpListener : public HttpRequest::Listener {
 public:
  // The owner pointer is bare, so DropRequest must detach this listener before the owner goes
  // away.
  explicit HttpListener(AdRequest* owner) : owner(owner) {}
  void readyStateChanged(HttpRequest* request) override { owner->HandleResponse(request); }

 private:
  AdRequest* const owner;
};

void AdRequest::SetAdSource(AdSource source) {
  Source() = std::move(source);
}

AdRequest::AdRequest(const AdPlacement& chosen, std::shared_ptr<ContentFeed> shown, int32_t row_count)
    : placement(chosen), feed(std::move(shown)), rows(row_count) {
  switch (placement.placement_mode()) {
    case AdPlacement::kAllRows:
      // Zero or negative rows give 0, which makes SendRequest return without asking.
      adsPerColumn = rows > 0 ? static_cast<uint32_t>(rows) : 0;
      break;
    case AdPlacement::kRandomRow:
      adsPerColumn = 1;
      break;
    case AdPlacement::kIndexedRows:
      adsPerColumn = static_cast<uint32_t>(placement.rows_size());
      break;
    default:
      break;
  }
}

AdRequest::~AdRequest() {
  if (timeout)
    timeout->Stop();
  DropRequest();
}

void AdRequest::DropRequest() {
  if (!request)
    return;
  // Clearing the member first leaves nothing for a nested call to abort or release a second time.
  HttpRequest* dropped = request;
  request = nullptr;
  dropped->SetListener(nullptr);
  dropped->Abort();
  dropped->Release();
}

bool AdRequest::PostRequest() {
  AdsRequest message;
  SharedStatsLog::Instance().FillClientInfo(*message.mutable_client_info());
  if (!token.empty())
    message.set_continuation_token(token);
  AdsRequest::WallAds* wall = message.mutable_wall_ads();
  wall->set_num_ads_requested(askedCount);
  wall->set_feed_uri(feed ? WideToUtf8String(feed->GetUrl()) : std::string());
  wall->set_num_rows(rows);
  // The place within a column where the new ads begin: 7 queued at 3 per column gives 1.
  // SendRequest has already turned away adsPerColumn 0, so the modulo is defined.
  wall->set_starting_phase(static_cast<int32_t>(queue.size() % adsPerColumn));
  *wall->mutable_ad_placement() = placement;
  wall->mutable_ad_placement()->clear_percent();
  std::string bytes;
  message.SerializeToString(&bytes);
  requestUrl = PyrraxConfig::Instance().GetServiceUrl(kServicePyrraxAds);
  request = HttpRequest::Create(requestUrl, u"POST");
  if (!request)
    return false;
  if (!httpListener)
    httpListener = std::make_unique<HttpListener>(this);
  request->SetRequestHeader(u"Content-type", u"binary/octet-stream");
  request->SetListener(httpListener.get());
  if (!request->SendData(bytes.data(), bytes.size())) {
    DropRequest();
    return false;
  }
  return true;
}

void AdRequest::HandleResponse(HttpRequest* answered) {
  DCHECK_ON_APPLICATION_THREAD();
  if (answered != request || answered->GetReadyState() != HttpRequest::kReadyStateDone)
    return;
  if (timeout)
    timeout->Stop();
  int32_t status = 0;
  DomDocumentPtr document;
  if (answered->GetStatus(&status) && status > 0 && status < 400 &&
      !answered->GetResponseData().empty()) {
    const std::vector<uint8_t>& body = answered->GetResponseData();
    document = LoadXmlDocumentFromBytes(0, body);
  }
  // Cleared before the ads are handled, because HandleAds may call SendRequest and store a new
  // request here; the answered one is released through the local pointer.
  request = nullptr;
  answered->SetListener(nullptr);
  RssDocument rss;
  if (document && RssContentFeed::ParseDocument(requestUrl, document, rss)) {
    std::string served;
    // Stored before HandleAds so that a follow-up request carries it; an answer without a token
    // keeps the previous one.
    if (FindContinuationToken(document, served))
      token = served;
    if (feed)
      RssContentFeed::AdoptItems(feed, rss.items, rss);
    SharedStatsLog::Instance().ServiceRequestSuccess(kServicePyrraxAds);
    HandleAds(rss.items);
  } else {
    SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxAds);
    HandleFailure();
  }
  answered->Release();
}

void AdRequest::SendRequest() {
  DCHECK_ON_APPLICATION_THREAD();
  if (adsPerColumn == 0 || isExhausted)
    return;
  askedCount = columnsWanted * static_cast<int32_t>(adsPerColumn);
  if (!Source()) {
    SharedStatsLog::Instance().ServiceRequestInitiated(kServicePyrraxAds);
    if (!PostRequest()) {
      SharedStatsLog::Instance().ServiceRequestFailure(kServicePyrraxAds);
      Exhaust();
      return;
    }
  }
  // Set before the source is called, since HandleAds drops ads while this is false; an answer
  // given within the call is thus accepted.
  inFlight = true;
  if (!timeout) {
    std::weak_ptr<AdRequest> self = weak_from_this();
    // The tick may run after this object is gone; it holds only a weak
    // reference.
    timeout.reset(AsyncTimer::Create(
        [self] {
          if (auto alive = self.lock())
            alive->OnTimeout();
        },
        kTimeoutSeconds, false));
  }
  timeout->Start();
  if (Source())
    Source()(weak_from_this(), askedCount);
}

// Only full columns count until the request is exhausted: 7 ads at 3 per column make 2, then 3
// with the short last one.
int32_t AdRequest::NumAvailableColumns() const {
  if (adsPerColumn == 0)
    return 0;
  const size_t n = queue.size();
  int32_t columns = static_cast<int32_t>(n / adsPerColumn);
  if (isExhausted && n % adsPerColumn != 0)
    ++columns;
  return columns;
}

bool AdRequest::TakeColumn(std::vector<ContentItemPtr>& out) {
  if (adsPerColumn == 0 || NumAvailableColumns() == 0)
    return false;
  for (uint32_t i = 0; i < adsPerColumn && !queue.empty(); ++i) {
    out.push_back(std::move(queue.front()));
    queue.pop_front();
  }
  return true;
}

// An answer arriving after this finds inFlight false and is ignored; ads already queued stay.
void AdRequest::Release() {
  listener = nullptr;
  inFlight = false;
  DropRequest();
  if (timeout) {
    timeout->Stop();
    timeout.reset();
  }
}

void AdRequest::HandleAds(std::vector<ContentItemPtr> ads) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!inFlight)
    return;  // timed out, or released
  inFlight = false;
  if (timeout)
    timeout->Stop();
  const int32_t before = NumAvailableColumns();
  const int32_t received = static_cast<int32_t>(ads.size());
  for (ContentItemPtr& ad : ads) {
    if (!ad)
      continue;
    ad->advertisement = 1;
    queue.push_back(std::move(ad));
  }
  const int32_t after = NumAvailableColumns();
  // Fewer ads than asked means there are no more. Null entries count as received but are not
  // queued: 12 received with one null leave 11, only 3 columns of 3 where 4 are wanted, so more
  // are requested.
  if (received < askedCount) {
    isExhausted = true;
  } else if (after < columnsWanted) {
    SendRequest();
  }
  // The count in after was taken before exhaustion was set and can miss a partial column, so
  // exhaustion notifies by itself.
  if (listener && (before != after || isExhausted))
    listener->adsAvailable(this);
}

void AdRequest::HandleFailure() {
  if (!inFlight)
    return;
  inFlight = false;
  if (timeout)
    timeout->Stop();
  Exhaust();
}

void AdRequest::OnTimeout() {
  if (!inFlight)
    return;
  inFlight = false;
  // No request exists when the installed source supplies the ads, so only an HTTP one is aborted
  // and logged.
  if (request) {
    DropRequest();
    SharedStatsLog::Instance().ServiceRequestTimeout(kServicePyrraxAds);
  }
  Exhaust();
}

void AdRequest::Exhaust() {
  isExhausted = true;
  if (listener)
    listener->adsAvailable(this);
}

}  // namespace lumetra
