/*
 * Gives the answers of a document that offers nothing: null for a node, an empty string for text.
 * The list queries add nothing and leave the caller's list uncleared, so a reused list keeps its
 * old nodes. A derived document replaces just the methods it supports.
 */
#include "src/core/app/dom_document.h"

namespace lumetra {

DomDocument::~DomDocument() = default;

void DomDocument::SetDocumentElement(const DomNodePtr&) {}
DomNodePtr DomDocument::GetDocumentElement() { return nullptr; }
std::u16string DomDocument::GetUrl() { return {}; }
DomNodePtr DomDocument::CreateElement(const std::u16string&) { return nullptr; }
DomNodePtr DomDocument::CreateElementNS(const std::u16string&, const std::u16string&) {
  return nullptr;
}
DomNodePtr DomDocument::GetElementById(const std::u16string&) { return nullptr; }
void DomDocument::GetElementsByTagName(const std::u16string&, DomNodeList&) {}
void DomDocument::GetElementsByTagNameNS(const std::u16string&, const std::u16string&,
                                         DomNodeList&) {}
void DomDocument::SelectNodes(const std::u16string&, DomNodeList&) {}
std::u16string DomDocument::GetXml() { return {}; }
DomNodePtr DomDocument::AddScript(const std::u16string&) { return nullptr; }

}  // namespace lumetra
