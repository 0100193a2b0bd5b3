#pragma once

// A whole document behind the same interface as its nodes (dom_node.h): the
// neutral answers live here, and each kind of document overrides what it
// offers. Held by shared pointers with atomic counts; used by one thread at a
// time unless the kind of document says otherwise.

#include <memory>
#include <string>

#include "src/core/app/dom_node.h"

namespace lumetra {

class DomDocument;
using DomDocumentPtr = std::shared_ptr<DomDocument>;

class DomDocument {
 public:
  virtual ~DomDocument();

  virtual void SetDocumentElement(const DomNodePtr& element);
  virtual DomNodePtr GetDocumentElement();
  virtual std::u16string GetUrl();
  virtual DomNodePtr CreateElement(const std::u16string& tag_name);
  virtual DomNodePtr CreateElementNS(const std::u16string& namespace_uri,
                                     const std::u16string& name);
  virtual DomNodePtr GetElementById(const std::u16string& id);
  virtual void GetElementsByTagName(const std::u16string& name, DomNodeList& list);
  virtual void GetElementsByTagNameNS(const std::u16string& namespace_uri,
                                      const std::u16string& local_name, DomNodeList& list);
  virtual void SelectNodes(const std::u16string& xpath, DomNodeList& list);
  virtual std::u16string GetXml();
  virtual DomNodePtr AddScript(const std::u16string& source_url);

 protected:
  DomDocument() = default;
};

}  // namespace lumetra
