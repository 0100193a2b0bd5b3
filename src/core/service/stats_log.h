#pragma once

// The usage statistics log of one wall view, and the process-wide shared log
// of feature use. This first form keeps the events in memory, in order, so
// the content side can record them; uploading comes with the service
// clients.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/proto/PyrraxInterface.pb.h"
#include "src/core/app/object_wrapper.h"

namespace lumetra {

class ContentItem;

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

// How the wall was launched for a page.
enum LaunchMode : int32_t {
  kLaunchDom = 0,
  kLaunchToolbar = 1,
  kLaunchJavascript = 2,
};

class StatsLog {
 public:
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
    kSlideChange,
    kMenuSelection,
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
  // The detail view moved to another item, filed with the pending slide
  // mode (its id).
  void LogSlideChange();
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
                      int32_t attachments);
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
  // The schema's SlideChangeMode of the next slide change.
  void SetSlideMode(int32_t mode) { pending_slide_mode = mode; }
  // The schema's ViewModeChangeEvent.ChangeMode of the next switch.
  void SetChangeMode(int32_t mode) {
    pending_change_mode = mode;
    change_mode_pending = true;
  }
  int32_t pending_slide_mode = 0;
  int32_t pending_change_mode = 0;
  bool change_mode_pending = false;
  bool forced_redirect = false;
  bool layout_override = false;
  std::u16string last_query;

  const std::vector<Event>& events() const { return events_; }
  const std::vector<std::shared_ptr<ContentItem>>& shown_items() const { return shown_; }
  const std::shared_ptr<ContentItem>& hovered_item() const { return hovered_; }
  // The pointer left the wall's cells.
  void ClearHoveredItem() { hovered_.reset(); }

 private:
  std::vector<Event> events_;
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

class SharedStatsLog {
 public:
  static SharedStatsLog& Instance();

  void RecordFeatureUse(int32_t feature);
  // How often |feature| was used in this process.
  int32_t GetFeatureUseCount(int32_t feature) const;

  // A login, relogin, logout or failed login (UserActivityLog_LoginEvent
  // types), with the user named by the stored value User/LoggedInUser.
  struct LoginEventRecord {
    int32_t type;
    std::u16string user;
  };
  void LogLoginEvent(int32_t type);
  const std::vector<LoginEventRecord>& login_events() const { return loginEvents_; }

  // A launch of the wall, with the URL of the page it came from (empty
  // without one).
  struct Launch {
    std::u16string page_url;
    int32_t mode;
  };
  void LogLaunch(const std::u16string& page_url, int32_t mode);
  const std::vector<Launch>& launches() const { return launches_; }
  // The browser process is ending; the log is kept for the next upload.
  void LogBrowserProcessEnd() { ++processEnds_; }
  // A wall window closed; nothing while usage logging is off, which comes
  // with the log updater.
  void LogClose() { ++closes_; }
  int32_t closes() const { return closes_; }
  // The frame times of the window that closed, without and with a Flash
  // item selected, and its frame rate when it had one.
  void SetPerformanceInfo(const ClientInfo_PerformanceInfo& frames,
                          const ClientInfo_PerformanceInfo& flash_frames);
  const ClientInfo_PerformanceInfo& performance_info() const { return performance_; }
  const ClientInfo_PerformanceInfo& flash_performance_info() const { return flashPerformance_; }
  void set_frame_rate(float fps) { frameRate_ = fps; }
  float frame_rate() const { return frameRate_; }
  int32_t process_ends() const { return processEnds_; }
  // Writing the log to its file comes with the log updater; until then the
  // request is only counted.
  void SaveToFile() { ++saves_; }
  int32_t saves() const { return saves_; }
  // Milliseconds since 1970.
  void set_start_time(int64_t ms) { startTime_ = ms; }
  int64_t start_time() const { return startTime_; }

  // Page script's "stats" service: "reportEvent" ([name, value]) for every
  // page, "getUuid" (the installation id) only for the maker's pages.
  void MakeScriptFunctions(const std::u16string& page_url, ObjectWrapperPtr& out);
  void RecordScriptEvent(const std::u16string& name, const std::u16string& value);
  // The script events, oldest first.
  struct ScriptEvent {
    std::u16string name;
    std::u16string value;
  };
  const std::vector<ScriptEvent>& script_events() const { return scriptEvents_; }

 private:
  SharedStatsLog() = default;
  std::vector<int32_t> uses_;
  std::vector<ScriptEvent> scriptEvents_;
  std::vector<Launch> launches_;
  std::vector<LoginEventRecord> loginEvents_;
  int32_t processEnds_ = 0;
  int32_t saves_ = 0;
  int32_t closes_ = 0;
  ClientInfo_PerformanceInfo performance_;
  ClientInfo_PerformanceInfo flashPerformance_;
  float frameRate_ = 0;
  int64_t startTime_ = 0;
};

}  // namespace lumetra
