#include "src/core/service/stats_log.h"

#include <algorithm>

#include "src/core/app/application_thread.h"
#include "src/core/app/instance_id.h"
#include "src/core/app/storage.h"
#include "src/core/app/trust.h"
#include "src/core/service/service_time.h"

namespace lumetra {

void StatsLog::LogButtonClick(int32_t button) {
  DCHECK_ON_APPLICATION_THREAD();
  events_.push_back({kButtonClick, button, nullptr, {}});
}

void StatsLog::LogButtonClickByName(const std::u16string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kButtonClick, -1, nullptr, {}};
  event.button_name = name;
  events_.push_back(std::move(event));
}

void StatsLog::LogItemEvent(const std::shared_ptr<ContentItem>& item, int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  events_.push_back({kItemEvent, type, item, {}});
}

void StatsLog::TrackItem(int32_t type, const std::shared_ptr<ContentItem>& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return;
  LogItemEvent(item, type);
  switch (type) {
    case kItemShowThumbnail:
      if (std::find(shown_.begin(), shown_.end(), item) == shown_.end())
        shown_.push_back(item);
      break;
    case kItemHideThumbnail:
      shown_.erase(std::remove(shown_.begin(), shown_.end(), item), shown_.end());
      break;
    case kItemMouseIn:
      hovered_ = item;
      break;
    case kItemMouseOut:
      hovered_.reset();
      break;
    default:
      break;
  }
}

void StatsLog::LogItemPosition(int32_t row, int32_t column, const std::shared_ptr<ContentItem>& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item || !positioned_.insert(item).second)
    return;
  Event event{kItemPosition, 0, item, {}};
  event.row = row;
  event.column = column;
  events_.push_back(event);
}

void StatsLog::LogStartFeed(const std::u16string& feed_url, int32_t origin) {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kStartFeed, origin, nullptr, feed_url};
  if (start_mode_pending)
    event.mode = pending_start_mode;
  start_mode_pending = false;
  forced_redirect = false;
  layout_override = false;
  events_.push_back(event);
}

void StatsLog::LogEndFeed() {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kEndFeed, 0, nullptr, {}};
  if (end_mode_pending)
    event.mode = pending_end_mode;
  end_mode_pending = false;
  events_.push_back(event);
}

void StatsLog::LogSlideChange() {
  DCHECK_ON_APPLICATION_THREAD();
  events_.push_back({kSlideChange, pending_slide_mode, nullptr, {}});
}

void StatsLog::LogSearch(const std::u16string& provider, const std::u16string& query) {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kSearch, 0, nullptr, provider};
  event.query = query;
  events_.push_back(event);
}

void StatsLog::LogMenuSelection(const std::u16string& menu, const std::u16string& section,
                                const std::u16string& entry) {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kMenuSelection, 0, nullptr};
  event.menu = menu;
  event.section = section;
  event.entry = entry;
  events_.push_back(event);
}

void StatsLog::LogViewModeChange(int32_t from, int32_t to) {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kViewModeChange, from, nullptr, {}, to};
  if (change_mode_pending)
    event.mode = pending_change_mode;
  change_mode_pending = false;
  events_.push_back(event);
}

void StatsLog::LogBackgroundEvent(int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  if (type == kBackgroundZoomIn || type == kBackgroundZoomOut) {
    int64_t& last = type == kBackgroundZoomIn ? lastZoomInMs_ : lastZoomOutMs_;
    const int64_t now = GetTimestamp();
    if (now - last < kZoomLogIntervalMs)
      return;
    last = now;
  }
  events_.push_back({kBackground, type, nullptr, {}});
}

void StatsLog::LogMessageEvent(const void* composer, int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  int32_t id = 0;
  auto held = std::find_if(messageIds_.begin(), messageIds_.end(),
                           [composer](const auto& entry) { return entry.first == composer; });
  if (type == kMessageStart) {
    if (held != messageIds_.end())
      messageIds_.erase(held);
    id = nextMessageId_++;
    messageIds_.emplace_back(composer, id);
  } else if (held != messageIds_.end()) {
    id = held->second;
    messageIds_.erase(held);
  }
  messageEvents_.push_back({GetTimestamp(), type, id});
}

void StatsLog::LogSendMessage(const void* composer, int32_t length, int32_t recipients,
                              int32_t attachments) {
  DCHECK_ON_APPLICATION_THREAD();
  auto held = std::find_if(messageIds_.begin(), messageIds_.end(),
                           [composer](const auto& entry) { return entry.first == composer; });
  const int32_t id = held != messageIds_.end() ? held->second : 0;
  sendEvents_.push_back({GetTimestamp(), id, length, recipients, attachments});
}

void StatsLog::HideAllItems() {
  DCHECK_ON_APPLICATION_THREAD();
  for (const auto& item : shown_)
    LogItemEvent(item, kItemHideThumbnail);
  if (hovered_) {
    LogItemEvent(hovered_, kItemMouseOut);
    hovered_.reset();
  }
  shown_.clear();
  events_.push_back({kHideAllItems, 0, nullptr, {}});
}

void StatsLog::LogClose() {
  DCHECK_ON_APPLICATION_THREAD();
  Event event{kClose, 0, nullptr, {}};
  if (close_mode_pending)
    event.mode = pending_close_mode;
  events_.push_back(event);
}

SharedStatsLog& SharedStatsLog::Instance() {
  static SharedStatsLog* log = new SharedStatsLog;
  return *log;
}

void SharedStatsLog::RecordFeatureUse(int32_t feature) {
  DCHECK_ON_APPLICATION_THREAD();
  uses_.push_back(feature);
}

int32_t SharedStatsLog::GetFeatureUseCount(int32_t feature) const {
  return static_cast<int32_t>(std::count(uses_.begin(), uses_.end(), feature));
}

void SharedStatsLog::LogLoginEvent(int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  std::u16string user;
  Storage::Instance().Get(Storage::kPrefs, u"User", u"LoggedInUser", user);
  loginEvents_.push_back({type, std::move(user)});
}

void SharedStatsLog::LogLaunch(const std::u16string& page_url, int32_t mode) {
  DCHECK_ON_APPLICATION_THREAD();
  launches_.push_back({page_url, mode});
}

void SharedStatsLog::SetPerformanceInfo(const ClientInfo_PerformanceInfo& frames,
                                        const ClientInfo_PerformanceInfo& flash_frames) {
  DCHECK_ON_APPLICATION_THREAD();
  performance_ = frames;
  flashPerformance_ = flash_frames;
}

void SharedStatsLog::MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out) {
  DCHECK_ON_APPLICATION_THREAD();
  out = ObjectWrapper::Create();
  out->AddMethod(u"reportEvent", [this](const VariantPtr& arguments) {
    std::u16string name;
    std::u16string value;
    if (Variant::IsArray(arguments) && arguments->GetLength() == 2 &&
        GetVariantString(arguments->GetElement(0), name) &&
        GetVariantString(arguments->GetElement(1), value))
      RecordScriptEvent(name, value);
    return VariantPtr();
  });
  if (IsTrustedHost(page_url))
    out->AddMethod(u"getUuid",
                   [](const VariantPtr&) { return Variant::FromString(GetInstanceId()); });
}

void SharedStatsLog::RecordScriptEvent(const std::u16string& name, const std::u16string& value) {
  DCHECK_ON_APPLICATION_THREAD();
  scriptEvents_.push_back({name, value});
}

}  // namespace lumetra
