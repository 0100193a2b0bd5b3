#include "src/core/service/ad_request.h"

#include <utility>

#include "src/core/app/application_thread.h"
#include "src/core/app/async_timer.h"

namespace lumetra {

namespace {

AdRequest::AdSource& Source() {
  static AdRequest::AdSource source;
  return source;
}

}  // namespace

std::vector<int32_t> ComputeAdRows(const AdPlacement& placement, int32_t seed, int32_t rows) {
  std::vector<int32_t> out;
  switch (placement.placement_mode()) {
    case AdPlacement::kAllRows:
      for (int32_t r = 0; r < rows; ++r)
        out.push_back(r);
      break;
    case AdPlacement::kRandomRow: {
      if (rows <= 0)
        break;
      // 32-bit arithmetic that wraps, as the service computes it.
      const uint32_t c = static_cast<uint32_t>(seed);
      const int32_t v = static_cast<int32_t>((c * (c + 11u) + 23u) * 31u);
      out.push_back(v % rows);
      break;
    }
    case AdPlacement::kIndexedRows:
      out.assign(placement.rows().begin(), placement.rows().end());
      break;
    default:
      break;
  }
  return out;
}

void AdRequest::SetAdSource(AdSource source) {
  Source() = std::move(source);
}

AdRequest::AdRequest(const AdPlacement& chosen, std::shared_ptr<ContentFeed> shown, int32_t row_count)
    : placement(chosen), feed(std::move(shown)), rows(row_count) {
  switch (placement.placement_mode()) {
    case AdPlacement::kAllRows:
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
}

void AdRequest::SendRequest() {
  DCHECK_ON_APPLICATION_THREAD();
  if (adsPerColumn == 0 || isExhausted)
    return;
  askedCount = columnsWanted * static_cast<int32_t>(adsPerColumn);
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

void AdRequest::Release() {
  listener = nullptr;
  inFlight = false;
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
  if (received < askedCount) {
    isExhausted = true;
  } else if (after < columnsWanted) {
    SendRequest();
  }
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
  Exhaust();
}

void AdRequest::Exhaust() {
  isExhausted = true;
  if (listener)
    listener->adsAvailable(this);
}

}  // namespace lumetra
