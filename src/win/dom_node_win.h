#pragma once

// The offline HTML form of DomNode, over a node of the browser stand-in's
// page tree (parsed, never run: no script, nothing fetched). A read-only
// tree walked through children, parents, tag names (lower case),
// attributes, inner text and direct-child tag searches; every other
// operation keeps the neutral answer.
//
// A node does not keep its document alive: once the document pointer is
// released the tree is gone and every node answers empty. Used by one thread
// at a time: the thread that parsed the document, then the one it was
// handed to.

#include <memory>
#include <string>

#include "src/core/app/dom_node.h"

namespace ovp {
class HtmlNode;
}

namespace lumetra {

class DomNodeWin : public DomNode {
 public:
  // Empty for a null node.
  static DomNodePtr Wrap(const std::shared_ptr<ovp::HtmlNode>& node);

  explicit DomNodeWin(const std::shared_ptr<ovp::HtmlNode>& node);
  ~DomNodeWin() override;

  void GetChildNodes(DomNodeList& list) override;
  DomNodePtr GetParentNode() override;
  std::u16string GetNodeName() override;
  std::u16string GetText() override;
  std::u16string GetAttribute(const std::u16string& name) override;
  bool HasAttribute(const std::u16string& name) override;
  void SetAttribute(const std::u16string& name, const std::u16string& value) override;
  void GetElementsByTagName(const std::u16string& name, DomNodeList& list) override;

 private:
  std::weak_ptr<ovp::HtmlNode> node_;
};

}  // namespace lumetra
