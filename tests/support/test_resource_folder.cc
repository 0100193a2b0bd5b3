/*
 * Keeps one process-wide folder string and installs a resolver that puts it in front of resource
 * names; destroying the object uninstalls the resolver.
 */
#include "tests/support/test_resource_folder.h"

#include <utility>

#include "src/core/app/url.h"

namespace ovtest {

namespace {

std::u16string& Folder() {
  static auto* folder = new std::u16string;
  return *folder;
}

// Plain concatenation with no separator added, so u"a/" and u"b.png" give u"a/b.png".
std::u16string ResolveInFolder(const std::u16string& name) {
  return Folder() + name;
}

}  // namespace

TestResourceFolder::TestResourceFolder(std::u16string folder) {
  Set(std::move(folder));
}

TestResourceFolder::~TestResourceFolder() {
  Forget();
}

void TestResourceFolder::Set(std::u16string folder) {
  Folder() = std::move(folder);
  lumetra::SetResourcePathResolver(&ResolveInFolder);
}

void TestResourceFolder::Forget() {
  lumetra::SetResourcePathResolver(nullptr);
}

}  // namespace ovtest
