#pragma once

// One node of a live page: the document itself, an element, a text run or a
// comment. Pages change their tree while they run, so nodes are shared and
// mutable; a node taken out of the tree (or outliving its document) keeps
// working as a detached node. Used only on the page's own thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovp {

class HtmlDocument;

struct HtmlRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class HtmlNode : public std::enable_shared_from_this<HtmlNode> {
 public:
  enum class Kind { kDocument, kElement, kText, kComment };
  using Attributes = std::vector<std::pair<std::string, std::string>>;
  using NodeList = std::vector<std::shared_ptr<HtmlNode>>;
  // Trees deeper than this are refused (parsing drops what lies below), so
  // that walking or freeing a hostile page's tree cannot exhaust the stack.
  static constexpr int kMaxDepth = 512;

  // |tag| is kept in lower case; |owner| may be null.
  static std::shared_ptr<HtmlNode> CreateElement(const std::string& tag,
                                                 const std::shared_ptr<HtmlDocument>& owner);
  static std::shared_ptr<HtmlNode> CreateText(std::string text,
                                              const std::shared_ptr<HtmlDocument>& owner);
  static std::shared_ptr<HtmlNode> CreateComment(std::string text,
                                                 const std::shared_ptr<HtmlDocument>& owner);
  static std::shared_ptr<HtmlNode> CreateDocumentNode(const std::shared_ptr<HtmlDocument>& owner);

  ~HtmlNode();
  HtmlNode(const HtmlNode&) = delete;
  HtmlNode& operator=(const HtmlNode&) = delete;

  Kind kind() const { return kind_; }
  bool IsElement() const { return kind_ == Kind::kElement; }
  // Lower case, as parsed ("div"); empty for other kinds.
  const std::string& tag() const { return tag_; }
  // The tag name as the browser reports it: upper case ("DIV").
  std::string TagName() const;
  // The W3C node type number (1 element, 3 text, 8 comment, 9 document).
  int NodeType() const;

  // Text of a text or comment node.
  const std::string& data() const { return data_; }
  void set_data(std::string data) { data_ = std::move(data); }

  // Attributes; names compare without regard to case and are kept in lower case.
  bool GetAttribute(const std::string& name, std::string* value) const;
  std::string AttributeOr(const std::string& name, const std::string& fallback = "") const;
  bool HasAttribute(const std::string& name) const;
  void SetAttribute(const std::string& name, std::string value);
  void RemoveAttribute(const std::string& name);
  const Attributes& attributes() const { return attributes_; }

  // The document this node was made for; null once that document is gone.
  std::shared_ptr<HtmlDocument> OwnerDocument() const { return owner_.lock(); }
  HtmlNode* parent() const { return parent_; }
  std::shared_ptr<HtmlNode> Parent() const;
  // The nearest ancestor that is an element (not the document node).
  std::shared_ptr<HtmlNode> ParentElement() const;
  const NodeList& child_nodes() const { return children_; }
  NodeList ChildElements() const;

  // Tree changes answer false (and change nothing) for a child that would
  // become its own ancestor, a document node, a child of a leaf node, or a
  // subtree that would end deeper than kMaxDepth.
  // A child still in another place is moved.
  bool AppendChild(const std::shared_ptr<HtmlNode>& child);
  bool InsertBefore(const std::shared_ptr<HtmlNode>& child, const std::shared_ptr<HtmlNode>& ref);
  bool RemoveChild(const std::shared_ptr<HtmlNode>& child);
  void RemoveAllChildren();
  // True when the node hangs below its document's root.
  bool IsConnected() const;

  // Every element below this node in document order whose tag equals |tag|
  // without regard to case ("*": every element).
  void CollectElementsByTag(const std::string& tag, NodeList* out) const;
  std::shared_ptr<HtmlNode> FindElementById(const std::string& id) const;
  // Every element below this node whose class list holds all the class names
  // of |names| (separated by white space; compared exactly).
  void CollectElementsByClassName(const std::string& names, NodeList* out) const;

  // The rendered text as the browser's innerText gives it: white space
  // collapsed, line breaks for <br> and between blocks, no script or style.
  std::string InnerText() const;
  // Replaces the children with one text node.
  void SetInnerText(const std::string& text);
  // All text below the node, unchanged (textContent).
  std::string TextContent() const;
  std::string InnerHtml() const;
  std::string OuterHtml() const;

  // Where the element stands in its document: the override set here, else a
  // "data-rect" attribute "x,y,width,height", else all zeros.
  HtmlRect BoundingRect() const;
  void SetRectOverride(std::optional<HtmlRect> rect) { rect_override_ = rect; }

 private:
  HtmlNode(Kind kind, std::string tag, const std::shared_ptr<HtmlDocument>& owner);
  bool CanTakeChild(const HtmlNode& child) const;
  int Height() const;
  void Detach();
  void AppendText(std::string* out, bool* pending_break) const;
  void WriteHtml(std::string* out) const;

  Kind kind_;
  std::string tag_;
  std::string data_;
  Attributes attributes_;
  std::weak_ptr<HtmlDocument> owner_;
  HtmlNode* parent_ = nullptr;
  NodeList children_;
  std::optional<HtmlRect> rect_override_;
};

}  // namespace ovp
