/*
 * Records the category and address of the layout on show. OpenLayoutUri replaces only the address,
 * LoadLayout replaces both, and CloseLayout empties both.
 */
#include "src/core/ui/sidebar/layout_manager.h"

#include "src/core/app/application_thread.h"
#include "src/core/app/string_utils.h"
#include "src/core/app/thread_queue.h"

namespace lumetra {

namespace {

constexpr char16_t kLayoutPrefix[] = u"layout:";

}  // namespace

std::unique_ptr<LayoutManager> LayoutManager::Create(UIController* controller) {
  return std::make_unique<LayoutManager>(controller);
}

void LayoutManager::Destroy(std::unique_ptr<LayoutManager> manager) {
  if (!manager)
    return;
  // Ownership passes to the posted task, which deletes the manager when the queue runs it.
  LayoutManager* raw = manager.release();
  ApplicationQueue()->Post([raw] { delete raw; });
}

bool LayoutManager::IsCurrentCategory(const std::u16string& name) const {
  DCHECK_ON_APPLICATION_THREAD();
  // The empty check keeps an empty |name| from matching when no layout is on show.
  return !currentCategory.empty() && currentCategory == name;
}

void LayoutManager::OpenLayoutUri(const std::u16string& address) {
  DCHECK_ON_APPLICATION_THREAD();
  // "layout:abc" is stored as "abc"; other addresses are kept whole.
  currentAddress = StartsWith(address, kLayoutPrefix)
                       ? address.substr(std::char_traits<char16_t>::length(kLayoutPrefix))
                       : address;
}

void LayoutManager::LoadLayout(const std::u16string& category, const std::u16string& address) {
  DCHECK_ON_APPLICATION_THREAD();
  currentCategory = category;
  currentAddress = address;
}

void LayoutManager::CloseLayout() {
  DCHECK_ON_APPLICATION_THREAD();
  // Counts every call, even with no layout on show.
  ++close_count;
  currentCategory.clear();
  currentAddress.clear();
}

}  // namespace lumetra
