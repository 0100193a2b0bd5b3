#pragma once

// The custom-UI layouts of the side menu. This first form keeps which
// layout is on show (its category and address) and takes the requests the
// wall view makes of it: open an address, load a key, close; downloading
// and showing layouts come with the sidebar.
//
// Threading: the application thread only.

#include <memory>
#include <string>

namespace lumetra {

class UIController;

class LayoutManager {
 public:
  // The manager of a wall view; none when it cannot be made.
  static std::unique_ptr<LayoutManager> Create(UIController* controller);
  // Lets go of a manager: deleted later on the application thread, since
  // its owner may be inside one of its calls.
  static void Destroy(std::unique_ptr<LayoutManager> manager);

  LayoutManager() = default;
  explicit LayoutManager(UIController* owner) : controller(owner) {}
  LayoutManager(const LayoutManager&) = delete;
  LayoutManager& operator=(const LayoutManager&) = delete;

  // True when a layout is on show and its category is |name| (exact).
  bool IsCurrentCategory(const std::u16string& name) const;
  // What is on show; an empty category means no layout.
  void SetCurrentCategory(const std::u16string& name) { currentCategory = name; }
  const std::u16string& current_category() const { return currentCategory; }
  const std::u16string& current_address() const { return currentAddress; }

  // Opens |address| (a leading "layout:" removed) in the current category.
  void OpenLayoutUri(const std::u16string& address);
  // Opens the layout of (category, address).
  void LoadLayout(const std::u16string& category, const std::u16string& address);
  // Leaves the layout on show.
  void CloseLayout();

  UIController* const controller = nullptr;
  int32_t close_count = 0;

 private:
  std::u16string currentCategory;
  std::u16string currentAddress;
};

}  // namespace lumetra
