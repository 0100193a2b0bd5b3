#pragma once

// Keeps the last revision the data service reported per object type
// ("Contacts", "Messages", "Collections"), lists a type's objects only when
// a newer revision is reported, and polls the service on a timer while the
// user is logged in. The synchronisation starts when the login succeeds:
// Contacts and Collections are listed from revision 0, or, with object
// persistence on, the stored revisions and objects are taken up first.
//
// Threading: the timer, the login signal and most replies arrive on the
// application thread; HandleRevision also runs on the store worker for List
// replies. One mutex guards the revision map.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/core/account/ds_object_db.h"
#include "src/core/app/signals.h"

namespace lumetra {

class AsyncTimer;

// Seconds written as a plain decimal number, nothing else around it; none
// for a negative, endless or malformed text (service replies and settings
// are outside input that drives the poll timer).
std::optional<double> ParseSeconds(const std::u16string& text);

inline constexpr char16_t kActivityLumetraInactive[] = u"LumetraInactive";
inline constexpr char16_t kActivityLumetraActive[] = u"LumetraActive";
inline constexpr char16_t kActivityChatActive[] = u"ChatActive";

class PollManager : public has_slots {
 public:
  enum PollStyle { kPollNone = 0, kPollLight = 1, kPollHeavy = 2 };
  // A tick re-arms the timer at this before it polls; the reply sets the
  // next interval.
  static constexpr double kTickSeconds = 3600;
  // The platform's timers run at most 1000 s between ticks, so a longer
  // interval is counted out in equal steps of at most this.
  static constexpr double kLongestTimerStep = 900;

  static PollManager& Instance();

  // On entering "Logged In": starts the synchronisation once per login and
  // the timer, and follows the login state from then on.
  void Start();
  void OnLoginStateChanged(const std::u16string& state);
  // Forgets the revisions, stops the timer; the next login starts afresh.
  virtual void Reset();
  // Stops the timer and stops following the login state (logout).
  void StopAndDisconnect();
  void OnTimer();
  // The timer's tick: a poll once the interval's steps are counted out.
  void OnTimerTick();
  void HandleRevision(const RevisionStore& row);
  void HandlePollResult(const std::vector<std::pair<std::u16string, int64_t>>& revisions,
                        double interval_seconds);
  // Lists |type| unless a List of it is outstanding.
  void list(const std::u16string& type);
  int64_t KnownRevision(const std::u16string& type);

  // For tests and the panels.
  std::map<std::u16string, RevisionStore> revisions();
  const std::u16string& activity_state() const { return activityState; }
  PollStyle poll_style() const { return pollStyle; }
  bool started() const { return started_; }
  double IntervalFor(const std::u16string& name) const;
  // The interval the timer counts out; it stays after the timer stops.
  double interval() const { return interval_; }

  // Reads the interval table, the activity state and the poll style from
  // the settings again, as construction does (tests that change them).
  void ReadSettingsForTesting();

  virtual ~PollManager();

 private:
  PollManager();
  void ReadSettings();
  void SetActivityState(const std::u16string& name);
  void SetInterval(double seconds);
  void PollNow();
  void StartSync();
  void LoadFromDatabase();
  void ListContactsAndCollections();
  void StartIfLoggedIn();
  void ArmTimer(double seconds);

  std::mutex mutex;
  std::map<std::u16string, RevisionStore> revisionMap;
  std::u16string activityState = kActivityLumetraActive;
  bool started_ = false;
  std::map<std::u16string, double> intervals;
  std::unique_ptr<AsyncTimer> timer_;
  double interval_ = 0;
  int32_t ticksPerPoll_ = 1;
  int32_t ticksLeft_ = 1;
  PollStyle pollStyle = kPollLight;
};

}  // namespace lumetra
