#pragma once

// What reading one layout document keeps while it runs: the two addresses
// relative references resolve against and the first error. Reading is
// all-or-nothing, so the first error ends it and later ones are not kept;
// the text serves diagnostics only. One per call, one thread.

#include <string>

namespace orvella_layout {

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
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  const std::u16string& document_base() const { return document_base_; }
  const std::u16string& resource_base() const { return resource_base_; }

 private:
  std::u16string document_base_;
  std::u16string resource_base_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace orvella_layout
