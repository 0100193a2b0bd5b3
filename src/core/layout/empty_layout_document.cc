#include "src/core/layout/empty_layout_document.h"

#include "src/core/app/application_thread.h"

namespace orvella_layout {

OvLayoutPtr EmptyLayoutDocument() {
  DCHECK_ON_APPLICATION_THREAD();
  static const auto* document = new OvLayoutPtr(std::make_shared<const OvLayout>());
  return *document;
}

}  // namespace orvella_layout
