#pragma once

// The XML form of DomDocument over a libxml2 document; see dom_node_msxml.h
// for the answers and the threading rules, which are the same.

#include <cstdint>
#include <memory>
#include <string>

#include <libxml/tree.h>

#include "src/core/app/dom_document.h"

namespace lumetra {

class XmlArena;
class XmlPool;

class DomDocumentMsxml : public DomDocument {
 public:
  // Takes ownership of `doc` in a new arena, and of the pool it was parsed
  // into, if any.
  static std::shared_ptr<DomDocumentMsxml> Adopt(xmlDocPtr doc, uint32_t flags,
                                                 std::unique_ptr<XmlPool> pool = nullptr);

  DomDocumentMsxml(std::shared_ptr<XmlArena> arena, xmlDocPtr doc);
  ~DomDocumentMsxml() override;

  void SetDocumentElement(const DomNodePtr& element) override;
  DomNodePtr GetDocumentElement() override;
  std::u16string GetUrl() override;
  DomNodePtr CreateElement(const std::u16string& tag_name) override;
  DomNodePtr CreateElementNS(const std::u16string& namespace_uri,
                             const std::u16string& name) override;
  DomNodePtr GetElementById(const std::u16string& id) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;
  void GetElementsByTagNameNS(const std::u16string& namespace_uri,
                              const std::u16string& local_name, DomNodeList& list) override;
  void SelectNodes(const std::u16string& xpath, DomNodeList& list) override;
  std::u16string GetXml() override;

  xmlDocPtr native() const { return doc_; }
  const std::shared_ptr<XmlArena>& arena() const { return arena_; }
  uint32_t flags() const;

 private:
  DomNodePtr DocumentNode() const;

  std::shared_ptr<XmlArena> arena_;
  xmlDocPtr doc_;
  // No operation of the program sets it; kept for GetUrl.
  std::u16string url_;
};

}  // namespace lumetra
