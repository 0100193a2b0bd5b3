#pragma once

// A compiled style sheet that turns one XML document into another. The
// parameter names are fixed when it is compiled; each Transform call keeps no
// state, so one transform may serve several threads at once.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/core/app/dom_document.h"

namespace lumetra {

class XslTransform {
 public:
  using Parameters = std::vector<std::pair<std::u16string, std::u16string>>;

  virtual ~XslTransform();
  // The names of the top-level parameters callers may set.
  virtual std::vector<std::u16string> GetParameterNames() = 0;
  // Runs the style sheet over `input`; parameter values are passed as text,
  // never evaluated. Empty on failure.
  virtual DomDocumentPtr Transform(const DomDocumentPtr& input, const Parameters& parameters) = 0;
};

// Compiles a free-threaded style-sheet document; null when it does not
// compile. Defined by the platform layer's XML documents.
std::unique_ptr<XslTransform> CreateXslTransform(const DomDocumentPtr& stylesheet);

}  // namespace lumetra
