#pragma once

// The usage log of one wall session (UIController): the feeds shown and how
// they were reached, buttons, view and slide changes, searches, what
// happened to each item, background gestures, messages and menu choices,
// as one UserActivityLog the session-log updater uploads and then clears
// (ClearAfterFeed). How much is written is decided per kind by the log
// settings of the service configuration and of the feed in force.
//
// The user interface sets the pending modes before the call that logs.
// Besides the message, every call is kept in events() in order for the
// whole session (the last kTraceSize of them), so the user interface can
// be checked against what it asked for whatever the log settings.
//
// Threading: the application thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/object_wrapper.h"
#include "src/core/service/shared_stats_log.h"

namespace lumetra {

class ContentItem;
class PyrraxFeedConfig;

// What a session log asks of its wall session; the user interface gives
// it. Without one there is no current item, the feed settings are the
// defaults and no window counts as open.
class StatsLogOwner {
 public:
  virtual ~StatsLogOwner() = default;
  // The feed controller's current item, or null.
  virtual std::shared_ptr<ContentItem> GetStatsCurrentItem() const = 0;
  // The feed configuration in force, or null.
  virtual const PyrraxFeedConfig* GetStatsFeedConfig() const = 0;
  // Wall windows open in the process.
  virtual int32_t GetStatsOpenWindowCount() const = 0;
};

// "image", "video.flv", "image.jpeg", "audio.mpeg", "flash" or "unknown":
// the media kind the log files for a MIME type.
std::u16string GetMediaKind(const std::u16string& mime_type);
// The name the log files for a button id; "" for an unknown id.
std::u16string GetButtonName(int32_t button);

// Where a shown feed came from, as the log files it.
enum FeedOrigin : int32_t {
  kOriginScraper = 0,
  kOriginMediaRss = 1,
  kOriginOrvellaQuick = 2,
  kOriginLocal = 3,
  kOriginSubscription = 4,
};

enum StatsButton : int32_t {
  kButtonLowerNavFullScreenOrvellaLogo = 8,
  kButtonMetadataStartMessage = 12,
  kButtonRegistrationPopupCancel = 24,
  kButtonRegistrationPopupRegister = 25,
  kButtonRegistrationPopupLogin = 26,
  kButtonLoginPopupForgotPassword = 27,
  kButtonLoginPopupRegister = 28,
  kButtonLoginPopupCancel = 29,
  kButtonLoginPopupLogin = 30,
  kButtonMessagePopupCancel = 31,
  kButtonMessagePopupSend = 32,
  kButtonMessagePopupRemoveMedia = 33,
  kButtonHudDiscovery = 35,
  kButtonAdScreenShareFeedback = 37,
  kButtonAdScreenShareOrvella = 38,
  kButtonAdScreenEnableMySite = 39,
  kButtonHudShopping = 50,
  kButtonHudPlaces = 51,
  kButtonMetadataStar = 52,
  kButtonRegistrationPopupTOS = 55,
  kButtonRegistrationPopupPrivacy = 56,
  kButtonMetadataShowRegistrationOrLoginPopup = 57,
  kButtonRegistrationOptInOutButton = 58,
  kButtonHudLocal = 59,
};

// The buttons of the lower bar and the detail view.
enum StatsNavButton : int32_t {
  kButtonUpperNavLogin = 5,
  kButtonUpperNavLogout = 6,
  kButtonLowerNavWallOrvellaLogo = 7,
  kButtonLowerNavSwitchViewMode = 9,
  kButtonDetailArrowBack = 18,
  kButtonDetailArrowForward = 19,
  kButtonDetailPageBack = 20,
  kButtonDetailPageForward = 21,
  kButtonDetailSlideshowStart = 22,
  kButtonDetailSlideshowStop = 23,
  kButtonUpperNavPrefs = 54,
  kButtonUpperNavRestore = 62,
  kButtonLowerNavHelp = 63,
};

enum StatsItemEvent : int32_t {
  kItemShowThumbnail = 0,
  kItemHideThumbnail = 1,
  kItemDrag = 2,
  kItemMouseIn = 3,
  kItemMouseOut = 4,
  kItemShowSelectedWall = 5,
  kItemDeselectWall = 6,
  kItemShowSelectedFullScreen = 7,
  kItemDeselectFullScreen = 8,
  kItemFollowLink = 9,
  kItemStar = 15,
  kItemUnstar = 16,
};

enum StatsBackgroundEvent : int32_t {
  kBackgroundDragWallBg = 0,
  kBackgroundHorizontalMouseWheel = 4,
  kBackgroundZoomIn = 5,
  kBackgroundZoomOut = 6,
};

enum StatsFeature : int32_t {
  kFeatureLaunch = 0,
  kFeatureDetailView = 7,
  kFeatureAdLink = 8,
  kFeatureFeedOrLayoutUrl = 9,
  kFeatureStar = 10,
  kFeatureSendMessage = 11,
};

// What happened to a message being written (the schema's
// MessageEvent.MessageEventType).
enum StatsMessageEvent : int32_t {
  kMessageStart = 0,
  kMessageCancel = 1,
  kMessageCleanupOnLogout = 2,
  kMessageSend = 3,
};

// The two views of a wall window, as view-mode changes file them.
enum StatsViewMode : int32_t {
  kViewWall = 0,
  kViewFullScreen = 1,
};

class StatsLog {
 public:
  explicit StatsLog(std::unique_ptr<StatsLogOwner> owner = nullptr);
  virtual ~StatsLog();
  StatsLog(const StatsLog&) = delete;
  StatsLog& operator=(const StatsLog&) = delete;

  static constexpr size_t kTraceSize = 4096;

  enum EventKind {
    kButtonClick,
    kItemEvent,
    kStartFeed,
    kViewModeChange,
    kHideAllItems,
    kClose,
    kEndFeed,
    kSearch,
    kItemPosition,
    kBackground,
    kMenuSelection,
    kSlideChange,
  };
  struct Event {
    EventKind kind;
    int32_t id;  // button, item event type, feed origin or the view left
    std::shared_ptr<ContentItem> item;
    std::u16string feed_url;
    int32_t to = 0;  // the view entered
    // Start and end feed events: the mode filed with them; -1 when none was
    // pending.
    int32_t mode = -1;
    std::u16string query = {};  // search events: the provider is in feed_url
    // Position events: the item's one-based place on the wall.
    int32_t row = 0;
    int32_t column = 0;
    // Button events of layout buttons: the button's name (id -1).
    std::u16string button_name = {};
    // Menu selections: the menu, its section and the entry chosen.
    std::u16string menu = {};
    std::u16string section = {};
    std::u16string entry = {};
  };

  void LogButtonClick(int32_t button);
  // A click on a button known by its name (layout buttons and links).
  void LogButtonClickByName(const std::u16string& name);
  void LogItemEvent(const std::shared_ptr<ContentItem>& item, int32_t type);
  // LogItemEvent, then the bookkeeping of shown and hovered items: a shown
  // thumbnail joins the shown items, a hidden one leaves them, the pointer
  // entering or leaving an item makes it the hovered one or clears it.
  void TrackItem(int32_t type, const std::shared_ptr<ContentItem>& item);
  // The item's place on the wall, filed once per item (with its
  // introduction).
  void LogItemPosition(int32_t row, int32_t column, const std::shared_ptr<ContentItem>& item);
  void LogStartFeed(const std::u16string& feed_url, int32_t origin);
  void LogViewModeChange(int32_t from, int32_t to);
  // A gesture on the wall's background (the schema's BackgroundEventType).
  // A zoom in (or out) within kZoomLogInterval of the last one filed is
  // dropped: a wheel turn files one zoom, not one per notch.
  void LogBackgroundEvent(int32_t type);
  static constexpr int64_t kZoomLogIntervalMs = 250;
  // Every shown item is logged as hidden, the hovered one as left, and the
  // set of shown items empties.
  void HideAllItems();
  // The wall window closed, filed with the pending close mode.
  void LogClose();
  // The shown feed ends, filed with the pending end mode.
  void LogEndFeed();
  void LogSearch(const std::u16string& provider, const std::u16string& query);
  // An entry chosen in a menu (the side menu's category, subheader and
  // item; the search menu's "Search", "Search" and provider).
  void LogMenuSelection(const std::u16string& menu, const std::u16string& section,
                        const std::u16string& entry);

  // A message composer's event: kMessageStart gives |composer| the next
  // message id; the other kinds file the id it was given and release it
  // (an unknown composer files id 0).
  struct MessageRecord {
    int64_t timestamp;
    int32_t type;
    int32_t msg_id;
  };
  void LogMessageEvent(const void* composer, int32_t type);
  // A message sent from |composer| (before its kMessageSend event).
  struct SendRecord {
    int64_t timestamp;
    int32_t msg_id;
    int32_t length;
    int32_t recipients;
    int32_t attachments;
  };
  void LogSendMessage(const void* composer, int32_t length, int32_t recipients,
                      int32_t attachments,
                      const std::vector<std::shared_ptr<ContentItem>>& attached = {});
  // A slide change in full screen, filed with the pending slide mode.
  void LogSlideChange();
  // Writes the item's introduction (once per log, only while its role is
  // logged in full); its id is what the item's events refer to.
  void IntroduceItem(const std::shared_ptr<ContentItem>& item);

  // Events added since the last ClearAfterFeed.
  int32_t EventCount() const { return eventCount; }
  // The message the updater uploads.
  UserActivityLog& log() { return activityLog; }
  const UserActivityLog& log() const { return activityLog; }
  // After an upload: the log and the per-log numbering start again; the
  // pending values, the summary table, the message ids, the current feed,
  // the session start, the flush counter and the launch id stay.
  void ClearAfterFeed();
  int32_t launch_id() const { return launchId; }
  const std::vector<MessageRecord>& message_events() const { return messageEvents_; }
  const std::vector<SendRecord>& send_events() const { return sendEvents_; }

  // The modes the next feed change is filed with (the service schema's
  // StartFeedMode, EndFeedMode and ViewModeChangeEvent.ChangeMode). A start
  // mode already pending stays while a redirect is forced, so the fallback
  // feed is filed under what the person asked for.
  void SetPendingEndMode(int32_t mode) {
    pending_end_mode = mode;
    end_mode_pending = true;
  }
  void SetStartFeedMode(int32_t mode) { RecordStartMode(mode); }
  void SetEndFeedMode(int32_t mode) { SetPendingEndMode(mode); }
  void SetCloseMode(int32_t mode) { SetPendingCloseMode(mode); }
  void SetChangeMode(int32_t mode) {
    pending_change_mode = mode;
    change_mode_pending = true;
  }
  void SetSlideMode(int32_t mode) { pending_slide_mode = mode; }
  void SetLayoutOverride() { layout_override = true; }
  void SetForcedRedirect() { forced_redirect = true; }
  void SetSearchQuery(const std::u16string& query) { last_query = query; }
  void SetPendingCloseMode(int32_t mode) {
    pending_close_mode = mode;
    close_mode_pending = true;
  }
  void RecordStartMode(int32_t mode) {
    if (start_mode_pending && forced_redirect)
      return;
    pending_start_mode = mode;
    start_mode_pending = true;
  }
  int32_t pending_end_mode = 0;
  bool end_mode_pending = false;
  int32_t pending_start_mode = 0;
  bool start_mode_pending = false;
  int32_t pending_close_mode = 0;
  bool close_mode_pending = false;
  int32_t pending_change_mode = 0;
  bool change_mode_pending = false;
  int32_t pending_slide_mode = 0;
  bool forced_redirect = false;
  bool layout_override = false;
  // The query that leads to the next feed; LogStartFeed files and clears it.
  std::u16string last_query;

  const std::deque<Event>& events() const { return events_; }
  const std::vector<std::shared_ptr<ContentItem>>& shown_items() const { return shown_; }
  const std::shared_ptr<ContentItem>& hovered_item() const { return hovered_; }
  // The pointer left the wall's cells.
  void ClearHoveredItem() { hovered_.reset(); }

 private:
  using ItemPtr = std::shared_ptr<ContentItem>;
  void Trace(Event event);
  void FileButtonClick(const std::u16string& name);
  void NoteMessage(int64_t timestamp, int32_t type, int32_t id);
  LogSetting ClientSetting() const;
  LogSetting FeedSetting() const;
  LogSetting ItemSetting(const ContentItem& item) const;
  // Files (type, item) in full or counts it in the summary table.
  void FileItemEvent(const ItemPtr& item, int32_t type);
  // The intro id of |item|, introducing it first; -1 when it is not logged
  // in full.
  int32_t IntroId(const ItemPtr& item);
  void FlushSummaries();

  std::unique_ptr<StatsLogOwner> owner;
  UserActivityLog activityLog;
  int32_t eventCount = 0;
  int32_t nextIntroId = 0;
  std::map<ItemPtr, int32_t> introIds;
  std::set<ItemPtr> uniquelyShown;
  // (event type, role, media kind) -> count, under kLogAnonymized.
  std::map<std::tuple<int32_t, int32_t, std::u16string>, int32_t> summaries;
  int64_t feedStartMs = 0;
  int64_t sessionStartMs = 0;
  std::u16string currentFeedUri;
  int32_t flushCounter = 0;
  int32_t launchId = 0;

  std::deque<Event> events_;
  // In the order they were first shown.
  std::vector<std::shared_ptr<ContentItem>> shown_;
  // Items whose place was filed; looked up once per cell coming into view.
  std::unordered_set<std::shared_ptr<ContentItem>> positioned_;
  std::shared_ptr<ContentItem> hovered_;
  std::vector<MessageRecord> messageEvents_;
  std::vector<SendRecord> sendEvents_;
  std::vector<std::pair<const void*, int32_t>> messageIds_;
  int32_t nextMessageId_ = 1;
  int64_t lastZoomInMs_ = 0;
  int64_t lastZoomOutMs_ = 0;
};

}  // namespace lumetra
