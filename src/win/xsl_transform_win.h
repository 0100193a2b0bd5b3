#pragma once

// XslTransform on libxslt. The compiled style sheet is read-only once made,
// so one XslTransformWin serves any number of threads at once; each
// Transform works on its own copy of the input and makes its own output
// document. Style sheets read no file and no network address and write
// nothing; parameter values go in as strings, never as XPath.

#include <memory>
#include <string>
#include <vector>

#include "src/core/app/xsl_transform.h"

namespace lumetra {

class XslTransformWin : public XslTransform {
 public:
  // Null unless `stylesheet` is a free-threaded XML document that compiles.
  static std::unique_ptr<XslTransform> Create(const DomDocumentPtr& stylesheet);

  ~XslTransformWin() override;
  XslTransformWin(const XslTransformWin&) = delete;
  XslTransformWin& operator=(const XslTransformWin&) = delete;

  std::vector<std::u16string> GetParameterNames() override;
  DomDocumentPtr Transform(const DomDocumentPtr& input, const Parameters& parameters) override;

 private:
  struct Compiled;
  XslTransformWin(std::shared_ptr<Compiled> compiled, const DomDocumentPtr& stylesheet);

  std::vector<std::u16string> parameter_names_;
  // True when the sheet binds the layout namespace to a prefix: its
  // parameters are then named in that namespace.
  bool layout_parameters_ = false;
  std::shared_ptr<Compiled> compiled_;
};

}  // namespace lumetra
