/*
 * Records the activity of one wall session twice: as a bounded in-memory trace and as a
 * UserActivityLog message. Logging methods note the trace first and then let a client, feed, item
 * or search setting decide what enters the message. Items logged in full are introduced once and
 * later referred to by id, while anonymized ones are only counted in summaries. LogStartFeed and
 * LogEndFeed bracket a feed; the end turns the counts into summary events and measures the
 * duration from the start. ClearAfterFeed empties the message together with the ids that point
 * into it.
 */
#include "src/core/service/stats_log.h"

#include <algorithm>
#include <cstring>

#include "platform/com/guid.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/regex.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/utf.h"
#include "src/core/feeds/content_item.h"
#include "src/core/service/pyrrax_config.h"
#include "src/core/service/pyrrax_feed_config.h"
#include "src/core/service/service_time.h"

namespace lumetra {

namespace {

using Log = UserActivityLog;

// The ids the user interface numbers its buttons with; a gap is an id no
// button has.
constexpr const char16_t* kButtonNames[] = {
    u"kButtonUpperNavClose",
    u"kButtonUpperNavMinimize",
    u"kButtonUpperNavNavigateForward",
    u"kButtonUpperNavNavigateBackward",
    u"kButtonUpperNavHome",
    u"kButtonUpperNavLogin",
    u"kButtonUpperNavLogout",
    u"kButtonLowerNavWallOrvellaLogo",
    u"kButtonLowerNavFullScreenOrvellaLogo",
    u"kButtonLowerNavSwitchViewMode",
    u"kButtonMetadataAttribution",
    u"kButtonMetadataShowRegistrationPopup",
    u"kButtonMetadataStartMessage",
    u"kButtonMetadataFitToScreen",
    u"kButtonMetadataVideoSeek",
    u"kButtonMetadataVideoVolumeChange",
    u"kButtonMetadataVideoPause",
    u"kButtonMetadataVideoPlay",
    u"kButtonDetailArrowBack",
    u"kButtonDetailArrowForward",
    u"kButtonDetailPageBack",
    u"kButtonDetailPageForward",
    u"kButtonDetailSlideshowStart",
    u"kButtonDetailSlideshowStop",
    u"kButtonRegistrationPopupCancel",
    u"kButtonRegistrationPopupRegister",
    u"kButtonRegistrationPopupLogin",
    u"kButtonLoginPopupForgotPassword",
    u"kButtonLoginPopupRegister",
    u"kButtonLoginPopupCancel",
    u"kButtonLoginPopupLogin",
    u"kButtonMessagePopupCancel",
    u"kButtonMessagePopupSend",
    u"kButtonMessagePopupRemoveMedia",
    u"kButtonMessagePopupRemoveContact",
    u"kButtonHudDiscovery",
    u"kButtonHudAmazon",
    u"kButtonAdScreenShareFeedback",
    u"kButtonAdScreenShareOrvella",
    u"kButtonAdScreenEnableMySite",
    u"kButtonNotificationPanelPreviousFeed",
    u"kButtonIEAutoUpgradeInstall",
    u"kButtonIEAutoUpgradeRemindMeLater",
    u"kButtonIEAutoUpgradeSkip",
    u"kButtonIEAutoUpgradeFailed",
    u"kButtonSafariAutoUpdateLater",
    u"kButtonSafariAutoUpdateSkip",
    u"kButtonSafariAutoUpdateInstall",
    u"kButtonSafariAutoUpgradeFailed",
    u"kButtonTutorialClose",
    u"kButtonHudShopping",
    u"kButtonHudPlaces",
    u"kButtonMetadataStar",
    u"kButtonMetadataBroadcast",
    u"kButtonUpperNavPrefs",
    u"kButtonRegistrationPopupTOS",
    u"kButtonRegistrationPopupPrivacy",
    u"kButtonMetadataShowRegistrationOrLoginPopup",
    u"kButtonRegistrationOptInOutButton",
    u"kButtonHudLocal",
    u"kButtonReturnToOrvella",
    u"kButtonReturnToOrvellaClose",
    u"kButtonUpperNavRestore",
    u"kButtonLowerNavHelp",
};

// Folds an advertisement value other than kRoleAd into kRoleContent, so settings lookups and
// summary keys see just two roles.
int32_t RoleOf(const ContentItem& item) {
  return item.advertisement == Log::ItemIntro::kRoleAd ? Log::ItemIntro::kRoleAd
                                                        : Log::ItemIntro::kRoleContent;
}

std::u16string MediaKindOf(const ContentItem& item) {
  return GetMediaKind(item.GetPrimaryContent().type);
}

// Only the text is lowered, so the part must be passed in lower case or it can never match.
bool ContainsNoCase(const std::u16string& text, const std::u16string& part) {
  std::u16string lower = text;
  ToLowerWide(lower);
  return lower.find(part) != std::u16string::npos;
}

}  // namespace

// Reduces a MIME type to a short kind: an empty type gives "image", "image/jpg" gives
// "image.jpeg", "video/x-flv" gives "video.flv", "image/png" gives "image.png" and plain "audio"
// stays "audio". Outside the three families, "application/x-shockwave-flash" gives "flash" and
// "text/html" gives "unknown".
std::u16string GetMediaKind(const std::u16string& mime_type) {
  if (mime_type.empty())
    return u"image";
  // Compiled once; the pattern is ours.
  static const RegexPtr* kind = new RegexPtr(CompileRegex(u"^(image|video|audio)(/(.*))?$"));
  RegexMatchResult match;
  if (RegexMatchWithGroups(*kind, match, mime_type)) {
    std::u16string type, subtype;
    match.GetGroup(1, type);
    match.GetGroup(3, subtype);  // absent without a subtype
    // A substring test, unlike the whole-word test for jpg below, so prefixed forms such as
    // "x-flv" are caught as well.
    if (ContainsNoCase(subtype, u"flv"))
      return type + u".flv";
    if (EqualsNoCase(subtype, u"jpg") || EqualsNoCase(subtype, u"jpeg"))
      return type + u".jpeg";
    if (!subtype.empty())
      return type + u"." + subtype;
    return type;
  }
  return ContainsNoCase(mime_type, u"flash") ? u"flash" : u"unknown";
}

// The id is the index into kButtonNames, so the order of the table must not change: 0 is
// kButtonUpperNavClose. An id outside the table, negative ones included, gives an empty name.
std::u16string GetButtonName(int32_t button) {
  if (button < 0 || button >= static_cast<int32_t>(std::size(kButtonNames)))
    return {};
  return kButtonNames[button];
}

// The owner may be null; the counts are then 0 and the feed and item settings fall back to
// anonymized.
StatsLog::StatsLog(std::unique_ptr<StatsLogOwner> session_owner) : owner(std::move(session_owner)) {
  sessionStartMs = GetTimestamp();
  // Must come before the session event is filled in below, because it replaces the whole
  // activityLog.
  ClearAfterFeed();
  GUID id{};
  CoCreateGuid(&id);
  Log::SessionEvent* session = activityLog.mutable_session_event();
  // Stores the 16 raw bytes of the GUID, not its printed form.
  session->set_id(std::string(reinterpret_cast<const char*>(&id), sizeof id));
  session->set_start_session_count(owner ? owner->GetStatsOpenWindowCount() : 0);
  // Takes the next number from the process-wide log; LogEndFeed stamps it on the end events it
  // files.
  launchId = SharedStatsLog::Instance().LaunchId();
}

StatsLog::~StatsLog() = default;

// Keeps the newest kTraceSize events by dropping the oldest. The trace is independent of the log
// settings, so it also holds events that are never filed.
void StatsLog::Trace(Event event) {
  events_.push_back(std::move(event));
  if (events_.size() > kTraceSize)
    events_.pop_front();
}

LogSetting StatsLog::ClientSetting() const {
  return PyrraxConfig::Instance().client_log_setting();
}

// Without an owner or a feed configuration the answer is kLogAnonymized, so a feed address is
// hashed rather than filed in clear.
LogSetting StatsLog::FeedSetting() const {
  const PyrraxFeedConfig* config = owner ? owner->GetStatsFeedConfig() : nullptr;
  return config ? config->feed_log_setting() : kLogAnonymized;
}

LogSetting StatsLog::ItemSetting(const ContentItem& item) const {
  const PyrraxFeedConfig* config = owner ? owner->GetStatsFeedConfig() : nullptr;
  return config ? config->GetItemLogSetting(RoleOf(item)) : kLogAnonymized;
}

// The intro ids are positions in the current log's numbering, so nextIntroId and introIds must be
// reset together with activityLog; a kept id would refer to an intro the new log lacks. The
// summaries, currentFeedUri and the flush counter are left alone, as is the hovered item.
void StatsLog::ClearAfterFeed() {
  nextIntroId = 0;
  introIds.clear();
  uniquelyShown.clear();
  shown_.clear();
  positioned_.clear();
  eventCount = 0;
  lastZoomInMs_ = 0;
  lastZoomOutMs_ = 0;
  activityLog = UserActivityLog();
  feedStartMs = 0;
}

// Gives the id for an event's reference and files the intro on first use. It returns -1 for a null
// item or one not logged in full, which callers must test before storing the reference.
int32_t StatsLog::IntroId(const ItemPtr& item) {
  if (!item || ItemSetting(*item) != kLogEverything)
    return -1;
  IntroduceItem(item);
  return introIds[item];
}

// Does nothing for an item already in introIds, so an item has at most one intro per log. Ids
// count up from 0 in the order of introduction.
void StatsLog::IntroduceItem(const ItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item || ItemSetting(*item) != kLogEverything || introIds.count(item))
    return;
  Log::ItemIntro* intro = activityLog.add_item_intro_events();
  intro->set_id(nextIntroId);
  intro->set_role(static_cast<Log::ItemIntro::ItemRole>(RoleOf(*item)));
  intro->set_uti(WideToUtf8String(MediaKindOf(*item)));
  intro->set_content_uri(WideToUtf8String(item->GetPrimaryContent().url));
  intro->set_link_uri(WideToUtf8String(item->link));
  intro->set_guid(WideToUtf8String(item->guid));
  introIds[item] = nextIntroId++;
  eventCount += 2;
}

// The item must not be null; it is dereferenced at once. Full logging files a single event,
// anonymized logging only raises a count, and other settings leave no mark.
void StatsLog::FileItemEvent(const ItemPtr& item, int32_t type) {
  switch (ItemSetting(*item)) {
    case kLogEverything: {
      const int32_t id = IntroId(item);
      Log::ItemEvent* event = activityLog.add_item_events();
      event->set_timestamp(GetTimestamp());
      event->set_id_ref(id);
      // An unknown type still leaves an event with its time and id; only the type field stays
      // unset. The other logging methods treat their enum values the same way.
      if (Log::ItemEvent::ItemEventType_IsValid(type))
        event->set_type(static_cast<Log::ItemEvent::ItemEventType>(type));
      ++eventCount;
      break;
    }
    case kLogAnonymized:
      // The key holds no address or guid. Three hides of JPEG content items share one key and end
      // up as one summary with count 3.
      ++summaries[{type, RoleOf(*item), MediaKindOf(*item)}];
      break;
    default:
      break;
  }
}

void StatsLog::LogButtonClick(int32_t button) {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kButtonClick, button, nullptr, {}};
  traced.button_name = GetButtonName(button);
  Trace(std::move(traced));
  FileButtonClick(GetButtonName(button));
}

void StatsLog::LogButtonClickByName(const std::u16string& name) {
  DCHECK_ON_APPLICATION_THREAD();
  // The trace carries -1 as the id, since a click reported by name has no index in kButtonNames.
  Event traced{kButtonClick, -1, nullptr, {}};
  traced.button_name = name;
  Trace(std::move(traced));
  FileButtonClick(name);
}

void StatsLog::FileButtonClick(const std::u16string& name) {
  if (ClientSetting() == kLogNothing)
    return;
  Log::ButtonClickEvent* event = activityLog.add_button_click_events();
  event->set_timestamp(GetTimestamp());
  event->set_name(WideToUtf8String(name));
  // Ties the click to the owner's current item. IntroId may append an intro here, but that goes to
  // another repeated field, so the event pointer stays valid. Without a fully logged item the
  // click is filed with no reference.
  if (ItemPtr current = owner ? owner->GetStatsCurrentItem() : nullptr) {
    const int32_t id = IntroId(current);
    if (id >= 0)
      event->set_id_ref(id);
  }
  ++eventCount;
}

void StatsLog::LogItemEvent(const ItemPtr& item, int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  Trace({kItemEvent, type, item, {}});
  if (item)
    FileItemEvent(item, type);
}

// Logs the event and also keeps the state HideAllItems needs later: which thumbnails are showing
// and which item the mouse is over.
void StatsLog::TrackItem(int32_t type, const ItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return;
  LogItemEvent(item, type);
  switch (type) {
    case kItemShowThumbnail: {
      // A repeated show must not add the item twice, or HideAllItems would log two hides for it.
      if (std::find(shown_.begin(), shown_.end(), item) == shown_.end())
        shown_.push_back(item);
      const LogSetting setting = ItemSetting(*item);
      // The setting is tested before the insert, so an item seen while logging is off is not
      // marked and can still count as unique once its setting allows it. A later show of a marked
      // item stops here.
      if (setting == kLogNothing || !uniquelyShown.insert(item).second)
        break;
      // The extra unique-show record goes straight to the counts or the log, bypassing
      // LogItemEvent, so the trace shows one event for one show.
      if (setting == kLogAnonymized)
        ++summaries[{Log::ItemEvent::kItemShowThumbnailUnique, RoleOf(*item), MediaKindOf(*item)}];
      else
        FileItemEvent(item, Log::ItemEvent::kItemShowThumbnailUnique);
      break;
    }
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

// Works at two levels: the trace takes an item's first position since the last clear, and the log
// takes the position only if this call is what introduces the item.
void StatsLog::LogItemPosition(int32_t row, int32_t column, const ItemPtr& item) {
  DCHECK_ON_APPLICATION_THREAD();
  if (!item)
    return;
  if (positioned_.insert(item).second) {
    Event traced{kItemPosition, 0, item, {}};
    traced.row = row;
    traced.column = column;
    Trace(std::move(traced));
  }
  if (ItemSetting(*item) != kLogEverything || introIds.count(item))
    return;
  IntroduceItem(item);
  // The intro just appended is the last one. The check above guarantees that IntroduceItem really
  // added it; otherwise this would write into another item's intro.
  Log::ItemIntro* intro = activityLog.mutable_item_intro_events(activityLog.item_intro_events_size() - 1);
  intro->set_row(row);
  intro->set_column(column);
}

// Files the start of a feed, links it to the feeds around it and uses up the one-shot values set
// for it beforehand: the redirect and layout flags and the last query.
void StatsLog::LogStartFeed(const std::u16string& feed_url, int32_t origin) {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kStartFeed, origin, nullptr, feed_url};
  // The mode enters the trace only when a caller announced one for this start.
  if (start_mode_pending)
    traced.mode = pending_start_mode;
  Trace(std::move(traced));
  start_mode_pending = false;
  feedStartMs = GetTimestamp();
  const LogSetting setting = FeedSetting();
  if (setting != kLogNothing) {
    // Copied before currentFeedUri is overwritten, so the event can name the feed that came
    // before. It is in the form that feed was filed in, hashed or plain.
    const std::u16string previous = currentFeedUri;
    currentFeedUri = setting == kLogAnonymized ? AnonymizeUri(feed_url) : feed_url;
    Log::StartFeedEvent* event = activityLog.add_start_feed_events();
    event->set_timestamp(feedStartMs);
    event->set_feed_uri(WideToUtf8String(currentFeedUri));
    if (Log::StartFeedEvent::FeedOrigin_IsValid(origin))
      event->set_origin(static_cast<Log::StartFeedEvent::FeedOrigin>(origin));
    if (Log::StartFeedEvent::StartFeedMode_IsValid(pending_start_mode))
      event->set_mode(static_cast<Log::StartFeedEvent::StartFeedMode>(pending_start_mode));
    event->set_is_layout_override(layout_override);
    event->set_is_forced_redirect(forced_redirect);
    // The query follows the search setting, not the feed setting: a fully logged feed still omits
    // it unless searches are logged in full too.
    if (PyrraxConfig::Instance().search_log_setting() == kLogEverything && !last_query.empty())
      event->set_query(WideToUtf8String(last_query));
    if (!previous.empty())
      event->set_previous_feed_uri(WideToUtf8String(previous));
    // The next feed is unknown when a feed ends, so the last end event is completed here. If the
    // log was cleared in between, there is none to complete.
    if (activityLog.end_feed_events_size() > 0)
      activityLog.mutable_end_feed_events(activityLog.end_feed_events_size() - 1)
          ->set_next_feed_uri(WideToUtf8String(currentFeedUri));
    ++eventCount;
  }
  // Cleared even when the feed was not filed, so that the values of this start do not leak into
  // the next one.
  forced_redirect = false;
  layout_override = false;
  last_query.clear();
}

// Turns each counted key into one summary event, all with the same time, and then empties the map.
// Without the clear, the next flush would report the same counts again.
void StatsLog::FlushSummaries() {
  const int64_t now = GetTimestamp();
  for (const auto& [key, count] : summaries) {
    const auto& [type, role, kind] = key;
    Log::ItemEventSummary* summary = activityLog.add_item_event_summaries();
    summary->set_timestamp(now);
    if (Log::ItemEvent::ItemEventType_IsValid(type))
      summary->set_type(static_cast<Log::ItemEvent::ItemEventType>(type));
    summary->set_role(static_cast<Log::ItemIntro::ItemRole>(role));
    summary->set_uti(WideToUtf8String(kind));
    summary->set_count(count);
    ++eventCount;
  }
  summaries.clear();
}

// Expects a LogStartFeed since the last ClearAfterFeed, because the duration is taken from
// feedStartMs, which the clear sets to 0.
void StatsLog::LogEndFeed() {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kEndFeed, 0, nullptr, {}};
  if (end_mode_pending)
    traced.mode = pending_end_mode;
  Trace(std::move(traced));
  end_mode_pending = false;
  const int64_t now = GetTimestamp();
  // Runs before the feed setting is tested, so item counts collected under their own settings are
  // filed even when the feed itself is not.
  FlushSummaries();
  if (FeedSetting() == kLogNothing)
    return;
  Log::EndFeedEvent* event = activityLog.add_end_feed_events();
  event->set_timestamp(now);
  if (Log::EndFeedEvent::EndFeedMode_IsValid(pending_end_mode))
    event->set_mode(static_cast<Log::EndFeedEvent::EndFeedMode>(pending_end_mode));
  event->set_feed_uri(WideToUtf8String(currentFeedUri));
  // A feed started at 5000 and ended at 65000 gives 60000 ms.
  event->set_feed_duration_milliseconds(now - feedStartMs);
  event->set_launch_id(launchId);
  // The counter moves only for end events that are filed and survives ClearAfterFeed, so ends in
  // successive logs of this session get different numbers.
  event->set_flush_id(++flushCounter);
  ++eventCount;
}

void StatsLog::LogSearch(const std::u16string& provider, const std::u16string& query) {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kSearch, 0, nullptr, provider};
  traced.query = query;
  Trace(std::move(traced));
  const LogSetting setting = PyrraxConfig::Instance().search_log_setting();
  if (setting == kLogNothing)
    return;
  Log::SearchEvent* event = activityLog.add_search_events();
  event->set_timestamp(GetTimestamp());
  event->set_provider(WideToUtf8String(provider));
  // Short of full logging, the event tells which provider was searched but not what for. The trace
  // above keeps the query in either case.
  if (setting == kLogEverything)
    event->set_query(WideToUtf8String(query));
  ++eventCount;
}

void StatsLog::LogMenuSelection(const std::u16string& menu, const std::u16string& section,
                                const std::u16string& entry) {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kMenuSelection, 0, nullptr, {}};
  traced.menu = menu;
  traced.section = section;
  traced.entry = entry;
  Trace(std::move(traced));
  if (ClientSetting() == kLogNothing)
    return;
  Log::MenuSelectionEvent* event = activityLog.add_menu_selection_events();
  event->set_timestamp(GetTimestamp());
  event->set_menu_location(WideToUtf8String(menu));
  event->set_menu(WideToUtf8String(section));
  event->set_item(WideToUtf8String(entry));
  ++eventCount;
}

void StatsLog::LogViewModeChange(int32_t from, int32_t to) {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kViewModeChange, from, nullptr, {}, to};
  // As with feed starts, the trace shows a mode only if one was announced for this change, and the
  // announcement is used up even when nothing is filed.
  if (change_mode_pending)
    traced.mode = pending_change_mode;
  Trace(std::move(traced));
  change_mode_pending = false;
  if (ClientSetting() == kLogNothing)
    return;
  Log::ViewModeChangeEvent* event = activityLog.add_view_mode_change_events();
  event->set_timestamp(GetTimestamp());
  if (Log::ViewModeChangeEvent::ViewMode_IsValid(from))
    event->set_from(static_cast<Log::ViewModeChangeEvent::ViewMode>(from));
  if (Log::ViewModeChangeEvent::ViewMode_IsValid(to))
    event->set_to(static_cast<Log::ViewModeChangeEvent::ViewMode>(to));
  if (Log::ViewModeChangeEvent::ChangeMode_IsValid(pending_change_mode))
    event->set_mode(static_cast<Log::ViewModeChangeEvent::ChangeMode>(pending_change_mode));
  ++eventCount;
}

void StatsLog::LogSlideChange() {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kSlideChange, 0, nullptr, {}};
  traced.mode = pending_slide_mode;
  Trace(std::move(traced));
  if (ClientSetting() == kLogNothing)
    return;
  Log::SlideChangeEvent* event = activityLog.add_slide_change_events();
  event->set_timestamp(GetTimestamp());
  if (Log::SlideChangeEvent::SlideChangeMode_IsValid(pending_slide_mode))
    event->set_mode(static_cast<Log::SlideChangeEvent::SlideChangeMode>(pending_slide_mode));
  ++eventCount;
}

// Zooming can raise a flood of events, so zoom in and zoom out are each limited to one per
// kZoomLogIntervalMs. Other types pass unthrottled.
void StatsLog::LogBackgroundEvent(int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  const int64_t now = GetTimestamp();
  if (type == kBackgroundZoomIn || type == kBackgroundZoomOut) {
    int64_t& last = type == kBackgroundZoomIn ? lastZoomInMs_ : lastZoomOutMs_;
    // A dropped zoom leaves the stored time alone, so the interval runs from the last recorded
    // one. Steady zooming thus yields an event per interval rather than a single one. Dropped
    // zooms do not reach the trace either.
    if (now - last < kZoomLogIntervalMs)
      return;
    last = now;
  }
  Trace({kBackground, type, nullptr, {}});
  if (ClientSetting() == kLogNothing)
    return;
  Log::BackgroundEvent* event = activityLog.add_background_events();
  event->set_timestamp(now);
  if (Log::BackgroundEvent::BackgroundEventType_IsValid(type))
    event->set_type(static_cast<Log::BackgroundEvent::BackgroundEventType>(type));
  ++eventCount;
}

void StatsLog::NoteMessage(int64_t timestamp, int32_t type, int32_t id) {
  messageEvents_.push_back({timestamp, type, id});
  if (messageEvents_.size() > kTraceSize)
    messageEvents_.erase(messageEvents_.begin());
}

// Matches events of one message by the composer's address, which is compared but never
// dereferenced. A start hands out a new id; the next event of another type takes that id and ends
// the pairing. An event without a start gets id 0.
void StatsLog::LogMessageEvent(const void* composer, int32_t type) {
  DCHECK_ON_APPLICATION_THREAD();
  int32_t id = 0;
  auto held = std::find_if(messageIds_.begin(), messageIds_.end(),
                           [composer](const auto& entry) { return entry.first == composer; });
  if (type == kMessageStart) {
    // Drops an entry left by a composer that started but never finished. The search returns the
    // first match, so a stale entry would hide the new id.
    if (held != messageIds_.end())
      messageIds_.erase(held);
    id = nextMessageId_++;
    messageIds_.emplace_back(composer, id);
  } else if (held != messageIds_.end()) {
    id = held->second;
    messageIds_.erase(held);
  }
  const int64_t now = GetTimestamp();
  NoteMessage(now, type, id);
  if (ClientSetting() == kLogNothing)
    return;
  Log::MessageEvent* event = activityLog.add_message_events();
  event->set_timestamp(now);
  event->set_msg_id(id);
  if (Log::MessageEvent::MessageEventType_IsValid(type))
    event->set_type(static_cast<Log::MessageEvent::MessageEventType>(type));
  ++eventCount;
}

// Call it before the LogMessageEvent that ends the message: it only looks the id up, and after
// that event the entry is gone and the id would be 0.
void StatsLog::LogSendMessage(const void* composer, int32_t length, int32_t recipients,
                              int32_t attachments, const std::vector<ItemPtr>& attached) {
  DCHECK_ON_APPLICATION_THREAD();
  auto held = std::find_if(messageIds_.begin(), messageIds_.end(),
                           [composer](const auto& entry) { return entry.first == composer; });
  const int32_t id = held != messageIds_.end() ? held->second : 0;
  const int64_t now = GetTimestamp();
  sendEvents_.push_back({now, id, length, recipients, attachments});
  if (sendEvents_.size() > kTraceSize)
    sendEvents_.erase(sendEvents_.begin());
  if (ClientSetting() == kLogNothing)
    return;
  Log::SendMessageEvent* event = activityLog.add_send_message_events();
  event->set_timestamp(now);
  event->set_msg_id(id);
  event->set_msg_length(length);
  event->set_num_recipients(recipients);
  event->set_num_attachments(attachments);
  // References are added only for attachments logged in full, so there can be fewer of them than
  // num_attachments says.
  for (const ItemPtr& item : attached) {
    const int32_t ref = IntroId(item);
    if (ref >= 0)
      event->add_id_refs(ref);
  }
  ++eventCount;
}

// Files the hide and mouse-out events that would otherwise be missing when the items vanish
// together, so shows and hides stay paired.
void StatsLog::HideAllItems() {
  DCHECK_ON_APPLICATION_THREAD();
  // Calls LogItemEvent and not TrackItem, which would erase from shown_ while this loop walks it.
  for (const auto& item : shown_)
    LogItemEvent(item, kItemHideThumbnail);
  if (hovered_) {
    LogItemEvent(hovered_, kItemMouseOut);
    hovered_.reset();
  }
  shown_.clear();
  Trace({kHideAllItems, 0, nullptr, {}});
}

// Measures the session from the construction of this object, across however many feeds it showed.
void StatsLog::LogClose() {
  DCHECK_ON_APPLICATION_THREAD();
  Event traced{kClose, 0, nullptr, {}};
  if (close_mode_pending)
    traced.mode = pending_close_mode;
  Trace(std::move(traced));
  const int64_t now = GetTimestamp();
  if (ClientSetting() != kLogNothing) {
    Log::OrvellaCloseEvent* event = activityLog.add_close_events();
    event->set_timestamp(now);
    if (Log::OrvellaCloseEvent::CloseMode_IsValid(pending_close_mode))
      event->set_mode(static_cast<Log::OrvellaCloseEvent::CloseMode>(pending_close_mode));
    event->set_session_duration_milliseconds(now - sessionStartMs);
    ++eventCount;
  }
  // Written whatever the client setting is, as the counterpart of the start count set in the
  // constructor.
  activityLog.mutable_session_event()->set_end_session_count(
      owner ? owner->GetStatsOpenWindowCount() : 0);
}

}  // namespace lumetra
