#pragma once

// The process-wide UI-parts atlas. A first form: it loads nothing and every
// lookup is empty, which is also what a missing atlas file gives.

namespace lumetra {

class UIParts {
 public:
  static UIParts& Instance();
  // Reads the atlas; a missing or unreadable file leaves it empty.
  void Load();
  bool IsEmpty() const { return true; }

 private:
  UIParts() = default;
};

}  // namespace lumetra
