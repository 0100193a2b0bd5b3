#pragma once

// What the object managers share: the entries of a change batch, which their
// notification signals carry.

#include <cstdint>
#include <vector>

namespace lumetra {

class DsObjectManager {
 public:
  struct Notification {
    enum Kind { kAdded, kChanged, kRemoved };
    Kind kind = kChanged;
    int64_t localId = 0;
  };
  using NotificationList = std::vector<Notification>;
};

}  // namespace lumetra
