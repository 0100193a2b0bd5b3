#pragma once

// A data-service object (attachment, collection, contact, message). Every
// object gets a process-wide local id when it is made; ids are never reused.
// This first form carries only the id and the type name.

#include <cstdint>
#include <string>

namespace lumetra {

class DsObject {
 public:
  virtual ~DsObject() = default;

  int64_t local_id() const { return localId; }
  virtual std::u16string GetTypeName() const = 0;

 protected:
  DsObject();

 private:
  int64_t localId;
};

}  // namespace lumetra
