#include "src/core/ui/sidebar/layout_manager.h"

namespace lumetra {

bool LayoutManager::IsCurrentCategory(const std::u16string& name) const {
  return !currentCategory.empty() && currentCategory == name;
}

}  // namespace lumetra
