#pragma once

// The typed payloads of drags inside the wall window beyond what the wall
// itself drags: a contact, by its local id. Readers find an attachment by
// its type name; a missing type means the drag does not offer it.
//
// Threading: the application thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/toolkit/drag_pane.h"

namespace lumetra {

inline constexpr char kDragTypeContact[] = "com.lumetra.contact";

// The payload of |type| in |info| as T, or null when the drag has none.
template <typename T>
const T* FindDragAttachment(const DragInfo& info, const char* type) {
  auto it = info.attachments.find(type);
  if (it == info.attachments.end())
    return nullptr;
  auto* typed = dynamic_cast<const DragAttachmentT<T>*>(it->second.get());
  return typed ? &typed->value : nullptr;
}

}  // namespace lumetra
