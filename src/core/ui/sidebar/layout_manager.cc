#include "src/core/ui/sidebar/layout_manager.h"

#include "src/core/app/application_thread.h"

namespace lumetra {

bool LayoutManager::IsCurrentCategory(const std::u16string& name) const {
  DCHECK_ON_APPLICATION_THREAD();
  return !currentCategory.empty() && currentCategory == name;
}

}  // namespace lumetra
