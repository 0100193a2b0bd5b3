#pragma once

// The managers of the data-service objects. Each kind has one process-wide
// manager that holds the live instances by LocalId, merges what arrives from
// the object database or the data service (keeping each object's LocalId),
// translates between service ids and LocalIds, has merged objects saved on
// the store worker, and announces each batch of changes on its kind's
// ChangedSignal. A manager forgets everything when the user logs out.
//
// Threading: all manager state lives on the application thread; database
// loads and service replies reach it as posted tasks (PostApplyDsObjects).
// The store worker only ever receives copies of objects.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/core/account/ds_object.h"
#include "src/core/account/login_state.h"
#include "src/core/app/signals.h"

namespace lumetra {

inline constexpr char16_t kNotificationAdd[] = u"Add";
inline constexpr char16_t kNotificationUpdate[] = u"Update";
inline constexpr char16_t kNotificationDelete[] = u"Delete";
inline constexpr char16_t kNotificationLoggedOut[] = u"LoggedOut";
inline constexpr char16_t kNotificationError[] = u"Error";

class DsObjectManager {
 public:
  // One change notice: the LocalId concerned (0 where no object is meant)
  // and what happened to it.
  struct Notification {
    int64_t id = 0;
    std::u16string action;
    bool operator==(const Notification&) const = default;
  };
  using NotificationList = std::vector<Notification>;

  virtual ~DsObjectManager() = default;
  // Merges the objects of this manager's kind, in order; others are errors.
  virtual void Apply(const DsObjectList& objects, bool save) = 0;
  virtual void SetEnabled(bool enabled) = 0;

  // Hands each kind's objects to its manager, attachments first (the others
  // refer to them), one batch per kind. With |save| the saves are closed as
  // one database batch; with |enable| the managers that took objects are
  // enabled by a task posted afterwards.
  static void HandleDsObjects(DsObjectList objects, bool enable, bool save);
};

// Posts HandleDsObjects (enable on) to the application thread.
void PostApplyDsObjects(DsObjectList objects, bool save);
// Enables each manager, on the application thread.
void EnableManagers(const std::vector<DsObjectManager*>& managers);
// Posts DsObjectDb::WriteTask with |copy| (or none, to end the batch) to the
// store worker.
void PostDsObjectWrite(DsObjectPtr copy);

template <typename Kind>
class DsObjectManagerT : public DsObjectManager, public has_slots {
 public:
  using KindPtr = std::shared_ptr<Kind>;
  using ObjectMap = std::map<int64_t, KindPtr>;

  void Apply(const DsObjectList& objects, bool save) override {
    NotificationList notices;
    for (const DsObjectPtr& object : objects)
      notices.push_back(ApplyOne(std::dynamic_pointer_cast<Kind>(object), save));
    if (enabled_ && !notices.empty())
      ChangedSignal(notices);
  }

  Notification ApplyOne(KindPtr object, bool save) {
    if (!object || (!object->deleted() && !object->IsValid()))
      return {0, kNotificationError};
    KindPtr found = Find(object->local_id());
    if (!found)
      found = FindByServerId(object->id());
    if (object->deleted()) {
      if (!found)
        return {0, kNotificationDelete};
      ForgetServerId(object->id(), found->local_id());
      ForgetServerId(found->id(), found->local_id());
      objects_.erase(found->local_id());
      // The stored rows of a deleted object go too, or it would come back
      // from the database at the next start.
      if (save)
        PostDsObjectWrite(std::make_shared<Kind>(*object));
      return {found->local_id(), kNotificationDelete};
    }
    std::u16string action = kNotificationAdd;
    if (found) {
      object->AdoptLocalState(*found);
      objects_.erase(found->local_id());
      action = kNotificationUpdate;
    }
    // The saved copy is the object as it arrived, before it resolves its
    // references (which only derives local data).
    if (save)
      PostDsObjectWrite(std::make_shared<Kind>(*object));
    object->ResolveReferences();
    objects_[object->local_id()] = object;
    if (object->id() != 0)
      serviceIds_.emplace(object->id(), object->local_id());
    return {object->local_id(), action};
  }

  void SetEnabled(bool enabled) override {
    if (enabled == enabled_)
      return;
    if (!enabled) {
      enabled_ = false;
      return;
    }
    NotificationList notices;
    for (const auto& [local_id, object] : objects_)
      notices.push_back({local_id, kNotificationAdd});
    if (!notices.empty())
      ChangedSignal(notices);
    enabled_ = true;
  }

  KindPtr Find(int64_t local_id) const {
    auto found = objects_.find(local_id);
    return found == objects_.end() ? nullptr : found->second;
  }
  int64_t ServerIdOf(int64_t local_id) const {
    if (local_id == 0)
      return 0;
    KindPtr object = Find(local_id);
    return object ? object->id() : 0;
  }
  int64_t LocalIdOf(int64_t id) const {
    if (id == 0)
      return 0;
    auto found = serviceIds_.find(id);
    return found == serviceIds_.end() ? 0 : found->second;
  }
  std::vector<int64_t> ToLocalIds(const std::vector<int64_t>& ids) const {
    std::vector<int64_t> local_ids;
    for (int64_t id : ids) {
      if (int64_t local_id = LocalIdOf(id))
        local_ids.push_back(local_id);
    }
    return local_ids;
  }
  std::vector<int64_t> ToServerIds(const std::vector<int64_t>& local_ids) const {
    std::vector<int64_t> ids;
    for (int64_t local_id : local_ids) {
      if (int64_t id = ServerIdOf(local_id))
        ids.push_back(id);
    }
    return ids;
  }
  KindPtr FindByServerId(int64_t id) const { return Find(LocalIdOf(id)); }

  // Logging out empties the manager and says so, enabled or not.
  void OnLoginStateChanged(const std::u16string& state) {
    if (state != kLoginStateNotLoggedIn)
      return;
    objects_.clear();
    serviceIds_.clear();
    ChangedSignal(NotificationList{{0, kNotificationLoggedOut}});
  }

  // In ascending LocalId.
  const ObjectMap& objects() const { return objects_; }
  bool enabled() const { return enabled_; }

  // One batch of notices per merge; (0, "LoggedOut") on logout.
  signal1<const NotificationList&> ChangedSignal;

 protected:
  DsObjectManagerT() { LoginStateChanged().connect(this, &DsObjectManagerT::OnLoginStateChanged); }
  ~DsObjectManagerT() override {
    disconnect_all();
    objects_.clear();
    serviceIds_.clear();
  }

 private:
  void ForgetServerId(int64_t id, int64_t local_id) {
    auto found = serviceIds_.find(id);
    if (found != serviceIds_.end() && found->second == local_id)
      serviceIds_.erase(found);
  }

  ObjectMap objects_;
  std::map<int64_t, int64_t> serviceIds_;
  bool enabled_ = false;
};

// The process-wide instance of a manager class, made on first use and never
// destroyed (application thread only, so no lock).
template <typename Kind, typename ManagerClass>
class DsObjectSingletonManagerT : public DsObjectManagerT<Kind> {
 public:
  static ManagerClass& Instance() {
    static ManagerClass* instance = new ManagerClass;
    return *instance;
  }
};

}  // namespace lumetra
