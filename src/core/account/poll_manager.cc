/*
 * Keeps the local objects in step with the service by comparing revision numbers per object type.
 * A login starts one sync, from the database or by listing; after that the timer leads through
 * OnTimerTick and OnTimer to PollNow, and HandlePollResult lists the types with a newer revision.
 * HandleRevision records the revision a listing reached. The mutex guards revisionMap and is not
 * recursive, so it must be released before calling a method that locks it, such as KnownRevision
 * or list.
 */
#include "src/core/account/poll_manager.h"

#include <charconv>
#include <algorithm>
#include <cmath>

#include "src/core/account/lm_server_api.h"
#include "src/core/account/lm_server_request.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/async_timer.h"
#include "src/core/app/settings_override.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/worker_pool.h"

namespace lumetra {

namespace {

constexpr char16_t kSettingsGroup[] = u"PollManager";
constexpr char16_t kStateSetting[] = u"State";
constexpr char16_t kStyleSetting[] = u"Style";
constexpr char16_t kDsObjectDbGroup[] = u"DsObjectDb";
constexpr char16_t kDsObjectsSetting[] = u"DsObjects";

// The interval of a state from the settings; a text that is no number keeps
// |fallback|.
double ReadIntervalSetting(const std::u16string& name, double fallback) {
  return ParseSeconds(GetSettingValue(kSettingsGroup, name, u"")).value_or(fallback);
}

}  // namespace

std::optional<double> ParseSeconds(const std::u16string& text) {
  std::string utf8;
  if (text.empty() || !WideToUtf8(text, utf8))
    return std::nullopt;
  double seconds = 0;
  const char* end = utf8.data() + utf8.size();
  auto [stop, status] = std::from_chars(utf8.data(), end, seconds);
  // The whole text has to be one plain number: "2.5" and "0" are taken, while "2s", " 2", "-1" and
  // "inf" are refused.
  if (status != std::errc() || stop != end || !std::isfinite(seconds) || seconds < 0)
    return std::nullopt;
  return seconds;
}

PollManager& PollManager::Instance() {
  static PollManager* manager = new PollManager;
  return *manager;
}

PollManager::PollManager() {
  // Has to come first, since it fills the intervals that IntervalFor looks up. It can reach
  // SetInterval while timer_ is still null, which is why that method tests it.
  ReadSettings();
  interval_ = IntervalFor(activityState);
  timer_.reset(AsyncTimer::Create([] { PollManager::Instance().OnTimerTick(); }, interval_, true));
}

void PollManager::ReadSettingsForTesting() {
  ReadSettings();
}

void PollManager::ReadSettings() {
  intervals[kActivityLumetraInactive] = ReadIntervalSetting(kActivityLumetraInactive, 3600);
  intervals[kActivityLumetraActive] = ReadIntervalSetting(kActivityLumetraActive, 3600);
  intervals[kActivityChatActive] = ReadIntervalSetting(kActivityChatActive, 2);
  SetActivityState(GetSettingValue(kSettingsGroup, kStateSetting, activityState));
  const std::u16string style = GetSettingValue(kSettingsGroup, kStyleSetting, u"");
  if (style == u"None")
    pollStyle = kPollNone;
  else if (style == u"Light")
    pollStyle = kPollLight;
  else if (style == u"Heavy")
    pollStyle = kPollHeavy;
}

PollManager::~PollManager() {
  if (timer_)
    timer_->Stop();
  disconnect_all();
}

void PollManager::SetActivityState(const std::u16string& name) {
  if (LoginManager::Instance().IsLoggedOut() || name.empty() || name == activityState)
    return;
  // A name without an interval leaves the activity state alone, but the timer is set anew either
  // way. With the fallback values, a change from kActivityLumetraActive to kActivityChatActive
  // brings the interval from 3600 seconds down to 2.
  if (IntervalFor(name) != 0)
    activityState = name;
  SetInterval(0);
}

double PollManager::IntervalFor(const std::u16string& name) const {
  auto found = intervals.find(name.empty() ? activityState : name);
  return found == intervals.end() ? 0 : found->second;
}

void PollManager::SetInterval(double seconds) {
  // Zero stands for the interval of the current activity state; when that is zero too, the timer
  // stays stopped and interval_ keeps its last value.
  if (seconds == 0)
    seconds = IntervalFor(activityState);
  if (!timer_)
    return;
  timer_->Stop();
  if (seconds == 0)
    return;
  interval_ = seconds;
  ArmTimer(seconds);
}

void PollManager::ArmTimer(double seconds) {
  // Splits a long wait into equal steps no longer than kLongestTimerStep. Were that limit 1000,
  // 3600 seconds would give ceil(3.6) = 4 ticks of 900 each. The lower bound of one avoids a
  // division by zero.
  const auto steps = static_cast<int32_t>(std::max(1.0, std::ceil(seconds / kLongestTimerStep)));
  ticksPerPoll_ = steps;
  ticksLeft_ = steps;
  timer_->SetInterval(seconds / steps);
  timer_->Start();
}

void PollManager::OnTimerTick() {
  DCHECK_ON_APPLICATION_THREAD();
  if (--ticksLeft_ > 0)
    return;
  ticksLeft_ = ticksPerPoll_;
  OnTimer();
}

void PollManager::StartIfLoggedIn() {
  if (!LoginManager::Instance().IsLoggedIn())
    return;
  // One sync per session: Reset clears the flag, and a further call before that only arms the
  // timer again.
  if (!started_) {
    started_ = true;
    StartSync();
  }
  // The timer keeps its last interval; it never runs with none.
  if (timer_ && interval_ > 0)
    ArmTimer(interval_);
}

void PollManager::Start() {
  DCHECK_ON_APPLICATION_THREAD();
  StartIfLoggedIn();
  if (!is_connected_to(&LoginStateChanged()))
    LoginStateChanged().connect(this, &PollManager::OnLoginStateChanged);
}

void PollManager::OnLoginStateChanged(const std::u16string& state) {
  if (state == kLoginStateLoggedIn)
    StartIfLoggedIn();
  else
    Reset();
}

// Leaves the signal connected, so a later login is still heard, and leaves interval_ for
// StartIfLoggedIn to use. With the map empty, the next sync begins from the database or from
// revision 0.
void PollManager::Reset() {
  {
    std::lock_guard<std::mutex> hold(mutex);
    revisionMap.clear();
  }
  activityState = kActivityLumetraActive;
  if (timer_)
    timer_->Stop();
  started_ = false;
}

void PollManager::StopAndDisconnect() {
  if (timer_)
    timer_->Stop();
  LoginStateChanged().disconnect(this);
}

void PollManager::OnTimer() {
  DCHECK_ON_APPLICATION_THREAD();
  if (!LoginManager::Instance().IsLoggedIn())
    return;
  // Set before the poll, so the interval in the reply replaces this one and not the other way
  // round.
  SetInterval(kTickSeconds);
  PollNow();
}

void PollManager::PollNow() {
  if (pollStyle == kPollLight) {
    std::map<std::u16string, int64_t> known;
    {
      std::lock_guard<std::mutex> hold(mutex);
      for (const auto& [type, row] : revisionMap)
        known[type] = row.revision;
    }
    LmServerApi::Instance().Poll(known);
  } else if (pollStyle == kPollHeavy) {
    StartSync();
  }
}

void PollManager::StartSync() {
  if (GetSettingBool(kDsObjectDbGroup, kDsObjectsSetting, false))
    LoadFromDatabase();
  else
    ListContactsAndCollections();
}

void PollManager::LoadFromDatabase() {
  bool empty = false;
  {
    std::lock_guard<std::mutex> hold(mutex);
    if (!revisionMap.empty())
      return;
    for (const RevisionStore& row : DsObjectDb::Instance().LoadRevisions())
      revisionMap.emplace(row.objectType, row);
    empty = revisionMap.empty();
  }
  if (empty) {
    ListContactsAndCollections();
    return;
  }
  // The stored objects reach the managers, then a poll follows at once.
  LmServerApi::Instance().PrepareSession();
  GetStoreWorkerPool()->Post([] { DsObjectDb::Instance().RetrieveAsync(); });
}

void PollManager::ListContactsAndCollections() {
  list(kContactsType);
  list(kCollectionsType);
}

void PollManager::list(const std::u16string& type) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    auto found = revisionMap.find(type);
    if (found == revisionMap.end()) {
      // The row starts at revision 0 with its listing under way. The flag blocks further listings
      // of the type until HandleRevision stores a row without it or Reset clears the map.
      revisionMap.emplace(type, RevisionStore(type, 0, true));
    } else if (found->second.listInProgress) {
      return;
    } else {
      found->second.listInProgress = true;
    }
  }
  LmServerApi::Instance().List(type, KnownRevision(type));
}

int64_t PollManager::KnownRevision(const std::u16string& type) {
  std::lock_guard<std::mutex> hold(mutex);
  auto found = revisionMap.find(type);
  return found == revisionMap.end() ? 0 : found->second.revision;
}

void PollManager::HandleRevision(const RevisionStore& row) {
  {
    std::lock_guard<std::mutex> hold(mutex);
    RevisionStore& entry = revisionMap[row.objectType];
    entry.objectType = row.objectType;
    entry.revision = row.revision;
    entry.listInProgress = row.listInProgress;
  }
  DsObjectDb::Instance().SaveRevision(row);
}

void PollManager::HandlePollResult(
    const std::vector<std::pair<std::u16string, int64_t>>& revisions, double interval_seconds) {
  DCHECK_ON_APPLICATION_THREAD();
  for (const auto& [type, revision] : revisions) {
    const int64_t known = KnownRevision(type);
    // Compared as unsigned, so a revision past the signed maximum, which reads as negative, still
    // counts as newer. Known 5 and reported 7 lists the type; 5 and 5 does not, and a reported 0
    // is ignored.
    if (revision != 0 &&
        (known == 0 || static_cast<uint64_t>(revision) > static_cast<uint64_t>(known)))
      list(type);
  }
  SetInterval(interval_seconds);
}

std::map<std::u16string, RevisionStore> PollManager::revisions() {
  std::lock_guard<std::mutex> hold(mutex);
  return revisionMap;
}

}  // namespace lumetra
