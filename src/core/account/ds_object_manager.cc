#include "src/core/account/ds_object_manager.h"

#include <algorithm>

#include "src/core/account/ds_object_db.h"
#include "src/core/account/login_manager.h"
#include "src/core/app/application_thread.h"
#include "src/core/app/thread_queue.h"
#include "src/core/app/worker_pool.h"

namespace lumetra {

void DsObjectManager::HandleDsObjects(DsObjectList objects, bool enable, bool save) {
  DCHECK_ON_APPLICATION_THREAD();
  std::erase(objects, nullptr);
  std::vector<DsObjectManager*> managers;
  // Attachments first: collections and messages refer to them.
  std::u16string type = kAttachmentType;
  while (!objects.empty()) {
    auto tail = std::partition(objects.begin(), objects.end(),
                               [&](const DsObjectPtr& object) { return object->TypeName() != type; });
    if (tail != objects.end()) {
      DsObjectList group(tail, objects.end());
      objects.erase(tail, objects.end());
      DsObjectManager* manager = group.front()->Manager();
      manager->Apply(group, save);
      if (std::find(managers.begin(), managers.end(), manager) == managers.end())
        managers.push_back(manager);
    }
    if (!objects.empty())
      type = objects.front()->TypeName();
  }
  if (save)
    PostDsObjectWrite(nullptr);
  if (enable && !managers.empty())
    ApplicationQueue()->Post([managers] { EnableManagers(managers); });
}

void PostApplyDsObjects(DsObjectList objects, bool save) {
  ApplicationQueue()->Post([objects = std::move(objects), save]() mutable {
    // A reply or load that was on its way while the user logged out belongs
    // to the ended session.
    if (!LoginManager::Instance().IsLoggedIn())
      return;
    DsObjectManager::HandleDsObjects(std::move(objects), true, save);
  });
}

void EnableManagers(const std::vector<DsObjectManager*>& managers) {
  DCHECK_ON_APPLICATION_THREAD();
  for (DsObjectManager* manager : managers)
    manager->SetEnabled(true);
}

void PostDsObjectWrite(DsObjectPtr copy) {
  // Opened here first: the database's path is worked out on this thread.
  DsObjectDb::Instance();
  GetStoreWorkerPool()->Post([copy = std::move(copy)] { DsObjectDb::Instance().WriteTask(copy); });
}

}  // namespace lumetra
