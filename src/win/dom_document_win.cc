/*
 * Serves the DOM interface over a page that the platform's HTML engine has parsed.
 * ParseHtmlDocument decodes the bytes, measures their nesting, parses them and wraps the tree. The
 * methods then convert names to UTF-8, ask the engine and wrap the elements it finds, and the
 * searches append to the caller's list.
 */
#include "src/win/dom_document_win.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "platform/browser/html_charset.h"
#include "platform/browser/html_document.h"
#include "platform/browser/html_node.h"
#include "platform/browser/markup_nesting.h"
#include "src/core/app/string_utils.h"
#include "src/win/dom_node_win.h"

namespace lumetra {

DomDocumentWin::DomDocumentWin(std::shared_ptr<ovp::HtmlDocument> document)
    : document_(std::move(document)) {}

DomDocumentWin::~DomDocumentWin() = default;

DomNodePtr DomDocumentWin::GetDocumentElement() {
  if (!document_) return nullptr;
  // Goes through the body, so a tree without one has no document element here, while GetXml asks
  // the engine for the root directly.
  auto body = document_->Body();
  return body ? DomNodeWin::Wrap(body->ParentElement()) : nullptr;
}

DomNodePtr DomDocumentWin::GetElementById(const std::u16string& id) {
  if (!document_ || id.empty()) return nullptr;
  return DomNodeWin::Wrap(document_->GetElementById(WideToUtf8String(id)));
}

void DomDocumentWin::GetElementsByTagName(const std::u16string& name, DomNodeList& list) {
  if (!document_ || name.empty()) return;
  for (const auto& element : document_->GetElementsByTagName(WideToUtf8String(name))) {
    list.push_back(DomNodeWin::Wrap(element));
  }
}

std::u16string DomDocumentWin::GetXml() {
  if (!document_) return {};
  auto root = document_->DocumentElement();
  return root ? Utf8ToWideString(root->OuterHtml()) : std::u16string();
}

DomDocumentPtr ParseHtmlDocument(std::string_view bytes, std::string_view declared_charset) {
  if (bytes.empty()) return nullptr;
  // Decoding comes first because both the nesting measure and the parser work on the decoded text.
  const std::string text = ovp::DecodeHtmlBytes(bytes, declared_charset);
  // A hostile page nested this deep is refused rather than parsed.
  if (ovp::MarkupNesting(text) > ovp::kMaxMarkupNesting) return nullptr;
  auto document = ovp::HtmlDocument::Parse(text, std::string());
  if (!document) return nullptr;
  return std::make_shared<DomDocumentWin>(std::move(document));
}

}  // namespace lumetra
