/*
 * Numbers new data-service objects, carries their base fields through an archive and makes objects
 * from type names. Store runs the virtual Serialize into an archive, which then writes itself as
 * rows under the object's Id. For the way back RegisterDsObjectTypes has to run first, since it
 * fills the registry in which DsObjectFactory::Create looks names up.
 */
#include "src/core/account/ds_object.h"

#include <atomic>
#include <map>
#include <mutex>

#include "src/core/account/attachment.h"
#include "src/core/account/collection.h"
#include "src/core/account/contact.h"
#include "src/core/account/message.h"

namespace lumetra {

namespace {

// Objects are made on the application thread and the store worker. The
// first object of the process gets 10001.
std::atomic<int64_t> last_local_id{10000};

struct Registry {
  std::mutex mutex;
  std::map<std::u16string, std::shared_ptr<DsObjectRegistration>> types;
};

// Allocated once and never deleted, so the registry still works while other statics are destroyed
// at exit.
Registry& GetRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

template <typename Kind>
void Register(const std::u16string& name) {
  DsObjectFactory::RegisterDsObject(name, std::make_shared<DsObjectRegistrationT<Kind>>(name));
}

}  // namespace

// fetch_add returns the old value, 10000 the first time, hence the + 1.
DsObject::DsObject() : localId_(last_local_id.fetch_add(1) + 1) {}

void DsObject::Serialize(Archive& archive) {
  archive.SerializeInt64(kLocalIdTag, localId_);
  archive.SerializeInt64(kIdTag, id_);
  archive.SerializeInt64(kRevisionTag, revision_);
  archive.SerializeBool(kDeletedTag, deleted_);
  archive.SerializeBool(kMemOnlyTag, memOnly_);
}

void DsObject::AdoptLocalState(const DsObject& previous) {
  localId_ = previous.localId_;
}

bool DsObject::IsValid() const {
  return localId_ != 0 && revision_ != 0;
}

void DsObject::Store() {
  Archive archive(true);
  Serialize(archive);
  // StoreRows reads the Deleted and MemOnly entries back, so the archive leaves storing mode
  // first.
  archive.SetStoring(false);
  archive.StoreRows(id_, TypeName());
}

void DsObjectFactory::RegisterDsObject(const std::u16string& type_name,
                                       std::shared_ptr<DsObjectRegistration> registration) {
  Registry& registry = GetRegistry();
  std::lock_guard<std::mutex> hold(registry.mutex);
  registry.types.emplace(type_name, std::move(registration));
}

DsObjectPtr DsObjectFactory::Create(const std::u16string& type_name) {
  std::shared_ptr<DsObjectRegistration> registration;
  {
    Registry& registry = GetRegistry();
    std::lock_guard<std::mutex> hold(registry.mutex);
    auto found = registry.types.find(type_name);
    if (found == registry.types.end())
      return nullptr;
    // Sharing ownership of the registration lets the lock go before the new object's constructor
    // runs.
    registration = found->second;
  }
  return registration->Create();
}

void RegisterDsObjectTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    Register<Contact>(kContactType);
    Register<Message>(kMessageType);
    Register<Attachment>(kAttachmentType);
    Register<Collection>(kCollectionType);
  });
}

}  // namespace lumetra
