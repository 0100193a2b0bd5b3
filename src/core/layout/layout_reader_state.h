#pragma once

// What reading one layout document keeps while it runs: the two addresses
// relative references resolve against, the ids read so far, the
// descriptions by id, the nodes waiting for the description they depend on,
// the font families chosen, and the first error. Reading is all-or-nothing,
// so the first error ends it and later ones are not kept; the text serves
// diagnostics only. One per call, one thread.

#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvella_layout {

class Description;
class Node;

class LayoutReaderState {
 public:
  // |document_base|: the address the content item came from (its feed or
  // page); |resource_base|: the address of the layout style sheet.
  LayoutReaderState(std::u16string document_base, std::u16string resource_base);

  // The reference trimmed of white space and resolved: against the resource
  // base when it then begins with "resource:" (case-sensitive), otherwise
  // against the document base.
  std::u16string ResolveLayoutUrl(const std::u16string& reference) const;

  // Records |text| unless an error is already recorded.
  void Fail(std::string text);
  // Records |text| in place of any error recorded so far: for a failure
  // whose cause inside is reported as the failure of the whole.
  void FailInstead(std::string text);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  const std::u16string& document_base() const { return document_base_; }
  const std::u16string& resource_base() const { return resource_base_; }

  // Every non-empty id read so far (UTF-8), for the duplicate test.
  std::unordered_set<std::string>& ids() { return ids_; }
  // The descriptions by their (wide) id.
  std::map<std::u16string, Description*>& descriptions() { return descriptions_; }
  // In reading order, the nodes whose style named
  // "-ov-show-if-description-truncated-idref".
  std::vector<Node*>& dependents() { return dependents_; }
  // A "font-family" value and the family chosen for it.
  std::unordered_map<std::string, std::string>& font_families() { return font_families_; }

 private:
  std::u16string document_base_;
  std::u16string resource_base_;
  std::unordered_set<std::string> ids_;
  std::map<std::u16string, Description*> descriptions_;
  std::vector<Node*> dependents_;
  std::unordered_map<std::string, std::string> font_families_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace orvella_layout
