#pragma once

// Makes GetResourceFolder (and "resource:" names) answer a folder the test
// chooses, for as long as the object lives; then no folder is known again.
// The resolver is a plain function pointer, so one folder at a time.

#include <string>

namespace ovtest {

class TestResourceFolder {
 public:
  // |folder| as the host gives it: ending in "/" (".." allowed).
  explicit TestResourceFolder(std::u16string folder);
  ~TestResourceFolder();
  TestResourceFolder(const TestResourceFolder&) = delete;
  TestResourceFolder& operator=(const TestResourceFolder&) = delete;

  // Answers |folder| from now on (again after Forget).
  void Set(std::u16string folder);
  // No folder is known, as before the host starts.
  void Forget();
};

}  // namespace ovtest
