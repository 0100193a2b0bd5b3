#pragma once

// The base of every data-service object (attachment, collection, contact,
// message), the typed base that binds a kind to its manager, and the
// process-wide registry that turns a type name back into a fresh object.
//
// Ids: the service's Id names an object in the database and on the wire;
// the LocalId, drawn from one process-wide counter when an object is made
// (copies keep their source's), names it in memory and in change notices.
//
// Threading: objects are made and serialised on the application thread and
// on the store worker; the LocalId counter is atomic. The registry is filled
// once during session set-up and then only read; a mutex guards it anyway.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/account/archive.h"

namespace lumetra {

class DsObjectManager;

// Writes its fields into a storing archive or reads them from a loading one.
class Serializable {
 public:
  virtual ~Serializable() = default;
  virtual void Serialize(Archive& archive) = 0;
};

// Base tags of every object, in the order they are written.
inline constexpr char16_t kLocalIdTag[] = u"LocalId";
inline constexpr char16_t kIdTag[] = u"Id";
inline constexpr char16_t kRevisionTag[] = u"Revision";
inline constexpr char16_t kDeletedTag[] = u"Deleted";
inline constexpr char16_t kMemOnlyTag[] = u"MemOnly";

// Type names, as the archive, the database and the service carry them.
inline constexpr char16_t kAttachmentType[] = u"Attachment";
inline constexpr char16_t kCollectionType[] = u"Collection";
inline constexpr char16_t kContactType[] = u"Contact";
inline constexpr char16_t kMessageType[] = u"Message";

class DsObject : public Serializable {
 public:
  // Writes or reads the five base fields. Kinds set the archive's type name
  // first and handle their own fields after.
  void Serialize(Archive& archive) override;
  ~DsObject() override = default;
  // Run by the manager just before it takes the object in.
  virtual void ResolveReferences() {}
  // Called on an arriving object with the instance it replaces: the object
  // keeps its LocalId however often the service sends it.
  virtual void AdoptLocalState(const DsObject& previous);
  // Complete enough for the manager to hold: LocalId and Revision non-zero.
  virtual bool IsValid() const;
  virtual std::u16string TypeName() const = 0;
  virtual DsObjectManager* Manager() const = 0;

  // On the store worker: the object's rows in the object database, written
  // from a storing archive.
  void Store();

  int64_t id() const { return id_; }
  void set_id(int64_t id) { id_ = id; }
  int64_t local_id() const { return localId_; }
  void set_local_id(int64_t id) { localId_ = id; }
  int64_t revision() const { return revision_; }
  void set_revision(int64_t revision) { revision_ = revision; }
  bool deleted() const { return deleted_; }
  void set_deleted(bool deleted) { deleted_ = deleted; }
  bool mem_only() const { return memOnly_; }
  void set_mem_only(bool mem_only) { memOnly_ = mem_only; }

 protected:
  // A new object with the next LocalId.
  DsObject();
  // Copies keep Id, LocalId, Revision and both flags.
  DsObject(const DsObject&) = default;
  DsObject& operator=(const DsObject&) = default;

 private:
  int64_t id_ = 0;
  int64_t localId_;
  int64_t revision_ = 0;
  bool deleted_ = false;
  bool memOnly_ = false;
};

using DsObjectPtr = std::shared_ptr<DsObject>;
using DsObjectList = std::vector<DsObjectPtr>;

// Binds a kind to the singleton manager that holds it; each kind answers
// Manager() with ManagerType::Instance() where the manager is complete.
template <typename Kind, typename ManagerClass>
class DsObjectT : public DsObject {
 public:
  using ManagerType = ManagerClass;

 protected:
  DsObjectT() = default;
  DsObjectT(const DsObjectT&) = default;
  DsObjectT& operator=(const DsObjectT&) = default;
};

// Makes default objects of one registered type.
class DsObjectRegistration {
 public:
  explicit DsObjectRegistration(std::u16string type_name) : typeName(std::move(type_name)) {}
  virtual ~DsObjectRegistration() = default;
  virtual DsObjectPtr Create() const = 0;
  const std::u16string& type_name() const { return typeName; }

 private:
  std::u16string typeName;
};

template <typename Kind>
class DsObjectRegistrationT : public DsObjectRegistration {
 public:
  using DsObjectRegistration::DsObjectRegistration;
  DsObjectPtr Create() const override { return std::make_shared<Kind>(); }
};

class DsObjectFactory {
 public:
  // A name already present keeps its first registration.
  static void RegisterDsObject(const std::u16string& type_name,
                               std::shared_ptr<DsObjectRegistration> registration);
  // A new default object of the type, or empty when the name is unknown.
  static DsObjectPtr Create(const std::u16string& type_name);
};

// Registers "Contact", "Message", "Attachment" and "Collection", once per
// process. A message being sent is never registered: objects read back
// under "Message" are always messages.
void RegisterDsObjectTypes();

}  // namespace lumetra
