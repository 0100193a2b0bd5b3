#pragma once

// The offline HTML form of DomDocument: a page parsed without a window by
// the same engine as the browser's live pages, running no script and
// fetching nothing. Answers the root element (the parent of the body), id
// and tag-name searches over the whole page and its markup.
//
// ParseHtmlDocument may run on any thread; the document is then used by one
// thread at a time and may simply be handed to another thread (there is no
// per-thread engine state to marshal). Releasing it ends its tree: nodes
// still held answer empty from then on.

#include <memory>
#include <string>
#include <string_view>

#include "src/core/app/dom_document.h"

namespace ovp {
class HtmlDocument;
}

namespace lumetra {

class DomDocumentWin : public DomDocument {
 public:
  explicit DomDocumentWin(std::shared_ptr<ovp::HtmlDocument> document);
  ~DomDocumentWin() override;

  DomNodePtr GetDocumentElement() override;
  DomNodePtr GetElementById(const std::u16string& id) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;
  std::u16string GetXml() override;

 private:
  std::shared_ptr<ovp::HtmlDocument> document_;
};

// Parses a page. The bytes are decoded by `declared_charset` (the HTTP
// response's, may be empty), a <meta> charset or the browsers' fallback.
// Empty for an empty buffer and for markup nested thousands of elements
// deep, which no real page is.
DomDocumentPtr ParseHtmlDocument(std::string_view bytes, std::string_view declared_charset = {});

}  // namespace lumetra
